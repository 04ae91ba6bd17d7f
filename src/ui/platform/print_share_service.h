#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

// The system's print and share facilities for a finished PDF document. The
// program uses the desktop one; tests register a fake of their own in the
// service registry under this type.
class PrintShareService {
public:
    virtual ~PrintShareService() = default;

    // Offers the document to the system print service as a job of that name.
    // Completes once the request is handed over or declined in the system
    // dialog; throws when the document could not be sent.
    virtual QCoro::Task<void> printPdf(QPointer<QWidget> parent, QByteArray pdfBytes,
                                       QString jobName) = 0;
    // Hands the document to the system share facility as fileName (with its
    // extension). Completes once handed over or declined; throws on failure.
    virtual QCoro::Task<void> sharePdf(QPointer<QWidget> parent, QByteArray pdfBytes,
                                       QString fileName) = 0;

    // The registered service, else the desktop one.
    static PrintShareService& instance();
};
