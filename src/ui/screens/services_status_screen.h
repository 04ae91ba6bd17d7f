#pragma once

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <QWidget>

class CreditSendingWidget;
class InfoListPanel;
class QAbstractButton;
class QStackedWidget;
class ServiceErrorWidget;
class ServiceStatesPanel;
class SystemActionsPanel;
class SystemInfoPanel;
class TicketsStatsWidget;
struct SystemInfo;

// The technician's view of the program's plumbing: whether the service host
// is up, the boards' keep-alives, the prizes received since start, the
// address announced to the boards (and the choice of it), the ticket
// statistics, the credit sending panel, and the maintenance and test actions.
// What it shows is a copy taken on opening or on refresh (the title bar's
// "Actualizar" button or F5); no timer updates it. The ticket statistics
// also follow every change of a credit or prize.
class ServicesStatusScreen : public QWidget {
    Q_OBJECT
public:
    explicit ServicesStatusScreen(QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    QString effectiveIpText() const;
    bool preferredIpMissing() const;

    // Reloads the statistics and the service state, then the addresses.
    QCoro::Task<void> refresh();

private:
    QWidget* buildTitleBar();
    QWidget* buildContent();

    QCoro::Task<void> _loadServiceStatus();
    QCoro::Task<void> _restartServices();
    QCoro::Task<void> _forceSync();
    QCoro::Task<void> _repairSettings();

    void _showSystemInfo(const SystemInfo& info);
    void _setLoading(bool loading);
    void _redraw();
    void _showMessage(const QString& text, const QColor& colour, int durationMs);

    QVariantMap m_serviceStatus;
    bool m_loading = false;

    QAbstractButton* m_refreshButton = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_busyPage = nullptr;
    QWidget* m_contentPage = nullptr;

    SystemInfoPanel* m_systemPanel = nullptr;
    InfoListPanel* m_keepAlivePanel = nullptr;
    InfoListPanel* m_winsPanel = nullptr;
    ServiceStatesPanel* m_statesPanel = nullptr;
    ServiceErrorWidget* m_errorWidget = nullptr;
    TicketsStatsWidget* m_statsWidget = nullptr;
    CreditSendingWidget* m_creditWidget = nullptr;
    SystemActionsPanel* m_actionsPanel = nullptr;
};
