#include "ui/screens/services_status_screen.h"

#include "core/controllers/credit_controller.h"
#include "core/controllers/win_controller.h"
#include "core/platform/app_error.h"
#include "core/platform/async.h"
#include "core/platform/log_record.h"
#include "core/platform/service_registry.h"
#include "core/platform/text_format.h"
#include "core/services/app_service.h"
#include "core/services/backup_service.h"
#include "core/services/local_ip_sync_service.h"
#include "core/services/transaction_sync_service.h"
#include "core/utils/local_ip_resolver.h"
#include "core/utils/prefs_guard.h"
#include "core/utils/settings_handler.h"
#include "ui/screens/widgets/info_row_list_model.h"
#include "ui/theme/busy_indicator.h"
#include "ui/theme/icons.h"
#include "ui/theme/list_row_delegate.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/progress_card.h"
#include "ui/theme/result_dialog.h"
#include "ui/theme/scroll_safe_combo_box.h"
#include "ui/theme/theme.h"
#include "ui/widgets/credit_sending_widget.h"
#include "ui/widgets/service_error_widget.h"
#include "ui/widgets/tickets_stats_widget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QListView>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int visibleListRows = 5;
constexpr int standardMs = MessageBar::standardDurationMs;
const QColor grey(0x75, 0x75, 0x75);
const QColor gold(0xFF, 0xB3, 0x00);
const QString automaticEntry = QStringLiteral("Automático (primera IPv4 del sistema)");
const QString backupProgressText = QStringLiteral("Respaldando base de datos…");

QString sizeText(qint64 bytes) {
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString backupLine(const std::optional<BackupFile>& backup) {
    if (!backup)
        return QStringLiteral("Sin respaldo");
    return QStringLiteral("Último respaldo: ") +
           QLocale().toString(backup->time, QStringLiteral("dd/MM/yyyy HH:mm:ss")) +
           QStringLiteral(" (") + sizeText(backup->size) + QStringLiteral(")");
}

QString text(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key))
        return {};
    const Json& value = object.at(key);
    if (value.is_string())
        return fromStd(value.get<std::string>());
    if (value.is_number_float())
        return TextFormat::real(value.get<double>());
    if (value.is_null())
        return {};
    return fromStd(value.dump());
}

std::vector<Json> listOf(const Json& info, const char* key) {
    if (!info.is_object() || !info.contains(key) || !info.at(key).is_array())
        return {};
    return {info.at(key).begin(), info.at(key).end()};
}

// A white card headed by its title; the panels go into its layout.
QVBoxLayout* panel(QWidget* parent, const char* name, const QString& title, QFrame** frame) {
    auto* card = new QFrame(parent);
    card->setObjectName(QString::fromLatin1(name));
    card->setAccessibleName(title);
    Theme::styleCard(card, Qt::white, QColor(0xE0, 0xE0, 0xE0));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* heading = new QLabel(title, card);
    heading->setFont(Theme::bodyFont(20, QFont::Bold));
    Theme::setTextColour(heading, Theme::primary());
    column->addWidget(heading);
    *frame = card;
    return column;
}

QLabel* bodyLabel(const char* name, QWidget* parent, int size = 15) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(Theme::bodyFont(size));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QListView* listView(const char* name, const QString& accessibleName, InfoRowListModel* model,
                    QWidget* parent) {
    auto* view = new QListView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setAccessibleName(accessibleName);
    view->setModel(model);
    view->setItemDelegate(new ListRowDelegate(view));
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setUniformItemSizes(true);
    view->setFrameShape(QFrame::NoFrame);
    return view;
}

// As tall as its rows up to a few, then it scrolls.
void fitHeight(QListView* view) {
    const int rows = qMin(view->model()->rowCount(), visibleListRows);
    const int rowHeight = rows > 0 ? view->sizeHintForRow(0) : 0;
    view->setFixedHeight(rows * rowHeight + 2 * view->frameWidth());
}

