/*
 * Builds the services status screen: a title bar above a two-page stack, made of a busy page with
 * a spinner and a scrollable content page holding the panels. Load, restart, sync and repair each
 * set m_loading through _setLoading and then await a service call. _setLoading calls _redraw,
 * which disables refresh and shows the busy page while loading, and otherwise refills the state
 * panels from m_serviceStatus and shows the content page. After each await a QPointer checks that
 * the screen still exists before any member is touched. Loaded system info goes to the system
 * panel, the keep-alive and prize lists, and the credit widget.
 */
#include "ui/screens/services_status_screen.h"

#include "core/models/machine_report.h"
#include "core/models/money.h"
#include "core/models/system_info.h"
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/log_record.h"
#include "core/platform/text_format.h"
#include "core/services/app_service.h"
#include "core/services/transaction_sync_service.h"
#include "core/utils/machine_alias.h"
#include "core/utils/prefs_guard.h"
#include "core/utils/settings_handler.h"
#include "ui/screens/services/info_list_panel.h"
#include "ui/screens/services/service_states_panel.h"
#include "ui/screens/services/system_actions_panel.h"
#include "ui/screens/services/system_info_panel.h"
#include "ui/screens/services/test_actions_panel.h"
#include "ui/theme/busy_indicator.h"
#include "ui/theme/icons.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/result_dialog.h"
#include "ui/theme/theme.h"
#include "ui/widgets/credit_sending_widget.h"
#include "ui/widgets/service_error_widget.h"
#include "ui/widgets/tickets_stats_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Error messages use the message bar's standard duration; the two success messages use a fixed
// 4000 ms instead.
constexpr int standardMs = MessageBar::standardDurationMs;

// Each board named by the machine configured at its address, with how long
// ago it was last heard of and a mark when it went quiet.
std::vector<InfoRowListModel::Row> keepAliveRows(const SystemInfo& info) {
    // The machine list starts empty and is read again from settings every time the rows are built;
    // when it stays empty, ownerOf finds no owner for any board.
    std::vector<Machine> machines;
    try {
        machines = SettingsHandler::getMachines();
    } catch (const std::exception&) {
        // Unreadable settings: boards are named by their id and address.
    }
    const QDateTime now = Clock::now();
    std::vector<InfoRowListModel::Row> rows;
    for (const KeepAliveRow& keepAlive : info.keepAlives) {
        MachineReport seen;
        seen.keepAlive = keepAlive;
        // A missing address becomes an empty string, and the trim keeps surrounding spaces from
        // defeating the owner match; an empty address shows "sin IP" in the title.
        const QString address = keepAlive.ip.value_or(QString()).trimmed();
        const std::optional<Machine> owner = MachineAlias::ownerOf(address, machines);
        QString title = owner ? MachineAlias::labelOf(*owner)
                              : QStringLiteral("Máquina sin configurar (%1)")
                                    .arg(address.isEmpty() ? QStringLiteral("sin IP") : address);
        title += QStringLiteral(" · tarjeta ") + keepAlive.machineId;
        // The first detail line is the age text from MachineReport followed by the last-seen date
        // in parentheses; " — SIN SEÑAL" is appended after both when the report counts as quiet.
        QString age = seen.keepAliveAge(now) +
                      keepAlive.lastSeen.toString(QStringLiteral(" (dd/MM/yyyy HH:mm:ss)"));
        if (seen.isQuiet(now))
            age += QStringLiteral(" — SIN SEÑAL");
        QStringList details{age};
        // The firmware line is added only when a version is present and not empty.
        if (keepAlive.firmversion && !keepAlive.firmversion->isEmpty())
            details << QStringLiteral("Firmware ") + *keepAlive.firmversion;
        rows.push_back({title, details});
    }
    return rows;
}

