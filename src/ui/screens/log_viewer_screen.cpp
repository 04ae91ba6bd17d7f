#include "ui/screens/log_viewer_screen.h"

#include "core/platform/async.h"
#include "core/services/log_service.h"
#include "ui/screens/widgets/log_entry_delegate.h"
#include "ui/screens/widgets/log_entry_list_model.h"
#include "ui/theme/busy_indicator.h"
#include "ui/theme/confirm_dialog.h"
#include "ui/theme/icons.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/page_navigator.h"
#include "ui/theme/theme.h"
#include "ui/widgets/log_details_dialog.h"

#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QPushButton* headerIconButton(const QString& name, const QIcon& icon, const QString& tip,
                              QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFixedSize(40, 40);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

LogViewerScreen::LogViewerScreen(QWidget* parent)
    : QWidget(parent)
    , m_model(new LogEntryListModel(this)) {
    setObjectName(QStringLiteral("logViewerScreen"));
    setAccessibleName(QStringLiteral("Visor de Logs"));
    Theme::fillBackground(this, Theme::surface());
    MessageBar::markHost(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    m_body = new QStackedWidget(this);
    m_body->setObjectName(QStringLiteral("logViewerBody"));

    m_loadingPage = new QWidget(m_body);
    auto* loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->addWidget(new BusyIndicator(48, Theme::primary(), m_loadingPage), 0,
                             Qt::AlignCenter);
    m_body->addWidget(m_loadingPage);

    m_emptyPage = new QWidget(m_body);
    m_emptyPage->setObjectName(QStringLiteral("logViewerEmpty"));
    auto* emptyLayout = new QVBoxLayout(m_emptyPage);
    emptyLayout->addStretch();
    auto* emptyIcon = new QLabel(m_emptyPage);
    emptyIcon->setPixmap(Icons::document(Theme::hintText()).pixmap(64, 64));
    emptyLayout->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    auto* emptyText = new QLabel(QStringLiteral("No hay logs disponibles"), m_emptyPage);
    emptyText->setObjectName(QStringLiteral("logViewerEmptyText"));
    emptyText->setFont(Theme::bodyFont(24));
    Theme::setTextColour(emptyText, Theme::hintText());
    emptyLayout->addWidget(emptyText, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    m_body->addWidget(m_emptyPage);

    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("logList"));
    m_list->setAccessibleName(QStringLiteral("Logs"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new LogEntryDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setSpacing(3);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Theme::styleScrollBar(m_list->verticalScrollBar(), 12);
    m_list->setContentsMargins(16, 8, 16, 8);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            _showLogDetails(m_model->entry(index.row()));
    });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
        if (index.isValid())
            _showLogDetails(m_model->entry(index.row()));
    });
    m_body->addWidget(m_list);
    layout->addWidget(m_body, 1);

    _loadLogs();
}

QWidget* LogViewerScreen::buildHeader() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("logViewerHeader"));
    Theme::fillBackground(bar, Theme::primary());
    auto* shadow = new QGraphicsDropShadowEffect(bar);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    shadow->setColor(Theme::shade(50));
    bar->setGraphicsEffect(shadow);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 16, 10);
    row->setSpacing(8);

    auto* back =
        headerIconButton(QStringLiteral("logViewerBack"), Icons::arrowBack(Theme::onPrimary()),
                         QStringLiteral("Volver"), bar);
    connect(back, &QPushButton::clicked, this, [this] { PageNavigator::pop(this); });
    row->addWidget(back);
    auto* title = new QLabel(QStringLiteral("Visor de Logs"), bar);
    title->setFont(Theme::titleFont(40));
    Theme::setTextColour(title, Theme::onPrimary());
    row->addWidget(title);
    row->addStretch();

    auto* tools = new QWidget(bar);
    tools->setObjectName(QStringLiteral("logViewerTools"));
    tools->setAttribute(Qt::WA_StyledBackground);
    Theme::stylePanel(tools, Theme::surface());
    auto* toolsRow = new QHBoxLayout(tools);
    toolsRow->setContentsMargins(10, 4, 6, 4);
    toolsRow->setSpacing(4);
    m_levels = new QComboBox(tools);
    m_levels->setObjectName(QStringLiteral("logLevelFilter"));
    m_levels->setAccessibleName(QStringLiteral("Nivel"));
    m_levels->setFont(Theme::bodyFont(16));
    m_levels->addItems(levelsOffered);
    m_levels->setMinimumWidth(130);
    connect(m_levels, &QComboBox::currentTextChanged, this, [this](const QString& level) {
        if (level.isEmpty())
            return;
        if (level == QStringLiteral("ALL"))
            m_levelFilter.reset();
        else
            m_levelFilter = level;
        _loadLogs();
    });
    toolsRow->addWidget(m_levels);
    auto* refresh =
        headerIconButton(QStringLiteral("logViewerRefresh"), Icons::refresh(Theme::primary()),
                         QStringLiteral("Refrescar"), tools);
    connect(refresh, &QPushButton::clicked, this, &LogViewerScreen::_loadLogs);
    toolsRow->addWidget(refresh);
    auto* clear =
        headerIconButton(QStringLiteral("logViewerClear"), Icons::deleteOutline(Theme::primary()),
                         QStringLiteral("Borrar todos los logs"), tools);
    connect(clear, &QPushButton::clicked, this, [this] { Async::fireAndForget(_clearAllLogs()); });
    toolsRow->addWidget(clear);
    row->addWidget(tools);
    return bar;
}

