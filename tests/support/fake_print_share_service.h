#pragma once

#include "ui/platform/print_share_service.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// Stands in for the system print and share facilities: records what it was
// handed and completes on the next turn of the event loop, as if the user
// accepted (the share saved under /reportes/), declined, or it failed with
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

    QCoro::Task<bool> printPdf(QPointer<QWidget> parent, QByteArray pdfBytes,
                               QString jobName) override;
    QCoro::Task<std::optional<QString>> sharePdf(QPointer<QWidget> parent, QByteArray pdfBytes,
                                                 QString fileName) override;
    // The path in saveFolder under the offered name, as if accepted as offered.
    QCoro::Task<std::optional<QString>> chooseSavePath(QPointer<QWidget> parent, QString title,
                                                       QString fileName, QString filter) override;

    std::vector<Request> printed;
    std::vector<Request> shared;
    // name: the title and the offered file name.
    std::vector<Request> asked;
    QString saveFolder;
    std::optional<QString> printFailure;
    std::optional<QString> shareFailure;
    bool declined = false;
};
