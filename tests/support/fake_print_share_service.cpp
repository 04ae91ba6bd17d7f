#include "support/fake_print_share_service.h"

#include "core/platform/app_error.h"
#include "core/platform/async.h"
#include "core/platform/service_registry.h"

std::shared_ptr<FakePrintShareService> FakePrintShareService::install() {
    auto fake = std::make_shared<FakePrintShareService>();
    ServiceRegistry::registerInstance<PrintShareService>(fake);
    return fake;
}

QCoro::Task<void> FakePrintShareService::printPdf(QPointer<QWidget> parent, QByteArray pdfBytes,
                                                  QString jobName) {
    printed.push_back({std::move(pdfBytes), std::move(jobName), parent});
    co_await Async::delay(std::chrono::milliseconds(0));
    if (printFailure)
        throw AppError(*printFailure);
}

QCoro::Task<void> FakePrintShareService::sharePdf(QPointer<QWidget> parent, QByteArray pdfBytes,
                                                  QString fileName) {
    shared.push_back({std::move(pdfBytes), std::move(fileName), parent});
    co_await Async::delay(std::chrono::milliseconds(0));
    if (shareFailure)
        throw AppError(*shareFailure);
}
