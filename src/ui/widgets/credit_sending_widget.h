#pragma once

#include "core/models/credit.h"
#include "core/platform/json.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <optional>
#include <vector>

class BusyIndicator;
class CreditBloc;
class CreditListModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTableView;

// Sends any amount to any machine that has sent keep-alives (the amount is
// both the machine value and the money value), and lists pending, failed and
// in-doubt credits: a retry for the failed ones, a settlement for those in
// doubt. Everything goes through the
// shared CreditBloc; both the status card and the list draw its one current
// state, so a new send hides the list and a loaded list hides the card.
class CreditSendingWidget : public QFrame {
    Q_OBJECT
public:
    explicit CreditSendingWidget(int port = 8080, QWidget* parent = nullptr);

    // Fresh keep-alive rows, newest first. The chosen destination stays while
    // it is listed; otherwise the first row is chosen.
    void setKeepAlives(std::vector<Json> rows);

    std::optional<QString> destinationMachineId() const { return m_destinationMachineId; }
    std::optional<QString> destinationIp() const { return m_destinationIp; }

private:
    QWidget* buildForm();
    QWidget* buildStatusCard();
    QWidget* buildListArea();
    QCoro::Task<void> _loadKeepAlives();
    void _fillDestinations();
    void _chooseDestination(int index);
    void _sendCredits();
    // Asks first when the amount is above the largest credit button.
    QCoro::Task<void> _sendAmount(double amount, QString machineId, QString ip);
    void _retryCredit(const Credit& credit);
    // Asks for a confirmation naming machine, amount and time first.
    QCoro::Task<void> _settleCredit(Credit credit, bool delivered);
    void _onStateChanged();
    void _redraw();
    void _updateTitle();

    std::shared_ptr<CreditBloc> m_bloc;
    int m_port;
    std::vector<Json> m_keepAlives;
    std::optional<QString> m_destinationMachineId;
    std::optional<QString> m_destinationIp;

    QLabel* m_title = nullptr;
    QComboBox* m_destination = nullptr;
    QLineEdit* m_amount = nullptr;
    QLabel* m_amountError = nullptr;

    QFrame* m_statusCard = nullptr;
    BusyIndicator* m_statusBusy = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_statusTitle = nullptr;
    QLabel* m_statusMessage = nullptr;
    QLabel* m_statusId = nullptr;

    QWidget* m_listArea = nullptr;
    QStackedWidget* m_listPages = nullptr;
    QWidget* m_emptyList = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_filledList = nullptr;
    QLabel* m_listIcon = nullptr;
    QLabel* m_listTitle = nullptr;
    QLabel* m_listCount = nullptr;
    QTableView* m_listView = nullptr;
    CreditListModel* m_pendingModel = nullptr;
    CreditListModel* m_failedModel = nullptr;
    CreditListModel* m_unconfirmedModel = nullptr;
};
