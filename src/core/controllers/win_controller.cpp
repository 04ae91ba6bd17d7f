#include "core/controllers/win_controller.h"

#include "core/models/win.h"
#include "core/platform/clock.h"
#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/database_service.h"

namespace {

Logger& winControllerLogger() {
    return Logger::get(QStringLiteral("WinController"));
}

} // namespace

WinController::WinController(QObject* parent)
    : QObject(parent) {}

qint64 WinController::registerWin() {
    try {
        winControllerLogger().info(QStringLiteral("Registrando ganancia: machineId=") +
                                   testMachineId + QStringLiteral(", amount=") +
                                   TextFormat::real(testAmount));
        Win win;
        win.machineId = testMachineId;
        win.amount = testAmount;
        win.paid = false;
        win.createdAt = Clock::now();
        win.isSynced = false;
        const qint64 id = DatabaseService::insertWin(win);
        winControllerLogger().info(QStringLiteral("Ganancia registrada exitosamente con ID: ") +
                                   QString::number(id));
        return id;
    } catch (const std::exception& error) {
        winControllerLogger().severe(QStringLiteral("Error al registrar ganancia: ") +
                                         QString::fromUtf8(error.what()),
                                     ErrorInfo::from(error));
        throw;
    }
}
