#pragma once

#include "core/models/machine.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>
#include <vector>

class MachineListModel;
class QListView;
class QPushButton;

// Picks the machine whose configuration mode is to be switched; the machine in
// configuration mode now carries the "ACTIVO" badge. Machines without an
// address cannot receive the command and are not offered.
class SupModeMachineDialog : public QDialog {
    Q_OBJECT
public:
    SupModeMachineDialog(const std::vector<Machine>& machines,
                         std::optional<QString> activeMachineIp, QWidget* parent = nullptr);

    // Opens the dialog and waits for the picked machine; none after
    // "Cancelar", any other dismissal, or when the parent went away.
    static QCoro::Task<std::optional<Machine>>
    choose(QWidget* parent, std::vector<Machine> machines, std::optional<QString> activeMachineIp);

    std::optional<Machine> pickedMachine() const { return m_picked; }
    void pick(int row);

private:
    MachineListModel* m_model;
    QListView* m_list = nullptr;
    QPushButton* m_continue;
    std::optional<Machine> m_picked;
};
