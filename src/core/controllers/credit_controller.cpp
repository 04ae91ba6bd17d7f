/*
 * Stores the technician's test credit through the shared test-row path, which also marks it as a
 * test row.
 */
#include "core/controllers/credit_controller.h"

#include "core/services/credit_ledger.h"

CreditController::CreditController(QObject* parent)
    : TestRowController(parent) {}

QCoro::Task<qint64> CreditController::assignCredit() {
    // Built once. It holds the logger name, the credits table the row is marked in, and the three
    // log prefixes.
    static const Wording wording{QStringLiteral("CreditController"), QStringLiteral("credits"),
                                 QStringLiteral("Asignando crédito: "),
                                 QStringLiteral("Crédito asignado exitosamente con ID: "),
                                 QStringLiteral("Error al asignar crédito: ")};
    // Never sent: it waits for the board to fetch it.
    return storeLogged(wording, testAmount,
                       [] { return CreditLedger::create(testMachineId, testAmount); });
}
