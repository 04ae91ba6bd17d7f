#pragma once

#include "core/models/machine.h"
#include "ui/theme/scrim_dialog.h"

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

// "Editar Máquina": a machine's name and address. "Guardar" is offered only
// while the name is not blank and the address, as typed, is empty or a valid
// IPv4 address that no other machine of the list has; it hands both texts
// over untouched. "Cancelar", Escape or a tap outside hand
// nothing.
class EditMachineDialog : public ScrimDialog {
    Q_OBJECT
public:
    using Saved = std::function<void(const QString& name, const QString& ip)>;

    // Opens modally without blocking the caller; frees itself when closed.
    // machines: the list the address must not be taken in (the machine
    // itself may be in it).
    static EditMachineDialog* ask(QWidget* parent, const Machine& machine,
                                  std::vector<Machine> machines, Saved saved);

private:
    EditMachineDialog(QWidget* parent, const Machine& machine, std::vector<Machine> machines,
                      Saved saved);
    void _validateIp(const QString& text);

    QLineEdit* m_name;
    QLineEdit* m_ip;
    QLabel* m_ipError;
    QPushButton* m_save;
    qint64 m_id;
    std::vector<Machine> m_machines;
    Saved m_saved;
};
