#pragma once

#include "core/models/machine.h"
#include "ui/theme/scrim_dialog.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// "Editar Máquina": a machine's name and address. "Guardar" is offered only
// while the name is not blank and the address, as typed, is empty or a valid
// IPv4 address; it hands both texts over untouched. "Cancelar", Escape or a tap outside hand
// nothing.
class EditMachineDialog : public ScrimDialog {
    Q_OBJECT
public:
    using Saved = std::function<void(const QString& name, const QString& ip)>;

    // Opens modally without blocking the caller; frees itself when closed.
    static EditMachineDialog* ask(QWidget* parent, const Machine& machine, Saved saved);

private:
    EditMachineDialog(QWidget* parent, const Machine& machine, Saved saved);
    void _validateIp(const QString& text);

    QLineEdit* m_name;
    QLineEdit* m_ip;
    QLabel* m_ipError;
    QPushButton* m_save;
    Saved m_saved;
};