QPushButton* actionButton(const char* name, const QString& label, const QIcon& icon,
                          const QColor& colour, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    Theme::styleFilledButton(button, 16, colour);
    return button;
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
    connect(reload, &QShortcut::activated, this, [this] { Async::fireAndForget(refresh()); });

    _redraw();
    // Both start together on opening.
    Async::fireAndForget(_loadServiceStatus());
    _loadLocalIp();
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
    refresh->setIcon(Icons::refresh(Qt::white));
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
    column->addWidget(buildSystemPanel());
    column->addWidget(buildKeepAlivePanel());
    column->addWidget(buildWinsPanel());
    column->addWidget(buildStatesPanel());
    m_errorWidget = new ServiceErrorWidget(content);
    connect(m_errorWidget, &ServiceErrorWidget::retryRequested, this,
            [this] { Async::fireAndForget(_restartServices()); });
    column->addWidget(m_errorWidget);
    // Both panels carry their own titled card.
    m_statsWidget = new TicketsStatsWidget(content);
    column->addWidget(m_statsWidget);
    m_creditWidget = new CreditSendingWidget(8080, content);
    column->addWidget(m_creditWidget);
    column->addWidget(buildActionsPanel());
    column->addWidget(buildTestPanel());
    column->addStretch();
    scroll->setWidget(content);
    // The body's gradient shows through.
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

QWidget* ServicesStatusScreen::buildSystemPanel() {
    QFrame* card = nullptr;
    QVBoxLayout* column =
        panel(this, "systemInfoPanel", QStringLiteral("Información del Sistema"), &card);
    m_initialized = bodyLabel("systemInitialized", card);
    column->addWidget(m_initialized);
    m_timestamp = bodyLabel("systemTimestamp", card);
    column->addWidget(m_timestamp);
    m_effectiveIpLabel = bodyLabel("systemEffectiveIp", card);
    column->addWidget(m_effectiveIpLabel);
    m_missingNote = bodyLabel("preferredIpMissingNote", card, 14);
    Theme::setTextColour(m_missingNote, Theme::warning().darker(115));
    column->addWidget(m_missingNote);

    column->addSpacing(6);
    auto* heading =
        new QLabel(QStringLiteral("Interfaz / IP para sincronización con tarjetas"), card);
    heading->setFont(Theme::bodyFont(15, QFont::Bold));
    column->addWidget(heading);
    m_noInterfaces = bodyLabel("noInterfacesText", card, 14);
    m_noInterfaces->setText(QStringLiteral("No se detectaron IPv4 (o error de red)."));
    Theme::setTextColour(m_noInterfaces, grey);
    column->addWidget(m_noInterfaces);
    m_interfaceBox = new ScrollSafeComboBox(card);
    m_interfaceBox->setObjectName(QStringLiteral("interfaceBox"));
    m_interfaceBox->setAccessibleName(heading->text());
    m_interfaceBox->setFont(Theme::bodyFont(15));
    m_interfaceBox->setMinimumHeight(36);
    m_interfaceBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    heading->setBuddy(m_interfaceBox);
    connect(m_interfaceBox, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_interfaceBox->itemData(index);
        std::optional<QString> address;
        if (value.isValid())
            address = value.toString();
        Async::fireAndForget(_onPreferredIpChanged(address));
    });
    column->addWidget(m_interfaceBox);
    return card;
}

QWidget* ServicesStatusScreen::buildKeepAlivePanel() {
    QFrame* card = nullptr;
    QVBoxLayout* column =
        panel(this, "keepAlivePanel", QStringLiteral("KeepAlives recibidos"), &card);
    m_noKeepAlives = bodyLabel("noKeepAlivesText", card);
    m_noKeepAlives->setText(QStringLiteral("Sin keepalives aún"));
    Theme::setTextColour(m_noKeepAlives, grey);
    column->addWidget(m_noKeepAlives);
    m_keepAliveModel = new InfoRowListModel(Icons::network(Theme::info()), this);
    m_keepAliveView =
        listView("keepAliveList", QStringLiteral("KeepAlives recibidos"), m_keepAliveModel, card);
    column->addWidget(m_keepAliveView);
    return card;
}

