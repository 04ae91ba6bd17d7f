#include "ui/screens/report_screen.h"

#include "core/bloc/tickets/tickets_bloc.h"
#include "core/controllers/screens_controller.h"
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/console.h"
#include "core/platform/freed_off_thread.h"
#include "core/platform/log_record.h"
#include "core/platform/service_registry.h"
#include "core/services/csv_tables.h"
#include "core/services/tickets_service.h"
#include "core/utils/settings_handler.h"
#include "report/bloc/print/print_bloc.h"
#include "ui/screens/report/report_date_filters.h"
#include "ui/screens/report/report_sidebar.h"
#include "ui/screens/report/report_summary.h"
#include "ui/screens/widgets/ticket_table.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/csv_exporter.h"
#include "ui/widgets/ticket_preview_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

ReportScreen::ReportScreen(QWidget* parent)
    : QWidget(parent)
    , m_ticketsBloc(ServiceRegistry::make<TicketsBloc>())
    , m_printBloc(ServiceRegistry::find<PrintBloc>())
    , m_screens(ServiceRegistry::find<ScreensController>()) {
    setObjectName(QStringLiteral("reportScreen"));
    setAccessibleName(QStringLiteral("Reporte de Ventas"));

    try {
        m_logoPath = SettingsHandler::getLogoPath();
    } catch (const std::exception& error) {
        Console::print(QStringLiteral("Error al cargar el logo: ") +
                       ErrorInfo::screenTextOf(error));
    }

    m_summary = new ReportSummary(this);
    m_dateFilters = new ReportDateFilters(Clock::now().date(), this, this);
    connect(m_dateFilters, &ReportDateFilters::rangeChanged, this, &ReportScreen::_onRangeChanged);
    m_queryButton = _buildQueryButton();
    m_ticketTable = _buildTicketTable();
    m_sidebar = _buildSidebar();
    _showTotals();
    m_sidebar->showLogo(m_logoPath);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout follows the room it is given, never the other way round:
    // the wide layout's least size must not hold the window wide.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(1, 1);

    connect(m_ticketsBloc.get(), &BlocBase::stateChanged, this, &ReportScreen::_onTicketsState);
    if (m_printBloc) {
        connect(m_printBloc, &BlocBase::stateChanged, this, &ReportScreen::_onPrintState);
        // A build still running shows as such; a finished one is not opened again.
        if (m_printBloc->stateAs<Printing>())
            m_sidebar->setPrinting(true);
    }
    _addShortcuts();
    _applyLayout();
}

QDate ReportScreen::fromDate() const {
    return m_dateFilters->from();
}

QDate ReportScreen::toDate() const {
    return m_dateFilters->to();
}

void ReportScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Ready for the keyboard: the query, with the dates just before it.
    if (!isAncestorOf(QApplication::focusWidget()) && m_queryButton)
        m_queryButton->setFocus(Qt::OtherFocusReason);
}

void ReportScreen::_addShortcuts() {
    auto* print = new QShortcut(QKeySequence::Print, this);
    print->setContext(Qt::WidgetWithChildrenShortcut);
    connect(print, &QShortcut::activated, this, [this] {
        // As the button: not while a ticket is being built or without totals.
        if (!m_sidebar->isPrinting() && m_sidebar->printButton()->isEnabled())
            _requestPrint();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // A message first, so one Esc too many never leaves the screen.
        if (!MessageBar::dismissShown(this))
            _goHome();
    });
}

void ReportScreen::_goHome() {
    if (m_screens)
        m_screens->changeScreen(ScreenTypes::home);
}

QString ReportScreen::formatDate(const QDate& day) {
    return QLocale(QStringLiteral("es")).toString(day, QStringLiteral("d MMM, yyyy"));
}

std::pair<QDate, QDate> ReportScreen::pickerBounds(const QDate& today) {
    return {QDate(today.year() - 1, today.month(), 1), today};
}

QLabel* ReportScreen::boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::bodyFont(30, QFont::Bold));
    return label;
}

