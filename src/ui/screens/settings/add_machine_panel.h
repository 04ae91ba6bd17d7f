#pragma once

#include "core/models/machine.h"

#include <QString>
#include <QWidget>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;

// "Añadir Máquina" on the settings screen: a new machine's name and
// address, the address judged as it is typed (and refused when a machine of
// the list already has it). "Añadir", or Enter in the address, hands a
// complete entry on with machineEntered; the screen adds the machine and
// clears the fields.
class AddMachinePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int pictureSize = 260;

    explicit AddMachinePanel(QWidget* parent = nullptr);

    // Four numbers from 0 to 255, dot-separated, and nothing else.
    static bool isValidIpv4(const QString& text);
    // "La IP 10.0.0.7 ya es de la Máquina 2 - Ruleta".
    static QString addressTakenText(const QString& ip, const Machine& owner);
    void clearInputs();
    // The machines an address is checked against.
    void setMachines(std::vector<Machine> machines);

signals:
    void machineEntered(const QString& name, const QString& ip);

private:
    void buildInputs();
    void _submit();
    void _validateIp(const QString& text);
    void _updateAddButton();

    std::vector<Machine> m_machines;
    bool m_ipValid = true;
    QLineEdit* m_newName = nullptr;
    QLineEdit* m_newIp = nullptr;
    QLabel* m_ipError = nullptr;
    QAbstractButton* m_addButton = nullptr;
    QLabel* m_addReason = nullptr;
};