// Each received prize becomes one row, with the machine and amount in the title and the local ISO
// receive time as its only detail.
std::vector<InfoRowListModel::Row> incomingWinRows(const SystemInfo& info) {
    std::vector<InfoRowListModel::Row> rows;
    for (const IncomingWin& win : info.incomingWins)
        rows.push_back({QStringLiteral("Machine: ") + win.machineId + QStringLiteral("  Monto: ") +
                            win.amount.text(),
                        {TextFormat::isoLocal(win.receivedAt)}});
    return rows;
}

} // namespace

ServicesStatusScreen::ServicesStatusScreen(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("servicesStatusScreen"));
    setAccessibleName(QStringLiteral("Estado de Servicios"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(buildTitleBar());

    // m_pages must exist before buildContent runs, because the scroll area is created as its
    // child.
    m_pages = new QStackedWidget(this);
    m_busyPage = new QWidget(m_pages);
    auto* busyLayout = new QVBoxLayout(m_busyPage);
    busyLayout->addWidget(new BusyIndicator(48, Theme::primary(), m_busyPage), 0, Qt::AlignCenter);
    m_pages->addWidget(m_busyPage);
    m_contentPage = buildContent();
    m_pages->addWidget(m_contentPage);
    column->addWidget(m_pages, 1);

    // The desktop's reload key does what the refresh button does.
    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    reload->setObjectName(QStringLiteral("servicesReloadShortcut"));
    // F5 and the refresh button both call refresh, which returns at once while m_loading is set.
    connect(reload, &QShortcut::activated, this, [this] { Async::fireAndForget(refresh()); });

    // An empty SystemInfo puts every list in its empty state, and _redraw shows the content page
    // with the still-empty m_serviceStatus, before the first load replaces them.
    _showSystemInfo(SystemInfo{});
    _redraw();
    // Both start together on opening.
    Async::fireAndForget(_loadServiceStatus());
    // The address reading runs alongside the status load here. refresh, in contrast, waits for the
    // status load first.
    m_systemPanel->loadLocalIp();
}

QString ServicesStatusScreen::effectiveIpText() const {
    return m_systemPanel->effectiveIpText();
}

bool ServicesStatusScreen::preferredIpMissing() const {
    return m_systemPanel->preferredIpMissing();
}

QWidget* ServicesStatusScreen::buildTitleBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("servicesTitleBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(QStringLiteral("Estado de Servicios"), bar);
    title->setObjectName(QStringLiteral("servicesTitle"));
    title->setFont(Theme::titleFont(40));
    Theme::setTextColour(title, Theme::primary());
    row->addWidget(title, 1);

    auto* refresh = new QPushButton(bar);
    refresh->setObjectName(QStringLiteral("servicesRefreshButton"));
    refresh->setIcon(Icons::refresh(Theme::onPrimary()));
    refresh->setToolTip(QStringLiteral("Actualizar (F5)"));
    refresh->setAccessibleName(QStringLiteral("Actualizar"));
    Theme::stylePrimaryIconButton(refresh, 40);
    connect(refresh, &QPushButton::clicked, this,
            [this] { Async::fireAndForget(this->refresh()); });
    row->addWidget(refresh);
    m_refreshButton = refresh;
    return bar;
}

QWidget* ServicesStatusScreen::buildContent() {
    // The scroll area is returned and kept as m_contentPage, so _redraw switches between it and
    // the busy page.
    auto* scroll = new QScrollArea(m_pages);
    scroll->setObjectName(QStringLiteral("servicesContent"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Theme::styleScrollBar(scroll->verticalScrollBar(), 10);

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 14, 0);
    column->setSpacing(16);
    m_systemPanel = new SystemInfoPanel(content);
    // The system panel's messages appear in this screen's message bar.
    connect(m_systemPanel, &SystemInfoPanel::messageRequested, this,
            &ServicesStatusScreen::_showMessage);
    column->addWidget(m_systemPanel);
    m_keepAlivePanel = new InfoListPanel({"keepAlivePanel", "noKeepAlivesText", "keepAliveList"},
                                         QStringLiteral("KeepAlives recibidos"),
                                         QStringLiteral("Sin keepalives aún"),
                                         Icons::network(Theme::info()), content);
    column->addWidget(m_keepAlivePanel);
    m_winsPanel = new InfoListPanel({"incomingWinsPanel", "noIncomingWinsText", "incomingWinsList"},
                                    QStringLiteral("Premios entrantes"),
                                    QStringLiteral("Sin premios entrantes"),
                                    Icons::trophy(Theme::gold()), content);
    column->addWidget(m_winsPanel);
    m_statesPanel = new ServiceStatesPanel(content);
    column->addWidget(m_statesPanel);
    m_errorWidget = new ServiceErrorWidget(content);
    // A retry from the error widget and a restart from the actions panel run the same
    // _restartServices.
    connect(m_errorWidget, &ServiceErrorWidget::retryRequested, this,
            [this] { Async::fireAndForget(_restartServices()); });
    column->addWidget(m_errorWidget);
    // Both panels carry their own titled card.
    m_statsWidget = new TicketsStatsWidget(content);
    column->addWidget(m_statsWidget);
    m_creditWidget = new CreditSendingWidget(content);
    column->addWidget(m_creditWidget);
    m_actionsPanel = new SystemActionsPanel(content);
    connect(m_actionsPanel, &SystemActionsPanel::restartRequested, this,
            [this] { Async::fireAndForget(_restartServices()); });
    connect(m_actionsPanel, &SystemActionsPanel::syncRequested, this,
            [this] { Async::fireAndForget(_forceSync()); });
    connect(m_actionsPanel, &SystemActionsPanel::repairRequested, this,
            [this] { Async::fireAndForget(_repairSettings()); });
    column->addWidget(m_actionsPanel);
    // The test panel is kept only through the layout; its messages are routed to this screen's bar
    // like the system panel's.
    auto* tests = new TestActionsPanel(content);
    connect(tests, &TestActionsPanel::messageRequested, this, &ServicesStatusScreen::_showMessage);
    column->addWidget(tests);
    column->addStretch();
    scroll->setWidget(content);
    // The body's gradient shows through.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

// While a load is running, a second press or F5 does nothing. Otherwise the statistics reload
// first, then the status load is awaited, and the addresses are read again only if the screen
// still exists.
QCoro::Task<void> ServicesStatusScreen::refresh() {
    if (m_loading)
        co_return;
    QPointer<ServicesStatusScreen> self(this);
    m_statsWidget->reload();
    co_await _loadServiceStatus();
    if (!self)
        co_return;
    m_systemPanel->loadLocalIp();
}

QCoro::Task<void> ServicesStatusScreen::_loadServiceStatus() {
    QPointer<ServicesStatusScreen> self(this);
    _setLoading(true);
    try {
        // The service status is read synchronously before the system info is awaited. Both are
        // applied only after the await and only if the screen is alive, so a failure in either
        // leaves the previous status and panels shown.
        const QVariantMap status = AppService::getServiceStatus();
        SystemInfo info = co_await AppService::getSystemInfoAsync();
        if (!self)
            co_return;
        m_serviceStatus = status;
        _showSystemInfo(info);
        // The keep-alives are moved to the credit widget only after _showSystemInfo has built its
        // rows from them; info is not read afterwards.
        m_creditWidget->setKeepAlives(std::move(info.keepAlives));
        // Loading is cleared last, so the _redraw it triggers draws the state panels from the new
        // m_serviceStatus.
        _setLoading(false);
    } catch (...) {
        // The error text is taken before the self check. Loading is cleared on the failure path
        // too, so the busy page does not stay up.
        const QString error = ErrorInfo::screenTextOf(std::current_exception());
        if (!self)
            co_return;
        _setLoading(false);
        _showMessage(QStringLiteral("Error al cargar el estado de los servicios: ") + error,
                     Theme::error(), standardMs);
    }
}

QCoro::Task<void> ServicesStatusScreen::_restartServices() {
    QPointer<ServicesStatusScreen> self(this);
    _setLoading(true);
    try {
        // On success, loading stays set through the reload, and _loadServiceStatus clears it; a
        // failed restart clears it in the catch.
        co_await AppService::restart();
        if (!self)
            co_return;
        co_await _loadServiceStatus();
        if (!self)
            co_return;
        _showMessage(QStringLiteral("Servicios reiniciados exitosamente"), Theme::success(), 4000);
    } catch (...) {
        const QString error = ErrorInfo::screenTextOf(std::current_exception());
        if (!self)
            co_return;
        _setLoading(false);
        _showMessage(QStringLiteral("Error al reiniciar servicios: ") + error, Theme::error(),
                     standardMs);
    }
}

QCoro::Task<void> ServicesStatusScreen::_forceSync() {
    QPointer<ServicesStatusScreen> self(this);
    _setLoading(true);
    std::optional<QString> failure;
    try {
        // A failure is kept as text rather than rethrown, so the single message and the loading
        // reset below run on one path for both outcomes.
        co_await TransactionSyncService::syncNow();
    } catch (...) {
        failure = ErrorInfo::screenTextOf(std::current_exception());
    }
    if (!self)
        co_return;
    if (!failure)
        _showMessage(QStringLiteral("Sincronización forzada iniciada"), Theme::info(), 4000);
    else
        _showMessage(QStringLiteral("Error en sincronización: ") + *failure, Theme::error(),
                     standardMs);
    _setLoading(false);
}

QCoro::Task<void> ServicesStatusScreen::_repairSettings() {
    QPointer<ServicesStatusScreen> self(this);
    _setLoading(true);
    try {
        // repairNow runs synchronously and returns the text for the result dialog. The status and
        // the addresses are reloaded before that dialog opens.
        const QString message = PrefsGuard::repairNow();
        co_await _loadServiceStatus();
        if (!self)
            co_return;
        m_systemPanel->loadLocalIp();
        ResultDialog::showMessage(this, QStringLiteral("Reparación de configuración"), message,
                                  QStringLiteral("OK"));
    } catch (...) {
        const QString error = ErrorInfo::screenTextOf(std::current_exception());
        if (!self)
            co_return;
        _showMessage(QStringLiteral("Error al reparar: ") + error, Theme::error(), standardMs);
    }
    // Reached only while the screen exists; it also clears loading when repairNow throws, because
    // the status load never ran in that case.
    _setLoading(false);
}

// All three panels are filled from the same SystemInfo, so they always describe one snapshot.
void ServicesStatusScreen::_showSystemInfo(const SystemInfo& info) {
    m_systemPanel->showInfo(info);
    m_keepAlivePanel->setRows(keepAliveRows(info));
    m_winsPanel->setRows(incomingWinRows(info));
}

void ServicesStatusScreen::_setLoading(bool loading) {
    m_loading = loading;
    _redraw();
}

void ServicesStatusScreen::_redraw() {
    // The button is disabled while loading, and refresh itself also checks m_loading, which covers
    // the F5 key.
    m_refreshButton->setEnabled(!m_loading);
    if (m_loading) {
        m_pages->setCurrentWidget(m_busyPage);
        return;
    }
    // showStates reports whether any service is down. That result decides whether the error widget
    // is shown, and the widget is refreshed only when visible.
    const bool anyDown = m_statesPanel->showStates(m_serviceStatus);
    m_errorWidget->setVisible(anyDown);
    if (anyDown)
        m_errorWidget->refresh();
    // The backup part of the actions panel is redrawn on every redraw that is not a loading one.
    m_actionsPanel->redrawBackup();
    m_pages->setCurrentWidget(m_contentPage);
}

void ServicesStatusScreen::_showMessage(const QString& text, const QColor& colour, int durationMs) {
    MessageBar::showMessage(this, text, colour, durationMs);
}