const std::vector<LogEntry>& LogViewerScreen::entries() const {
    return m_model->entries();
}

void LogViewerScreen::_loadLogs() {
    Async::fireAndForget(_readLogs());
}

// Read off the event loop; the list shows the answer to the latest request.
QCoro::Task<void> LogViewerScreen::_readLogs() {
    const quint64 request = ++m_requests;
    m_loading = true;
    showBody();
    const QPointer<LogViewerScreen> self(this);
    std::optional<QStringList> levels;
    if (m_levelFilter && *m_levelFilter != QStringLiteral("ALL"))
        levels = QStringList{*m_levelFilter};
    std::vector<LogEntry> entries;
    QString failure;
    try {
        // Made before it is awaited: GCC 12 may destroy an argument made
        // inside a co_await expression twice.
        auto read = LogService::readLogs(std::move(levels));
        entries = co_await std::move(read);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || request != m_requests)
        co_return;
    m_loading = false;
    if (failure.isEmpty())
        m_model->setEntries(std::move(entries));
    showBody();
    if (!failure.isEmpty())
        MessageBar::showMessage(this, QStringLiteral("Error al cargar logs: ") + failure,
                                Theme::error());
}

void LogViewerScreen::showBody() {
    if (m_loading)
        m_body->setCurrentWidget(m_loadingPage);
    else if (m_model->rowCount() == 0)
        m_body->setCurrentWidget(m_emptyPage);
    else
        m_body->setCurrentWidget(m_list);
}

void LogViewerScreen::_showLogDetails(const LogEntry& entry) {
    LogDetailsDialog::showEntry(this, entry);
}

QCoro::Task<void> LogViewerScreen::_clearAllLogs() {
    QPointer<LogViewerScreen> self(this);
    const std::optional<bool> answer = co_await ConfirmDialog::ask(
        this, QStringLiteral("Borrar Todos los Logs"),
        QStringLiteral("¿Está seguro que desea borrar todos los logs?\n\n"
                       "Esta acción no se puede deshacer."),
        QStringLiteral("Cancelar"), QStringLiteral("BORRAR"), Theme::error());
    if (!self || answer != true)
        co_return;
    QString failure;
    try {
        auto cleared = LogService::clearAllLogs();
        co_await std::move(cleared);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // If the screen is still shown.
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        MessageBar::showMessage(this, QStringLiteral("Error al borrar logs: ") + failure,
                                Theme::error());
        co_return;
    }
    MessageBar::showMessage(this, QStringLiteral("Logs borrados exitosamente"), Theme::success(),
                            4000);
    _loadLogs();
}

QString LogViewerScreen::_formatTimeOnly(const QDateTime& time) {
    return LogEntryListModel::timeOnly(time);
}

QString LogViewerScreen::_formatTimestamp(const QDateTime& time) {
    return LogDetailsDialog::_formatTimestamp(time);
}

QColor LogViewerScreen::_getLevelColor(const QString& level) {
    return LogEntryListModel::levelColour(level);
}