QAbstractButton* ReportScreen::_buildQueryButton() {
    auto* button = new QPushButton(QStringLiteral("Realizar Consulta"), this);
    button->setObjectName(QStringLiteral("queryButton"));
    button->setAutoDefault(false);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Theme::stylePrimaryButton(button, 25);
    button->setAutoDefault(true);
    connect(button, &QPushButton::clicked, this, &ReportScreen::_runQuery);
    return button;
}

TicketTable* ReportScreen::_buildTicketTable() {
    auto* table = new TicketTable(
        {.isReport = true,
         .startDate = QDateTime(fromDate(), QTime(0, 0)),
         .endDate = QDateTime(toDate(), QTime(0, 0)),
         .onTotals =
             [this](Money totalSold, Money totalPaid, Money paidPrizes, Money pendingPrizes) {
                 handleTotals(totalSold, totalPaid, paidPrizes, pendingPrizes);
             },
         .ticketsBloc = m_ticketsBloc},
        this);
    // Credits in doubt are counted apart, neither sold nor failed.
    connect(table, &TicketTable::totalsChanged, this, [this](const TicketTotals& totals) {
        m_totals[5] = totals.inDoubt;
        _showTotals();
    });
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return table;
}

ReportSidebar* ReportScreen::_buildSidebar() {
    auto* sidebar = new ReportSidebar(this);
    connect(sidebar, &ReportSidebar::printRequested, this, &ReportScreen::_requestPrint);
    connect(sidebar, &ReportSidebar::exportRequested, this, &ReportScreen::_requestExport);
    connect(sidebar, &ReportSidebar::backRequested, this, &ReportScreen::_goHome);
    return sidebar;
}

void ReportScreen::handleTotals(Money totalSold, Money /*totalPaid*/, Money paidPrizes,
                                Money pendingPrizes) {
    m_totals = {totalSold,  paidPrizes,    totalSold - paidPrizes,
                paidPrizes, pendingPrizes, m_totals[5]};
    _showTotals();
}

void ReportScreen::_showTotals() {
    m_summary->showTotals(m_totals);
    // Larger amounts may need more room than the wide row has.
    if (m_narrow)
        _applyLayout();
}

void ReportScreen::_onRangeChanged() {
    // A payment in the table refreshes the range now chosen.
    m_ticketTable->setDateRange(QDateTime(fromDate(), QTime(0, 0)),
                                QDateTime(toDate(), QTime(0, 0)));
    // Totals of other days next to these dates would be misread, and
    // printed: they go, and the new range is asked for at once.
    _clearTotals();
    if (m_queryBusy)
        m_queryAgain = true;
    else
        _runQuery();
}

void ReportScreen::_clearTotals() {
    m_totals = {};
    m_totalsRange.reset();
    m_sidebar->setRangeReady(false);
    _showTotals();
}

void ReportScreen::_runQuery() {
    if (m_queryBusy || toDate() < fromDate())
        return;
    m_ticketsBloc->add(GetTickets{.requestedAt = Clock::now(),
                                  .isReport = true,
                                  .startDate = QDateTime(fromDate(), QTime(0, 0)),
                                  .endDate = QDateTime(toDate(), QTime(0, 0))});
}

void ReportScreen::_onTicketsState() {
    const TicketsState& state = m_ticketsBloc->state();
    if (std::holds_alternative<GettingTickets>(state)) {
        m_queryBusy = true;
        return;
    }
    // A failed load ends the busy period too, or the query could never be
    // run again on this screen.
    if (!std::holds_alternative<GotTickets>(state) && !std::holds_alternative<TicketsError>(state))
        return;
    // The newest rows are on screen; the totals that print are still coming.
    const auto* got = std::get_if<GotTickets>(&state);
    if (got && !got->hasTotals())
        return;
    m_queryBusy = false;
    // The table has just shown this list's totals: they cover its range.
    if (got && got->startDate() && got->endDate())
        m_totalsRange = std::pair(got->startDate()->date(), got->endDate()->date());
    else if (got)
        m_totalsRange.reset();
    m_sidebar->setRangeReady(m_totalsRange.has_value());
    if (m_queryAgain) {
        m_queryAgain = false;
        // Not from inside the bloc's own notification.
        QTimer::singleShot(0, this, &ReportScreen::_runQuery);
    }
}

