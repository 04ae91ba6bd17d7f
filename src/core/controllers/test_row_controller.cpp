/*
 * Runs a test row's store function and its isTest marking as one job of the database writer. It
 * logs the attempt, then either the new id or the failure with its text.
 */
#include "core/controllers/test_row_controller.h"

#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/database_service.h"
#include "core/services/database_writer.h"

TestRowController::TestRowController(QObject* parent)
    : QObject(parent) {}

QCoro::Task<qint64> TestRowController::storeLogged(Wording wording, Money amount,
                                                   std::function<qint64()> store) {
    Logger& log = Logger::get(wording.loggerName);
    try {
        log.info(wording.starting + QStringLiteral("machineId=") + testMachineId +
                 QStringLiteral(", amount=") + amount.plain());
        // Both statements run in the same writer job, so the row is marked by the job that created
        // it.
        auto written = DatabaseWriter::write([store = std::move(store), table = wording.table] {
            const qint64 id = store();
            // The table is one of our own constants, never input.
            DatabaseService::exec(
                QStringLiteral("UPDATE %1 SET isTest = 1 WHERE id = ?").arg(table), {id});
            return id;
        });
        // A throw inside the writer job surfaces here and goes to the catch below.
        const qint64 id = co_await std::move(written);
        log.info(wording.stored + QString::number(id));
        co_return id;
    } catch (const std::exception& error) {
        // The failure is logged with its error details, then rethrown to the caller unchanged.
        log.severe(wording.failed + QString::fromUtf8(error.what()), ErrorInfo::from(error));
        throw;
    }
}
