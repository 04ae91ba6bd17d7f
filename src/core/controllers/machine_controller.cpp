/*
 * Holds the chosen machine; setting none clears it. No signal is emitted.
 */
#include "core/controllers/machine_controller.h"

MachineController::MachineController(QObject* parent)
    : QObject(parent) {}

void MachineController::setSelectedMachine(std::optional<Machine> machine) {
    m_selectedMachine = std::move(machine);
}
