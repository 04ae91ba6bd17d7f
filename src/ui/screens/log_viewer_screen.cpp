/*
 * Shows stored log records in a table backed by LogPageModel, with filters for text, machine, date
 * range and level. Every filter action funnels into _loadLogs, which starts the _search coroutine.
 * _search builds a LogQuery, turns the typed machine into search terms and hands the machines and
 * the query to the model, whose loadingChanged signal re-picks the body page. The body stack shows
 * the table when there are rows, a busy page while loading and an empty page otherwise. A search
 * counter drops results of superseded searches, and clearing all logs asks for confirmation first
 * and reloads afterwards.
 */
#include "ui/screens/log_viewer_screen.h"

#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/log_record.h"
#include "core/services/app_service.h"
#include "core/services/audit_trail.h"
#include "core/services/log_service.h"
#include "core/utils/date_utils.h"
#include "core/utils/log_search.h"
#include "core/utils/settings_handler.h"
#include "ui/screens/widgets/log_page_model.h"
#include "ui/theme/busy_indicator.h"
#include "ui/theme/confirm_dialog.h"
#include "ui/theme/icons.h"
#include "ui/theme/key_activation.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/page_navigator.h"
#include "ui/theme/theme.h"
#include "ui/widgets/log_details_dialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// This builds a flat 40 by 40 icon button that Tab can reach, whose tooltip also serves as its
// accessible name.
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
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Filter fields carry a clear button, so one click empties a filter; the next search then runs
// without it.
QLineEdit* filterField(const char* name, const QString& label, const QString& hint,
                       QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setAccessibleName(label);
    field->setPlaceholderText(hint);
    field->setClearButtonEnabled(true);
    field->setFont(Theme::bodyFont(15));
    return field;
}

// Dates show as day/month/year, and a calendar pops up for picking them.
QDateEdit* dateField(const char* name, const QString& label, QDate date, QWidget* parent) {
    auto* field = new QDateEdit(date, parent);
    field->setObjectName(QLatin1String(name));
    field->setAccessibleName(label);
    field->setCalendarPopup(true);
    field->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    field->setFont(Theme::bodyFont(15));
    return field;
}

// The caption names its field as its buddy, tying the visible label to the input.
QLabel* caption(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::bodyFont(14));
    label->setBuddy(buddy);
    Theme::setTextColour(label, Theme::captionText());
    return label;
}

} // namespace

