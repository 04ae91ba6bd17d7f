#include "core/controllers/credit_controller.h"

#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/credit_ledger.h"

namespace {

Logger& creditControllerLogger() {
    return Logger::get(QStringLiteral("CreditController"));
}

} // namespace

CreditController::CreditController(QObject* parent)
    : QObject(parent) {}

qint64 CreditController::assignCredit() {
    try {
        creditControllerLogger().info(QStringLiteral("Asignando crédito: machineId=") +
                                      testMachineId + QStringLiteral(", amount=") +
                                      TextFormat::real(testAmount));
        // Never sent: it waits for the board to fetch it.
        const qint64 id = CreditLedger::create(testMachineId, testAmount);
        creditControllerLogger().info(QStringLiteral("Crédito asignado exitosamente con ID: ") +
                                      QString::number(id));
        return id;
    } catch (const std::exception& error) {
        creditControllerLogger().severe(QStringLiteral("Error al asignar crédito: ") +
                                            QString::fromUtf8(error.what()),
                                        ErrorInfo::from(error));
        throw;
    }
}
