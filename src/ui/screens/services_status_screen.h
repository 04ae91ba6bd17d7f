#pragma once

#include "core/platform/json.h"
#include "core/utils/local_network_address.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <QWidget>
#include <optional>
#include <vector>

class CreditSendingWidget;
class InfoRowListModel;
class QAbstractButton;
class QComboBox;
class QLabel;
class QListView;
class QStackedWidget;
class QVBoxLayout;
class ServiceErrorWidget;
class TicketsStatsWidget;

// The technician's view of the program's plumbing: whether the service host
// is up, the boards' keep-alives, the prizes received since start, the
// address announced to the boards (and the choice of it), the ticket
// statistics, the credit sending panel, and the maintenance and test actions.
// What it shows is a copy taken on opening or on refresh (the title bar's
// button or F5); no timer updates it.
class ServicesStatusScreen : public QWidget {
    Q_OBJECT
public:
    explicit ServicesStatusScreen(QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    QString effectiveIpText() const { return m_effectiveIp; }
    bool preferredIpMissing() const { return m_missing; }

    // Reloads the service state, then the addresses.
    QCoro::Task<void> refresh();

private:
    QWidget* buildTitleBar();
    QWidget* buildContent();
    QWidget* buildSystemPanel();
    QWidget* buildKeepAlivePanel();
    QWidget* buildWinsPanel();
    QWidget* buildStatesPanel();
    QWidget* buildActionsPanel();
    QWidget* buildTestPanel();

    QCoro::Task<void> _loadServiceStatus();
    void _loadLocalIp();
    QCoro::Task<void> _onPreferredIpChanged(std::optional<QString> address);
    QCoro::Task<void> _restartServices();
    QCoro::Task<void> _forceSync();
    QCoro::Task<void> _repairSettings();
    QCoro::Task<void> _backupNow();
    void _testCreditAssignment();
    void _testWinRegistration();

    void _setLoading(bool loading);
    void _redraw();
    void _redrawSystemInfo();
    void _redrawLists();
    void _redrawStates();
    void _redrawBackup();
    void _showMessage(const QString& text, const QColor& colour, int durationMs);

    QVariantMap m_serviceStatus;
    Json m_systemInfo = Json::object();
    bool m_loading = false;
    QString m_effectiveIp = QStringLiteral("N/A");
    std::vector<LocalNetworkAddress> m_interfaces;
    std::optional<QString> m_preferredIp;
    bool m_missing = false;

    QAbstractButton* m_refreshButton = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_busyPage = nullptr;
    QWidget* m_contentPage = nullptr;

    QLabel* m_initialized = nullptr;
    QLabel* m_timestamp = nullptr;
    QLabel* m_effectiveIpLabel = nullptr;
    QLabel* m_missingNote = nullptr;
    QLabel* m_noInterfaces = nullptr;
    QComboBox* m_interfaceBox = nullptr;

    QLabel* m_noKeepAlives = nullptr;
    QListView* m_keepAliveView = nullptr;
    InfoRowListModel* m_keepAliveModel = nullptr;
    QLabel* m_noWins = nullptr;
    QListView* m_winsView = nullptr;
    InfoRowListModel* m_winsModel = nullptr;

    QLabel* m_lastBackup = nullptr;
    QAbstractButton* m_backupButton = nullptr;

    QVBoxLayout* m_stateRows = nullptr;
    ServiceErrorWidget* m_errorWidget = nullptr;
    TicketsStatsWidget* m_statsWidget = nullptr;
    CreditSendingWidget* m_creditWidget = nullptr;
};