void ReportScreen::_onPrintState() {
    const PrintState& state = m_printBloc->state();
    m_sidebar->setPrinting(std::holds_alternative<Printing>(state));
    if (!isVisible())
        return;
    if (const auto* ready = std::get_if<PrintReady>(&state)) {
        TicketPreviewDialog::showPreview(this, ready->pdfBytes, ready->fileName);
    } else if (const auto* failed = std::get_if<PrintError>(&state)) {
        MessageBar::showMessage(this, failed->message, Theme::error(), printErrorDurationMs,
                                MessageBar::Style::Floating);
    }
}

void ReportScreen::_requestPrint() {
    Async::fireAndForget(_print());
}

namespace {

// The tickets of the days, read off the event loop, as rows of the file.
QCoro::Task<CsvExporter::Rows> reportRows(QDate from, QDate to) {
    auto read = TicketsService::readTickets(
        {QDateTime(from, QTime(0, 0)), QDateTime(to, QTime(0, 0)), std::nullopt});
    // A year of tickets is freed off the event loop by whoever lets go last.
    const auto tickets = FreedOffThread::share(co_await std::move(read), GotTickets::largeList);
    co_return CsvExporter::Rows{CsvTables::ticketHeader(), tickets->size(),
                                [tickets](std::size_t row) {
                                    return CsvTables::ticketRow((*tickets)[row]);
                                }};
}

} // namespace

void ReportScreen::_requestExport() {
    // The days whose totals are on screen, as "Imprimir" prints them.
    if (!m_totalsRange)
        return;
    const QDate from = m_totalsRange->first;
    const QDate to = m_totalsRange->second;
    const QString fileName = QStringLiteral("Reporte_%1_%2.csv")
                                 .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate));
    Async::fireAndForget(
        CsvExporter::run(this, fileName, [from, to] { return reportRows(from, to); }));
}

QCoro::Task<void> ReportScreen::_print() {
    // The days whose totals are on screen, whatever the fields show now.
    if (!m_printBloc || !m_totalsRange || m_sidebar->isPrinting())
        co_return;
    QString bankName;
    QString branchName;
    int machineCount = 0;
    try {
        bankName = SettingsHandler::getBankName().value_or(QStringLiteral("Nombre de Banca"));
        branchName = SettingsHandler::getBranchName().value_or(QStringLiteral("Sucursal"));
        machineCount = static_cast<int>(SettingsHandler::getMachines().size());
    } catch (...) {
        // Nothing on the screen: the request just did not happen.
        Async::reportUnhandled(std::current_exception());
        co_return;
    }
    const QDateTime start(m_totalsRange->first, QTime(0, 0));
    const QDateTime end(m_totalsRange->second, QTime(0, 0));
    // Busy from the read on: a year of tickets takes a moment.
    m_sidebar->setPrinting(true);
    const QPointer<ReportScreen> self(this);
    const QPointer<PrintBloc> bloc(m_printBloc);
    std::vector<Ticket> tickets;
    QString failure;
    try {
        // Named before the co_await: g++ 12 may destroy a braced argument
        // inside a co_await expression twice.
        auto read = TicketsService::readTickets({start, end, std::nullopt});
        tickets = co_await std::move(read);
    } catch (const std::exception& error) {
        failure = QStringLiteral("Error al generar PDF: ") + ErrorInfo::screenTextOf(error);
    }
    if (!self || !bloc)
        co_return;
    if (!failure.isEmpty()) {
        m_sidebar->setPrinting(false);
        if (isVisible())
            MessageBar::showMessage(this, failure, Theme::error(), printErrorDurationMs,
                                    MessageBar::Style::Floating);
        co_return;
    }
    bloc->add(Print{std::move(tickets), start, end, bankName, branchName, machineCount});
}

void ReportScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _applyLayout();
}

// Every part at least at its own least size: the three cells of the top
// row side by side, a table below them, the sidebar whole beside them.
bool ReportScreen::_wideFits() const {
    const int gaps = 2 * 20;
    const int topRow = m_dateFilters->wideWidth() + m_queryButton->minimumSizeHint().width() +
                       m_summary->minimumSizeHint().width() + gaps;
    const int left = std::max(topRow, wideTableMinimum.width()) + wideRightGap;
    const int topHeight =
        std::max({m_dateFilters->sizeHint().height(), m_queryButton->sizeHint().height(),
                  m_summary->minimumSizeHint().height()});
    const int high =
        std::max(topHeight + 15 + wideTableMinimum.height(), m_sidebar->minimumSizeHint().height());
    return width() >= left + m_sidebar->sizeHint().width() && height() >= high;
}

void ReportScreen::_applyLayout() {
    const bool narrow = !_wideFits();
    if (m_narrow == narrow)
        return;
    m_narrow = narrow;

    // The same widgets move into a fresh arrangement, so nothing they show is lost.
    QWidget* old = m_container;
    QWidget* container = narrow ? _buildNarrowLayout() : _buildWideLayout();
    m_sidebar->layout()->invalidate();
    layout()->addWidget(container);
    for (QWidget* element :
         {static_cast<QWidget*>(m_summary), static_cast<QWidget*>(m_dateFilters),
          static_cast<QWidget*>(m_queryButton), static_cast<QWidget*>(m_ticketTable),
          static_cast<QWidget*>(m_sidebar)})
        element->show();
    m_container = container;
    delete old;
    // Placed now: the switch may come with the first showing, and a press
    // right after must find every control where it is drawn.
    layout()->activate();
}

QWidget* ReportScreen::_buildNarrowLayout() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("reportNarrowScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    Theme::styleScrollBar(scroll->verticalScrollBar(), 12);
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("reportNarrowColumn"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(m_summary);
    column->addSpacing(20);
    column->addWidget(m_dateFilters);
    column->addSpacing(16);
    column->addWidget(m_queryButton);
    column->addSpacing(20);
    column->addWidget(m_ticketTable);
    column->addSpacing(20);
    column->addWidget(m_sidebar, 0, Qt::AlignHCenter);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);

    m_dateFilters->setNarrow(true);
    m_ticketTable->setFixedHeight(narrowTableHeight);
    m_sidebar->setNarrow(true);
    return scroll;
}

QWidget* ReportScreen::_buildWideLayout() {
    auto* container = new QWidget(this);
    container->setObjectName(QStringLiteral("reportWideRow"));
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* left = new QVBoxLayout();
    left->setSpacing(0);
    auto* top = new QHBoxLayout();
    top->setSpacing(0);
    // Clear of the logo as the table is, also when the row is at its tightest.
    top->setContentsMargins(0, 0, wideRightGap, 0);
    top->addWidget(m_dateFilters, 1);
    top->addSpacing(20);
    top->addWidget(m_queryButton, 1);
    top->addSpacing(20);
    top->addWidget(m_summary, 1);
    left->addLayout(top);
    left->addSpacing(15);
    auto* tableRow = new QHBoxLayout();
    tableRow->setContentsMargins(0, 0, wideRightGap, 0);
    tableRow->addWidget(m_ticketTable);
    left->addLayout(tableRow, 1);
    row->addLayout(left, 1);
    row->addWidget(m_sidebar);

    m_dateFilters->setNarrow(false);
    m_ticketTable->setMinimumHeight(0);
    m_ticketTable->setMaximumHeight(QWIDGETSIZE_MAX);
    m_sidebar->setNarrow(false);
    return container;
}