QWidget* ServicesStatusScreen::buildWinsPanel() {
    QFrame* card = nullptr;
    QVBoxLayout* column =
        panel(this, "incomingWinsPanel", QStringLiteral("Premios entrantes"), &card);
    m_noWins = bodyLabel("noIncomingWinsText", card);
    m_noWins->setText(QStringLiteral("Sin premios entrantes"));
    Theme::setTextColour(m_noWins, grey);
    column->addWidget(m_noWins);
    m_winsModel = new InfoRowListModel(Icons::trophy(gold), this);
    m_winsView =
        listView("incomingWinsList", QStringLiteral("Premios entrantes"), m_winsModel, card);
    column->addWidget(m_winsView);
    return card;
}

QWidget* ServicesStatusScreen::buildStatesPanel() {
    QFrame* card = nullptr;
    QVBoxLayout* column =
        panel(this, "serviceStatesPanel", QStringLiteral("Estado de Servicios"), &card);
    m_stateRows = new QVBoxLayout();
    m_stateRows->setSpacing(6);
    column->addLayout(m_stateRows);
    return card;
}

QWidget* ServicesStatusScreen::buildActionsPanel() {
    QFrame* card = nullptr;
    QVBoxLayout* column =
        panel(this, "systemActionsPanel", QStringLiteral("Acciones del Sistema"), &card);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    auto* restart = actionButton("restartServicesButton", QStringLiteral("Reiniciar Servicios"),
                                 Icons::refresh(Qt::white), Theme::primary(), card);
    connect(restart, &QPushButton::clicked, this,
            [this] { Async::fireAndForget(_restartServices()); });
    row->addWidget(restart, 1);
    auto* sync = actionButton("forceSyncButton", QStringLiteral("Sincronizar"),
                              Icons::sync(Qt::white), Theme::primary(), card);
    connect(sync, &QPushButton::clicked, this, [this] { Async::fireAndForget(_forceSync()); });
    row->addWidget(sync, 1);
    column->addLayout(row);
    auto* repair = actionButton("repairSettingsButton", QStringLiteral("Reparar Configuración"),
                                Icons::healing(Qt::white), Theme::warning(), card);
    connect(repair, &QPushButton::clicked, this,
            [this] { Async::fireAndForget(_repairSettings()); });
    column->addWidget(repair);

    column->addSpacing(6);
    auto* backupRow = new QHBoxLayout();
    backupRow->setSpacing(12);
    m_lastBackup = bodyLabel("lastBackupText", card);
    backupRow->addWidget(m_lastBackup, 1);
    auto* backup = actionButton("backupNowButton", QStringLiteral("Respaldar ahora"),
                                Icons::document(Qt::white), Theme::primary(), card);
    connect(backup, &QPushButton::clicked, this, [this] { Async::fireAndForget(_backupNow()); });
    backupRow->addWidget(backup);
    m_backupButton = backup;
    column->addLayout(backupRow);
    // The automatic backups finish while the screen is open too.
    connect(BackupService::instance(), &BackupService::backupFinished, this,
            [this] { _redrawBackup(); });
    return card;
}

QWidget* ServicesStatusScreen::buildTestPanel() {
    QFrame* card = nullptr;
    QVBoxLayout* column =
        panel(this, "testActionsPanel", QStringLiteral("Acciones de Prueba"), &card);
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    auto* credit = actionButton("testCreditButton", QStringLiteral("Asignar Crédito"),
                                Icons::plus(Qt::white), Theme::primary(), card);
    connect(credit, &QPushButton::clicked, this, &ServicesStatusScreen::_testCreditAssignment);
    row->addWidget(credit, 1);
    auto* win = actionButton("testWinButton", QStringLiteral("Registrar Ganancia"),
                             Icons::trophy(Qt::white), Theme::primary(), card);
    connect(win, &QPushButton::clicked, this, &ServicesStatusScreen::_testWinRegistration);
    row->addWidget(win, 1);
    column->addLayout(row);
    return card;
}

