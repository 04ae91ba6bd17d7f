#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

// The system's print and share facilities for finished documents. The
// program uses the desktop one; tests register a fake of their own in the
// service registry under this type.
class PrintShareService {
public:
    virtual ~PrintShareService() = default;

    // Offers the document to the system print service as a job of that name.
    // True once the job is handed over, false when it was declined in the
    // system dialog; throws when the document could not be sent.
    virtual QCoro::Task<bool> printPdf(QPointer<QWidget> parent, QByteArray pdfBytes,
                                       QString jobName) = 0;
    // Hands the document to the system share facility as fileName (with its
    // extension): where it was saved, or none when declined; throws on failure.
    virtual QCoro::Task<std::optional<QString>> sharePdf(QPointer<QWidget> parent,
                                                         QByteArray pdfBytes, QString fileName) = 0;
    // Asks where to save a file the program is about to write: the system's
    // save dialog with that title, offering fileName in the documents folder
    // and the filter ("CSV (*.csv)"). None when declined.
    virtual QCoro::Task<std::optional<QString>>
    chooseSavePath(QPointer<QWidget> parent, QString title, QString fileName, QString filter) = 0;

    // The registered service, else the desktop one.
    static PrintShareService& instance();
};