LogViewerScreen::LogViewerScreen(QWidget* parent)
    : QWidget(parent)
    , m_model(new LogPageModel(this)) {
    setObjectName(QStringLiteral("logViewerScreen"));
    setAccessibleName(QStringLiteral("Visor de Logs"));
    Theme::fillBackground(this, Theme::surface());
    MessageBar::markHost(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(buildFilters());

    // The stack holds three pages: the busy indicator, the empty notice and, added by buildTable,
    // the table. showBody chooses between them.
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

    buildTable();
    layout->addWidget(m_body, 1);

    // Each change in the model's loading state re-picks the body page.
    connect(m_model, &LogPageModel::loadingChanged, this, &LogViewerScreen::showBody);
    connect(m_model, &LogPageModel::failed, this, [this](const QString& error) {
        MessageBar::showMessage(this, QStringLiteral("Error al cargar logs: ") + error,
                                Theme::error());
    });
    // The first load runs with the default filters: no text, no machine, the whole retention range
    // and every level.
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

    row->addWidget(PageNavigator::backButton(this, bar, "logViewerBack"));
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
    toolsRow->setContentsMargins(6, 4, 6, 4);
    toolsRow->setSpacing(4);
    auto* refresh =
        headerIconButton(QStringLiteral("logViewerRefresh"), Icons::refresh(Theme::primary()),
                         QStringLiteral("Refrescar"), tools);
    // Refresh repeats the search with whatever the filters currently hold.
    connect(refresh, &QPushButton::clicked, this, &LogViewerScreen::_loadLogs);
    toolsRow->addWidget(refresh);
    auto* clear =
        headerIconButton(QStringLiteral("logViewerClear"), Icons::deleteOutline(Theme::primary()),
                         QStringLiteral("Borrar todos los logs"), tools);
    // The clear action runs as a detached coroutine; the click handler returns before the
    // confirmation is answered.
    connect(clear, &QPushButton::clicked, this, [this] { Async::fireAndForget(_clearAllLogs()); });
    toolsRow->addWidget(clear);
    row->addWidget(tools);
    return bar;
}

QWidget* LogViewerScreen::buildFilters() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("logViewerFilters"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 6);
    row->setSpacing(8);
    m_text = filterField("logSearchText", QStringLiteral("Buscar texto"),
                         QStringLiteral("Texto a buscar"), bar);
    m_machine = filterField("logSearchMachine", QStringLiteral("Máquina"),
                            QStringLiteral("Número, nombre o IP"), bar);
    // The store keeps the last days: the range starts covering all of them.
    const QDate today = Clock::now().date();
    m_from = dateField("logSearchFrom", QStringLiteral("Desde"),
                       today.addDays(-LogService::retentionDays), bar);
    m_to = dateField("logSearchTo", QStringLiteral("Hasta"), today, bar);
    m_levels = new QComboBox(bar);
    m_levels->setObjectName(QStringLiteral("logLevelFilter"));
    m_levels->setAccessibleName(QStringLiteral("Nivel"));
    m_levels->setFont(Theme::bodyFont(15));
    m_levels->addItems(levelsOffered);
    // An empty text, as while the combo is being filled, is ignored. ALL lifts the level filter,
    // and any other entry restricts the search to that single level. A level change reloads at
    // once, while the text fields wait for Return or the search button.
    connect(m_levels, &QComboBox::currentTextChanged, this, [this](const QString& level) {
        if (level.isEmpty())
            return;
        if (level == QStringLiteral("ALL"))
            m_levelFilter.reset();
        else
            m_levelFilter = level;
        _loadLogs();
    });
    auto* search = new QPushButton(QStringLiteral("Buscar"), bar);
    search->setObjectName(QStringLiteral("logSearchButton"));
    search->setAutoDefault(false);
    Theme::stylePrimaryButton(search, 15);
    connect(search, &QPushButton::clicked, this, &LogViewerScreen::_loadLogs);
    connect(m_text, &QLineEdit::returnPressed, this, &LogViewerScreen::_loadLogs);
    connect(m_machine, &QLineEdit::returnPressed, this, &LogViewerScreen::_loadLogs);

    row->addWidget(caption(QStringLiteral("Texto"), m_text, bar));
    row->addWidget(m_text, 3);
    row->addWidget(caption(QStringLiteral("Máquina"), m_machine, bar));
    row->addWidget(m_machine, 2);
    row->addWidget(caption(QStringLiteral("Desde"), m_from, bar));
    row->addWidget(m_from);
    row->addWidget(caption(QStringLiteral("Hasta"), m_to, bar));
    row->addWidget(m_to);
    row->addWidget(caption(QStringLiteral("Nivel"), m_levels, bar));
    row->addWidget(m_levels);
    row->addWidget(search);
    return bar;
}

void LogViewerScreen::buildTable() {
    m_table = new QTableView(m_body);
    m_table->setObjectName(QStringLiteral("logList"));
    m_table->setAccessibleName(QStringLiteral("Logs"));
    m_table->setModel(m_model);
    m_table->setFont(Theme::bodyFont(14));
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    // Tab leaves the table instead of moving between cells; the arrow keys move between rows.
    m_table->setTabKeyNavigation(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // An always-visible vertical bar keeps the column widths from jumping when the row count
    // crosses one screen.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setFrameShape(QFrame::NoFrame);
    Theme::styleScrollBar(m_table->verticalScrollBar(), 12);
    // No row-number column: a screen reader reads one cell per value.
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(30);
    QHeaderView* header = m_table->horizontalHeader();
    header->setFont(Theme::bodyFont(14, QFont::Bold));
    // The time, level and logger columns have fixed widths, and the message column takes what is
    // left.
    header->setSectionResizeMode(LogPageModel::TimeColumn, QHeaderView::Fixed);
    header->resizeSection(LogPageModel::TimeColumn, 160);
    header->setSectionResizeMode(LogPageModel::LevelColumn, QHeaderView::Fixed);
    header->resizeSection(LogPageModel::LevelColumn, 90);
    header->setSectionResizeMode(LogPageModel::LoggerColumn, QHeaderView::Fixed);
    header->resizeSection(LogPageModel::LoggerColumn, 190);
    header->setSectionResizeMode(LogPageModel::MessageColumn, QHeaderView::Stretch);
    // A click and keyboard activation lead to the same details dialog, for the row that was
    // chosen.
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            _showLogDetails(index.row());
    });
    new KeyActivation(m_table, [this](const QModelIndex& index) {
        if (index.isValid())
            _showLogDetails(index.row());
    });
    m_body->addWidget(m_table);
}

const std::vector<LogEntry>& LogViewerScreen::entries() const {
    return m_model->entries();
}

