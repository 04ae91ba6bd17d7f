/*
 * Builds the technician's test prize and stores it through the shared test-row path, which marks
 * it as a test row afterwards.
 */
#include "core/controllers/win_controller.h"

#include "core/models/win.h"
#include "core/platform/clock.h"
#include "core/services/database_service.h"

WinController::WinController(QObject* parent)
    : TestRowController(parent) {}

QCoro::Task<qint64> WinController::registerWin() {
    static const Wording wording{QStringLiteral("WinController"), QStringLiteral("wins"),
                                 QStringLiteral("Registrando ganancia: "),
                                 QStringLiteral("Ganancia registrada exitosamente con ID: "),
                                 QStringLiteral("Error al registrar ganancia: ")};
    return storeLogged(wording, testAmount, [] {
        // An unpaid, unsynced prize on the test machine, timed when the job runs. insertWin's
        // result is the id that storeLogged then marks and returns.
        Win win;
        win.machineId = testMachineId;
        win.amount = testAmount;
        win.paid = false;
        win.createdAt = Clock::now();
        win.isSynced = false;
        return DatabaseService::insertWin(win);
    });
}
