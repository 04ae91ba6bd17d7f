#include "ui/screens/report_screen.h"

#include "core/bloc/print/print_bloc.h"
#include "core/bloc/tickets/tickets_bloc.h"
#include "core/controllers/screens_controller.h"
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/console.h"
#include "core/platform/service_registry.h"
#include "core/services/tickets_service.h"
#include "core/utils/responsive_helper.h"
#include "core/utils/settings_handler.h"
#include "ui/screens/widgets/cash_close_buttons.h"
#include "ui/screens/widgets/ticket_table.h"
#include "ui/theme/busy_indicator.h"
#include "ui/theme/fitted_picture.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/date_picker_dialog.h"
#include "ui/widgets/ticket_preview_dialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int logoSize = 200;
constexpr int fieldOutlineRgb = 0x455E91;

const QString fromRefusal =
    QStringLiteral("La fecha \"Desde\" no puede ser posterior a la fecha \"Hasta\"");
const QString toRefusal =
    QStringLiteral("La fecha \"Hasta\" no puede ser anterior a la fecha \"Desde\"");

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::bodyFont(30, QFont::Bold));
    return label;
}

// A read-only field showing a day; a click opens the picker.
QPushButton* dateField(const char* name, QWidget* parent) {
    auto* field = new QPushButton(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setFont(Theme::bodyFont(24));
    field->setCursor(Qt::PointingHandCursor);
    field->setAutoDefault(false);
    field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    field->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: white;"
                                        " border: 2px solid #%2; border-radius: 4px;"
                                        " padding: 6px 8px; text-align: center; }")
                             .arg(Theme::css(QColor(0x21, 0x21, 0x21)))
                             .arg(fieldOutlineRgb, 6, 16, QLatin1Char('0')));
    return field;
}

} // namespace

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
                       QString::fromUtf8(error.what()));
    }
    m_from = m_to = Clock::now().date();

    m_summary = _buildSummary();
    m_dateFilters = _buildDateFilters();
    m_queryButton = _buildQueryButton();
    m_ticketTable = _buildTicketTable();
    m_logoColumn = _buildLogoAndButtons();
    _showDates();
    _showTotals();
    _showLogo();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    connect(m_ticketsBloc.get(), &BlocBase::stateChanged, this, &ReportScreen::_onTicketsState);
    if (m_printBloc) {
        connect(m_printBloc, &BlocBase::stateChanged, this, &ReportScreen::_onPrintState);
        // A build still running shows as such; a finished one is not opened again.
        if (m_printBloc->stateAs<Printing>())
            m_printArea->setCurrentIndex(1);
    }
    _addShortcuts();
    _applyLayout();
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
        if (m_printArea->currentIndex() == 0 && m_printButton->isEnabled())
            _requestPrint();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // A message first, so one Esc too many never leaves the screen.
        if (!MessageBar::dismissShown(this) && m_screens)
            m_screens->changeScreen(ScreenTypes::home);
    });
}

QString ReportScreen::formatAmount(double amount) {
    // No "-0.00" for a zero that came out of a subtraction.
    if (amount == 0)
        amount = 0;
    return QStringLiteral("$") + QString::number(amount, 'f', 2);
}

QString ReportScreen::formatDate(const QDate& day) {
    return QLocale(QStringLiteral("es")).toString(day, QStringLiteral("d MMM, yyyy"));
}

std::pair<QDate, QDate> ReportScreen::pickerBounds(const QDate& today) {
    return {QDate(today.year() - 1, today.month(), 1), today};
}

