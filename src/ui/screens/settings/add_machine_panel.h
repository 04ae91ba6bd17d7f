#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;

// "Añadir Máquina" on the settings screen: a new machine's name and
// address, the address judged as it is typed. "Añadir", or Enter in the
// address, hands a complete entry on with machineEntered; the screen adds
// the machine and clears the fields.
class AddMachinePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int pictureSize = 260;

    explicit AddMachinePanel(QWidget* parent = nullptr);

    // Four numbers from 0 to 255, dot-separated, and nothing else.
    static bool isValidIpv4(const QString& text);
    void clearInputs();

signals:
    void machineEntered(const QString& name, const QString& ip);

private:
    void buildInputs();
    void _submit();
    void _validateIp(const QString& text);
    void _updateAddButton();

    bool m_ipValid = true;
    QLineEdit* m_newName = nullptr;
    QLineEdit* m_newIp = nullptr;
    QLabel* m_ipError = nullptr;
    QAbstractButton* m_addButton = nullptr;
};
