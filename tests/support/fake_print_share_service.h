#pragma once

#include "ui/platform/print_share_service.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// Stands in for the system print and share facilities: records what it was
// handed and completes on the next turn of the event loop, or fails with
// the given text.
class FakePrintShareService : public PrintShareService {
public:
    struct Request {
        QByteArray pdfBytes;
        QString name;
        QPointer<QWidget> parent;
    };

    // Registers a fresh fake for PrintShareService::instance().
    static std::shared_ptr<FakePrintShareService> install();

    QCoro::Task<void> printPdf(QPointer<QWidget> parent, QByteArray pdfBytes,
                               QString jobName) override;
    QCoro::Task<void> sharePdf(QPointer<QWidget> parent, QByteArray pdfBytes,
                               QString fileName) override;

    std::vector<Request> printed;
    std::vector<Request> shared;
    std::optional<QString> printFailure;
    std::optional<QString> shareFailure;
};