QWidget* ReportScreen::_buildSummary() {
    auto* summary = new QWidget(this);
    summary->setObjectName(QStringLiteral("reportSummary"));
    auto* grid = new QGridLayout(summary);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(8);
    const QString labels[] = {QStringLiteral("Vendido:"),
                              QStringLiteral("Pagado:"),
                              QStringLiteral("Neto:"),
                              QStringLiteral("Premios Pagados:"),
                              QStringLiteral("Premios Pendientes:"),
                              QStringLiteral("En duda:")};
    const char* const names[] = {"totalSold",       "totalPaid",          "totalNet",
                                 "totalPrizesPaid", "totalPrizesPending", "totalInDoubt"};
    for (int row = 0; row < int(m_totalLabels.size()); ++row) {
        auto* label = boldLabel(labels[row], summary);
        auto* value = new QLabel(summary);
        value->setObjectName(QString::fromLatin1(names[row]));
        value->setFont(Theme::bodyFont(30));
        if (row >= 3) {
            const QColor colour = row == 3 ? Theme::success() : Theme::warning();
            Theme::setTextColour(label, colour);
            Theme::setTextColour(value, colour);
        }
        grid->addWidget(label, row, 0);
        grid->addWidget(value, row, 1);
        m_totalLabels[row] = value;
    }
    grid->setColumnStretch(2, 1);
    return summary;
}

