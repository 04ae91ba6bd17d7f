#pragma once

#include "core/models/machine.h"

#include <QObject>
#include <optional>

// Carries the machine chosen on the home screen to the machine screen.
class MachineController : public QObject {
    Q_OBJECT
public:
    explicit MachineController(QObject* parent = nullptr);

    const std::optional<Machine>& selectedMachine() const { return m_selectedMachine; }
    void setSelectedMachine(std::optional<Machine> machine);

private:
    std::optional<Machine> m_selectedMachine;
};