QCoro::Task<void> ServicesStatusScreen::refresh() {
    if (m_loading)
        co_return;
    QPointer<ServicesStatusScreen> self(this);
    co_await _loadServiceStatus();
    if (!self)
        co_return;
    _loadLocalIp();
}

QCoro::Task<void> ServicesStatusScreen::_loadServiceStatus() {
    QPointer<ServicesStatusScreen> self(this);
    _setLoading(true);
    try {
        const QVariantMap status = AppService::getServiceStatus();
        Json info = co_await AppService::getSystemInfoAsync();
        if (!self)
            co_return;
        m_serviceStatus = status;
        m_systemInfo = std::move(info);
        m_creditWidget->setKeepAlives(listOf(m_systemInfo, "keepAlives"));
        _setLoading(false);
    } catch (...) {
        const QString error = ErrorInfo::textOf(std::current_exception());
        if (!self)
            co_return;
        _setLoading(false);
        _showMessage(QStringLiteral("Error al cargar el estado de los servicios: ") + error,
                     Theme::error(), standardMs);
    }
}

void ServicesStatusScreen::_loadLocalIp() {
    try {
        std::vector<LocalNetworkAddress> interfaces = LocalIpResolver::enumerateIpv4();
        std::optional<QString> preferred = SettingsHandler::getPreferredLocalIp();
        if (preferred && preferred->isEmpty())
            preferred.reset();
        const std::optional<QString> effective = LocalIpResolver::resolveEffectiveLocalIp();
        bool present = false;
        for (const LocalNetworkAddress& entry : interfaces)
            present = present || (preferred && entry.address == *preferred);
        m_missing = preferred && !interfaces.empty() && !present;
        m_interfaces = std::move(interfaces);
        m_preferredIp = preferred;
        m_effectiveIp = effective ? *effective : QStringLiteral("No disponible");
    } catch (...) {
        m_interfaces.clear();
        m_missing = false;
        m_effectiveIp = QStringLiteral("No disponible — use \"Reparar Configuración\"");
    }
    _redrawSystemInfo();
}

QCoro::Task<void> ServicesStatusScreen::_onPreferredIpChanged(std::optional<QString> address) {
    QPointer<ServicesStatusScreen> self(this);
    try {
        SettingsHandler::setPreferredLocalIp(address);
    } catch (...) {
        _showMessage(QStringLiteral("Error al guardar la IP preferida: ") +
                         ErrorInfo::textOf(std::current_exception()),
                     Theme::error(), standardMs);
        _loadLocalIp();
        co_return;
    }
    _loadLocalIp();
    co_await LocalIpSyncService::syncNow();
    if (!self)
        co_return;
    _showMessage(QStringLiteral("IP local actualizada; sincronizando con las máquinas…"),
                 Theme::success(), 2000);
}

QCoro::Task<void> ServicesStatusScreen::_restartServices() {
    QPointer<ServicesStatusScreen> self(this);
    _setLoading(true);
    try {
        co_await AppService::restart();
        if (!self)
            co_return;
        co_await _loadServiceStatus();
        if (!self)
            co_return;
        _showMessage(QStringLiteral("Servicios reiniciados exitosamente"), Theme::success(), 4000);
    } catch (...) {
        const QString error = ErrorInfo::textOf(std::current_exception());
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
        co_await TransactionSyncService::syncNow();
    } catch (...) {
        failure = ErrorInfo::textOf(std::current_exception());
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
        const QString message = PrefsGuard::repairNow();
        co_await _loadServiceStatus();
        if (!self)
            co_return;
        _loadLocalIp();
        ResultDialog::showMessage(this, QStringLiteral("Reparación de configuración"), message,
                                  QStringLiteral("OK"));
    } catch (...) {
        const QString error = ErrorInfo::textOf(std::current_exception());
        if (!self)
            co_return;
        _showMessage(QStringLiteral("Error al reparar: ") + error, Theme::error(), standardMs);
    }
    _setLoading(false);
}

