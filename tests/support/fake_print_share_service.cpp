/*
 * Provides a print and share service for tests: install registers one instance in the service
 * registry and returns it, so the test can set its flags and read its records. Each call records
 * its request first, then yields once through a zero delay before choosing its outcome. A failure
 * or decline set before that resumption therefore still applies.
 */
#include "support/fake_print_share_service.h"

#include "core/platform/app_error.h"
#include "core/platform/async.h"
#include "core/platform/service_registry.h"

#include <QDir>

std::shared_ptr<FakePrintShareService> FakePrintShareService::install() {
    auto fake = std::make_shared<FakePrintShareService>();
    ServiceRegistry::registerInstance<PrintShareService>(fake);
    return fake;
}

QCoro::Task<bool> FakePrintShareService::printPdf(QPointer<QWidget> parent, QByteArray pdfBytes,
                                                  QString jobName) {
    printed.push_back({std::move(pdfBytes), std::move(jobName), parent});
    co_await Async::delay(std::chrono::milliseconds(0));
    // A set failure takes precedence over declined; its text is thrown as an AppError.
    if (printFailure)
        throw AppError(*printFailure);
    // Printing reports true unless declined.
    co_return !declined;
}

QCoro::Task<std::optional<QString>>
FakePrintShareService::sharePdf(QPointer<QWidget> parent, QByteArray pdfBytes, QString fileName) {
    // The path is built before fileName is moved into the record.
    const QString path = QStringLiteral("/reportes/") + fileName;
    shared.push_back({std::move(pdfBytes), std::move(fileName), parent});
    co_await Async::delay(std::chrono::milliseconds(0));
    if (shareFailure)
        throw AppError(*shareFailure);
    co_return declined ? std::nullopt : std::optional<QString>(path);
}

QCoro::Task<std::optional<QString>> FakePrintShareService::chooseSavePath(QPointer<QWidget> parent,
                                                                          QString title,
                                                                          QString fileName,
                                                                          QString) {
    // No PDF bytes are recorded. The name joins title and file name with a bar, as in
    // "Guardar|reporte.pdf".
    asked.push_back({{}, title + QLatin1Char('|') + fileName, parent});
    co_await Async::delay(std::chrono::milliseconds(0));
    // Neither failure flag affects this call; only declined changes its outcome.
    if (declined)
        co_return std::nullopt;
    co_return QDir(saveFolder).filePath(fileName);
}
