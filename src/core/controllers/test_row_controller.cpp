#include "core/controllers/test_row_controller.h"

#include "core/platform/logger.h"
#include "core/platform/text_format.h"

TestRowController::TestRowController(QObject* parent)
    : QObject(parent) {}

qint64 TestRowController::storeLogged(const Wording& wording, Money amount,
                                      const std::function<qint64()>& store) {
    Logger& log = Logger::get(wording.loggerName);
    try {
        log.info(wording.starting + QStringLiteral("machineId=") + testMachineId +
                 QStringLiteral(", amount=") + amount.plain());
        const qint64 id = store();
        log.info(wording.stored + QString::number(id));
        return id;
    } catch (const std::exception& error) {
        log.severe(wording.failed + QString::fromUtf8(error.what()), ErrorInfo::from(error));
        throw;
    }
}