QCoro::Task<void> ServicesStatusScreen::_backupNow() {
    QPointer<ServicesStatusScreen> self(this);
    m_backupButton->setEnabled(false);
    const QPointer<ProgressCard> card = ProgressCard::begin(this, backupProgressText);
    connect(BackupService::instance(), &BackupService::progressChanged, card, [card](int percent) {
        card->setText(backupProgressText + QStringLiteral(" %1 %").arg(percent));
    });
    const BackupResult result = co_await BackupService::backupNow();
    if (card)
        card->finish();
    if (!self)
        co_return;
    m_backupButton->setEnabled(true);
    _redrawBackup();
    if (!result.ok) {
        ResultDialog::showError(this, QStringLiteral("Error al respaldar: ") + result.error);
        co_return;
    }
    QString text = QStringLiteral("Respaldo creado y verificado: ") + result.file.path +
                   QStringLiteral(" (") + sizeText(result.file.size) + QStringLiteral(")");
    for (const QString& warning : result.warnings)
        text += QStringLiteral("\n\n") + warning;
    ResultDialog::showResult(this, true, text);
}

void ServicesStatusScreen::_testCreditAssignment() {
    try {
        auto* controller = ServiceRegistry::find<CreditController>();
        if (!controller)
            throw AppError(QStringLiteral("CreditController no registrado"));
        const qint64 id = controller->assignCredit();
        _showMessage(QStringLiteral("Crédito asignado con ID: ") + QString::number(id),
                     Theme::success(), standardMs);
    } catch (...) {
        _showMessage(QStringLiteral("Error al asignar crédito: ") +
                         ErrorInfo::textOf(std::current_exception()),
                     Theme::error(), standardMs);
    }
}

void ServicesStatusScreen::_testWinRegistration() {
    try {
        auto* controller = ServiceRegistry::find<WinController>();
        if (!controller)
            throw AppError(QStringLiteral("WinController no registrado"));
        const qint64 id = controller->registerWin();
        _showMessage(QStringLiteral("Ganancia registrada con ID: ") + QString::number(id),
                     Theme::success(), standardMs);
    } catch (...) {
        _showMessage(QStringLiteral("Error al registrar ganancia: ") +
                         ErrorInfo::textOf(std::current_exception()),
                     Theme::error(), standardMs);
    }
}

void ServicesStatusScreen::_setLoading(bool loading) {
    m_loading = loading;
    _redraw();
}

void ServicesStatusScreen::_redraw() {
    m_refreshButton->setEnabled(!m_loading);
    if (m_loading) {
        m_pages->setCurrentWidget(m_busyPage);
        return;
    }
    _redrawSystemInfo();
    _redrawLists();
    _redrawStates();
    _redrawBackup();
    m_pages->setCurrentWidget(m_contentPage);
}

