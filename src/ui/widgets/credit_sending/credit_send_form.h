#pragma once

#include "core/models/keep_alive_row.h"
#include "core/models/money.h"

#include <QWidget>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

// Any amount to any machine that has sent keep-alives: the destination, the
// amount (checked as a whole on "Enviar") and its problem, if any.
class CreditSendForm : public QWidget {
    Q_OBJECT
public:
    explicit CreditSendForm(QWidget* parent = nullptr);

    // Fresh keep-alive rows, newest first. The chosen destination stays while
    // it is listed; otherwise the first row is chosen.
    void setKeepAlives(std::vector<KeepAliveRow> rows);
    // The address a machine's keep-alives come from, or empty.
    QString ipOf(const QString& machineId) const;

    std::optional<QString> destinationMachineId() const { return m_destinationMachineId; }
    std::optional<QString> destinationIp() const { return m_destinationIp; }
    void clearAmount();

signals:
    void destinationChanged();
    // A checked amount to the chosen destination.
    void sendRequested(Money amount, const QString& machineId, const QString& ip);

private:
    void _fillDestinations();
    void _chooseDestination(int index);
    void _send();

    std::vector<KeepAliveRow> m_keepAlives;
    std::optional<QString> m_destinationMachineId;
    std::optional<QString> m_destinationIp;

    QComboBox* m_destination = nullptr;
    QLineEdit* m_amount = nullptr;
    QLabel* m_amountError = nullptr;
};
