#include "core/controllers/test_row_controller.h"

#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/database_service.h"

TestRowController::TestRowController(QObject* parent)
    : QObject(parent) {}

qint64 TestRowController::storeLogged(const Wording& wording, Money amount,
                                      const std::function<qint64()>& store) {
    Logger& log = Logger::get(wording.loggerName);
    try {
        log.info(wording.starting + QStringLiteral("machineId=") + testMachineId +
                 QStringLiteral(", amount=") + amount.plain());
        qint64 id = 0;
        DatabaseService::withSavepoint(QStringLiteral("test_row"), [&] {
            id = store();
            // The table is one of our own constants, never input.
            DatabaseService::exec(
                QStringLiteral("UPDATE %1 SET isTest = 1 WHERE id = ?").arg(wording.table), {id});
        });
        log.info(wording.stored + QString::number(id));
        return id;
    } catch (const std::exception& error) {
        log.severe(wording.failed + QString::fromUtf8(error.what()), ErrorInfo::from(error));
        throw;
    }
}