// Loading also covers the machine lookup, which runs before the model has started anything.
bool LogViewerScreen::isLoading() const {
    return m_lookingUp || m_model->isLoading();
}

const LogQuery& LogViewerScreen::query() const {
    return m_model->query();
}

void LogViewerScreen::_loadLogs() {
    Async::fireAndForget(_search());
}

// The machine typed is looked up among the configured machines and the
// boards' keep-alives (read off the event loop) before the records are.
QCoro::Task<void> LogViewerScreen::_search() {
    // Each search takes the next number. If search 3 is waiting on keep-alives when the user
    // searches again, the counter becomes 4, and search 3 is dropped when it resumes.
    const quint64 search = ++m_searches;
    const QPointer<LogViewerScreen> self(this);
    LogQuery query;
    query.text = m_text->text().trimmed();
    // The range runs from midnight of the start date to the end of the end date, so both days are
    // included whole.
    query.from = QDateTime(m_from->date(), QTime(0, 0));
    query.to = DateUtils::getEndOfDay(QDateTime(m_to->date(), QTime(0, 0)));
    if (m_levelFilter)
        query.levels = QStringList{*m_levelFilter};
    std::vector<Machine> machines;
    try {
        // Machines are re-read on every search, so settings changed since the last search apply.
        machines = SettingsHandler::getMachines();
    } catch (const std::exception&) {
        // Unreadable settings: addresses and board ids are searched as typed.
    }
    const QString machine = m_machine->text().trimmed();
    // With an empty machine field there is no await: the whole search finishes in this call, and
    // m_lookingUp stays false.
    m_lookingUp = !machine.isEmpty();
    if (!machine.isEmpty()) {
        std::vector<KeepAliveRow> keepAlives;
        try {
            // A failed read leaves no keep-alives, and the terms come from the settings and the
            // typed text alone.
            auto read = AppService::getSystemInfoAsync();
            keepAlives = (co_await std::move(read)).keepAlives;
        } catch (...) {
        }
        // A destroyed screen or a newer search abandons this one before any member is touched.
        if (!self || search != m_searches)
            co_return;
        m_lookingUp = false;
        query.machineTerms = LogSearch::machineTerms(machine, machines, keepAlives);
    }
    m_model->setMachines(std::move(machines));
    m_model->setQuery(std::move(query));
    // The page is picked at once. With no rows yet and the model loading, the busy page shows.
    showBody();
}

// The table shows whenever rows exist, even while more are loading.
void LogViewerScreen::showBody() {
    if (m_model->rowCount() > 0)
        m_body->setCurrentWidget(m_table);
    else
        m_body->setCurrentWidget(m_model->isLoading() ? m_loadingPage : m_emptyPage);
}

void LogViewerScreen::_showLogDetails(int row) {
    // Rows outside the model are ignored, so a stale index opens nothing.
    if (row < 0 || row >= m_model->rowCount())
        return;
    LogDetailsDialog::showEntry(this, m_model->entry(row), m_model->shownMessage(row));
}

QCoro::Task<void> LogViewerScreen::_clearAllLogs() {
    QPointer<LogViewerScreen> self(this);
    const std::optional<bool> answer = co_await ConfirmDialog::ask(
        this, QStringLiteral("Borrar Todos los Logs"),
        QStringLiteral("¿Está seguro que desea borrar todos los logs?\n\n"
                       "Esta acción no se puede deshacer."),
        QStringLiteral("Cancelar"), QStringLiteral("BORRAR"), Theme::error());
    // A dismissed dialog yields no answer and Cancel yields false; both leave the logs untouched.
    if (!self || answer != true)
        co_return;
    QString failure;
    try {
        auto cleared = LogService::clearAllLogs();
        co_await std::move(cleared);
    } catch (const std::exception& error) {
        // A refused clear is written to the audit trail even if the screen has gone. Its text is
        // kept for a message shown only while the screen still exists.
        AuditTrail::refused(QStringLiteral("Borrado de todos los logs"),
                            QString::fromUtf8(error.what()));
        failure = ErrorInfo::screenTextOf(error);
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
    // After a successful clear the table reloads with the current filters and should come back
    // empty.
    _loadLogs();
}

// Formatting is the model's, so the screen and the table show times alike.
QString LogViewerScreen::_formatTimestamp(const QDateTime& time) {
    return LogPageModel::dateTime(time);
}

// The level colour also comes from the model, matching what the table paints.
QColor LogViewerScreen::_getLevelColor(const QString& level) {
    return LogPageModel::levelColour(level);
}