QWidget* ReportScreen::_buildDateFilters() {
    auto* filters = new QWidget(this);
    filters->setObjectName(QStringLiteral("reportDateFilters"));
    // A grid, so both fields start at the same place.
    auto* grid = new QGridLayout(filters);
    m_dateGrid = grid;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(10);

    auto addRow = [&](int row, const QString& label, QPushButton* field, Field which) {
        grid->addWidget(boldLabel(label, filters), row, 0);
        grid->addWidget(field, row, 1);
        field->setAutoDefault(true);
        connect(field, &QPushButton::clicked, this, [this, which] { _pickDate(which); });
    };
    auto* from = dateField("fromDateField", filters);
    auto* to = dateField("toDateField", filters);
    m_fromField = from;
    m_toField = to;
    addRow(0, QStringLiteral("Desde: "), from, Field::From);
    addRow(1, QStringLiteral("Hasta: "), to, Field::To);
    // Column 2 takes what a fixed-width field leaves (the layout decides).
    grid->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    return filters;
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
         .startDate = QDateTime(m_from, QTime(0, 0)),
         .endDate = QDateTime(m_to, QTime(0, 0)),
         .onTotals =
             [this](double totalSold, double totalPaid, double paidPrizes, double pendingPrizes) {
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

QWidget* ReportScreen::_buildLogoAndButtons() {
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("reportLogoAndButtons"));
    column->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_logo = new FittedPicture(QPixmap(), QSize(logoSize, logoSize), column);
    m_logo->setObjectName(QStringLiteral("reportLogo"));
    m_logo->setFixedSize(logoSize, logoSize);
    layout->addWidget(m_logo, 0, Qt::AlignHCenter);

    m_buttonsGap = new QSpacerItem(0, 20, QSizePolicy::Minimum, QSizePolicy::Expanding);
    layout->addSpacerItem(m_buttonsGap);

    // The shift close, above the printed report.
    layout->addWidget(new CashCloseButtons(column));
    layout->addSpacing(15);

    m_printArea = new QStackedWidget(column);
    m_printArea->setObjectName(QStringLiteral("printArea"));
    // As tall as the button: the free space of the wide column goes above it.
    m_printArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* print = new QPushButton(QStringLiteral("Imprimir"), m_printArea);
    m_printButton = print;
    print->setObjectName(QStringLiteral("printButton"));
    print->setToolTip(QStringLiteral("Imprimir (Ctrl+P)"));
    // Offered once totals for the chosen dates are on screen.
    print->setEnabled(false);
    print->setAutoDefault(true);
    Theme::stylePrimaryButton(print, 25);
    connect(print, &QPushButton::clicked, this, &ReportScreen::_requestPrint);
    m_printArea->addWidget(print);

    auto* busy = new QWidget(m_printArea);
    busy->setObjectName(QStringLiteral("printBusy"));
    auto* busyLayout = new QVBoxLayout(busy);
    busyLayout->setContentsMargins(0, 10, 0, 10);
    auto* indicator = new BusyIndicator(36, Theme::primary(), busy);
    indicator->setAccessibleName(QStringLiteral("Generando reporte"));
    busyLayout->addWidget(indicator, 0, Qt::AlignCenter);
    m_printArea->addWidget(busy);
    layout->addWidget(m_printArea);
    layout->addSpacing(15);

    auto* back = new QPushButton(QStringLiteral("Atrás"), column);
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(QStringLiteral("Atrás (Esc)"));
    back->setAutoDefault(true);
    MessageBar::markNavigation(back);
    Theme::stylePrimaryButton(back, 25);
    back->setStyleSheet(back->styleSheet() +
                        QStringLiteral("QAbstractButton { padding: 10px 40px; }"));
    connect(back, &QPushButton::clicked, this, [this] {
        if (m_screens)
            m_screens->changeScreen(ScreenTypes::home);
    });
    layout->addWidget(back);
    return column;
}

void ReportScreen::_showLogo() {
    QPixmap logo;
    if (m_logoPath && QFileInfo(*m_logoPath).isFile())
        logo.load(*m_logoPath);
    if (logo.isNull())
        logo.load(Theme::logoPlaceholderPath());
    m_logo->setPixmap(logo);
}

void ReportScreen::_showDates() {
    const QString from = formatDate(m_from);
    const QString to = formatDate(m_to);
    m_fromField->setText(from);
    m_fromField->setAccessibleName(QStringLiteral("Desde: ") + from);
    m_toField->setText(to);
    m_toField->setAccessibleName(QStringLiteral("Hasta: ") + to);
}

void ReportScreen::handleTotals(double totalSold, double /*totalPaid*/, double paidPrizes,
                                double pendingPrizes) {
    m_totals = {totalSold,  paidPrizes,    totalSold - paidPrizes,
                paidPrizes, pendingPrizes, m_totals[5]};
    _showTotals();
}

void ReportScreen::_showTotals() {
    for (std::size_t i = 0; i < m_totals.size(); ++i)
        m_totalLabels[i]->setText(formatAmount(m_totals[i]));
}

void ReportScreen::_pickDate(Field field) {
    const auto [first, last] = pickerBounds(Clock::now().date());
    // Start on the current day, pulled back inside the range.
    QDate initial = field == Field::To ? std::max(m_to, m_from) : std::min(m_from, m_to);
    initial = std::clamp(initial, first, last);
    DatePickerDialog::ask(this, initial, first, last,
                          [screen = QPointer<ReportScreen>(this), field](QDate day) {
                              if (screen)
                                  screen->_onDatePicked(field, day);
                          });
}

void ReportScreen::_onDatePicked(Field field, QDate day) {
    if (field == Field::To && day < m_from) {
        MessageBar::showMessage(this, toRefusal, Theme::warning(), refusalDurationMs,
                                MessageBar::Style::Floating);
        return;
    }
    if (field == Field::From && day > m_to) {
        MessageBar::showMessage(this, fromRefusal, Theme::warning(), refusalDurationMs,
                                MessageBar::Style::Floating);
        return;
    }
    if ((field == Field::From ? m_from : m_to) == day)
        return;
    (field == Field::From ? m_from : m_to) = day;
    _showDates();
    // A payment in the table refreshes the range now chosen.
    m_ticketTable->setDateRange(QDateTime(m_from, QTime(0, 0)), QDateTime(m_to, QTime(0, 0)));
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
    m_printButton->setEnabled(false);
    _showTotals();
}

void ReportScreen::_runQuery() {
    if (m_queryBusy || m_to < m_from)
        return;
    m_ticketsBloc->add(GetTickets{.requestedAt = Clock::now(),
                                  .isReport = true,
                                  .startDate = QDateTime(m_from, QTime(0, 0)),
                                  .endDate = QDateTime(m_to, QTime(0, 0))});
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
    m_printButton->setEnabled(m_totalsRange.has_value());
    if (m_queryAgain) {
        m_queryAgain = false;
        // Not from inside the bloc's own notification.
        QTimer::singleShot(0, this, &ReportScreen::_runQuery);
    }
}

void ReportScreen::_onPrintState() {
    const PrintState& state = m_printBloc->state();
    m_printArea->setCurrentIndex(std::holds_alternative<Printing>(state) ? 1 : 0);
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

QCoro::Task<void> ReportScreen::_print() {
    // The days whose totals are on screen, whatever the fields show now.
    if (!m_printBloc || !m_totalsRange || m_printArea->currentIndex() != 0)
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
    m_printArea->setCurrentIndex(1);
    const QPointer<ReportScreen> self(this);
    const QPointer<PrintBloc> bloc(m_printBloc);
    std::vector<Ticket> tickets;
    QString failure;
    try {
        // Made before it is awaited: GCC 12 may destroy an argument made
        // inside a co_await expression twice.
        auto read = TicketsService::readTickets({start, end, std::nullopt});
        tickets = co_await std::move(read);
    } catch (const std::exception& error) {
        failure = QStringLiteral("Error al generar PDF: ") + QString::fromUtf8(error.what());
    }
    if (!self || !bloc)
        co_return;
    if (!failure.isEmpty()) {
        m_printArea->setCurrentIndex(0);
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

void ReportScreen::_applyLayout() {
    const bool narrow = ResponsiveHelper::isSmall(this);
    if (m_narrow == narrow)
        return;
    m_narrow = narrow;

    // The same widgets move into a fresh arrangement, so nothing they show is lost.
    QWidget* old = m_container;
    QWidget* container = nullptr;
    if (narrow) {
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
        column->addWidget(m_logoColumn, 0, Qt::AlignHCenter);
        scroll->setWidget(content);
        content->setAutoFillBackground(false);

        for (QAbstractButton* field : {m_fromField, m_toField}) {
            field->setMinimumWidth(0);
            field->setMaximumWidth(QWIDGETSIZE_MAX);
        }
        m_dateGrid->setColumnStretch(1, 1);
        m_dateGrid->setColumnStretch(2, 0);
        m_ticketTable->setFixedHeight(narrowTableHeight);
        m_buttonsGap->changeSize(0, 20, QSizePolicy::Minimum, QSizePolicy::Fixed);
        container = scroll;
    } else {
        container = new QWidget(this);
        container->setObjectName(QStringLiteral("reportWideRow"));
        auto* row = new QHBoxLayout(container);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* left = new QVBoxLayout();
        left->setSpacing(0);
        auto* top = new QHBoxLayout();
        top->setSpacing(0);
        top->addWidget(m_dateFilters, 1);
        top->addSpacing(20);
        top->addWidget(m_queryButton, 1);
        top->addSpacing(20);
        top->addWidget(m_summary, 1);
        left->addLayout(top);
        left->addSpacing(15);
        auto* tableRow = new QHBoxLayout();
        tableRow->setContentsMargins(0, 0, 30, 0);
        tableRow->addWidget(m_ticketTable);
        left->addLayout(tableRow, 1);
        row->addLayout(left, 1);
        row->addWidget(m_logoColumn);

        for (QAbstractButton* field : {m_fromField, m_toField})
            field->setFixedWidth(wideDateFieldWidth);
        m_dateGrid->setColumnStretch(1, 0);
        m_dateGrid->setColumnStretch(2, 1);
        m_ticketTable->setMinimumHeight(0);
        m_ticketTable->setMaximumHeight(QWIDGETSIZE_MAX);
        m_buttonsGap->changeSize(0, 20, QSizePolicy::Minimum, QSizePolicy::Expanding);
    }
    m_logoColumn->layout()->invalidate();
    layout()->addWidget(container);
    for (QWidget* element : {m_summary, m_dateFilters, static_cast<QWidget*>(m_queryButton),
                             static_cast<QWidget*>(m_ticketTable), m_logoColumn})
        element->show();
    m_container = container;
    delete old;
}