void ServicesStatusScreen::_redrawSystemInfo() {
    const bool initialized = m_systemInfo.is_object() && m_systemInfo.contains("initialized") &&
                             m_systemInfo.at("initialized").is_boolean() &&
                             m_systemInfo.at("initialized").get<bool>();
    m_initialized->setText(QStringLiteral("Inicializado: ") +
                           (initialized ? QStringLiteral("true") : QStringLiteral("false")));
    const QString timestamp = text(m_systemInfo, "timestamp");
    m_timestamp->setText(QStringLiteral("Timestamp: ") +
                         (timestamp.isEmpty() ? QStringLiteral("N/A") : timestamp));
    m_effectiveIpLabel->setText(QStringLiteral("IP usada por la app: ") + m_effectiveIp);
    m_missingNote->setVisible(m_missing);
    if (m_missing)
        m_missingNote->setText(QStringLiteral("La IP preferida guardada (") +
                               m_preferredIp.value_or(QString()) +
                               QStringLiteral(") no está disponible ahora; se usa modo "
                                              "automático."));

    m_noInterfaces->setVisible(m_interfaces.empty());
    m_interfaceBox->setVisible(!m_interfaces.empty());
    const QSignalBlocker blocker(m_interfaceBox);
    m_interfaceBox->clear();
    if (m_interfaces.empty())
        return;
    m_interfaceBox->addItem(automaticEntry, QVariant());
    int selected = 0;
    for (const LocalNetworkAddress& entry : m_interfaces) {
        m_interfaceBox->addItem(entry.interfaceName + QStringLiteral(" — ") + entry.address,
                                entry.address);
        if (m_preferredIp && entry.address == *m_preferredIp)
            selected = m_interfaceBox->count() - 1;
    }
    m_interfaceBox->setCurrentIndex(selected);
}

void ServicesStatusScreen::_redrawLists() {
    std::vector<InfoRowListModel::Row> keepAlives;
    for (const Json& row : listOf(m_systemInfo, "keepAlives")) {
        QStringList details;
        const QString ip = text(row, "ip");
        if (!ip.isEmpty())
            details << ip;
        details << text(row, "lastSeen");
        keepAlives.push_back({QStringLiteral("Machine: ") + text(row, "machineId"), details});
    }
    m_noKeepAlives->setVisible(keepAlives.empty());
    m_keepAliveView->setVisible(!keepAlives.empty());
    m_keepAliveModel->setRows(std::move(keepAlives));
    fitHeight(m_keepAliveView);

    std::vector<InfoRowListModel::Row> wins;
    for (const Json& win : listOf(m_systemInfo, "incomingWins")) {
        QString amount = text(win, "amount");
        if (win.contains("amount") && win.at("amount").is_number())
            amount = TextFormat::real(win.at("amount").get<double>());
        wins.push_back({QStringLiteral("Machine: ") + text(win, "machineId") +
                            QStringLiteral("  Monto: ") + amount,
                        {text(win, "receivedAt")}});
    }
    m_noWins->setVisible(wins.empty());
    m_winsView->setVisible(!wins.empty());
    m_winsModel->setRows(std::move(wins));
    fitHeight(m_winsView);
}

void ServicesStatusScreen::_redrawStates() {
    while (QLayoutItem* item = m_stateRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    bool anyDown = false;
    for (auto it = m_serviceStatus.cbegin(); it != m_serviceStatus.cend(); ++it) {
        const bool up = it.value().toBool();
        anyDown = anyDown || !up;
        auto* line = new QWidget();
        line->setObjectName(QStringLiteral("serviceState_") + it.key());
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(line);
        icon->setPixmap(
            (up ? Icons::checkCircle(Theme::success()) : Icons::errorCircle(Theme::error()))
                .pixmap(22, 22));
        row->addWidget(icon);
        auto* name = new QLabel(it.key(), line);
        name->setFont(Theme::bodyFont(15));
        row->addWidget(name, 1);
        auto* state = new QLabel(up ? QStringLiteral("Activo") : QStringLiteral("Inactivo"), line);
        state->setObjectName(QStringLiteral("serviceStateText"));
        state->setFont(Theme::bodyFont(15, QFont::Bold));
        Theme::setTextColour(state, up ? Theme::success() : Theme::error());
        row->addWidget(state);
        m_stateRows->addWidget(line);
    }
    m_errorWidget->setVisible(anyDown);
    if (anyDown)
        m_errorWidget->refresh();
}

void ServicesStatusScreen::_redrawBackup() {
    m_lastBackup->setText(backupLine(BackupService::latestBackup()));
}

void ServicesStatusScreen::_showMessage(const QString& text, const QColor& colour, int durationMs) {
    MessageBar::showMessage(this, text, colour, durationMs);
}
