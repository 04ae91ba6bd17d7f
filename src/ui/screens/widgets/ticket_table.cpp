/*
 * Shows the ticket lists a TicketsBloc delivers in a QTableView over TicketTableModel, drawn by
 * TicketCellDelegate. A load starts on the first show, on setMachineId or on reload. Each bloc
 * state goes through _onTicketsState, which reports totals and errors, and then _showBody, which
 * hands the list to the model and chooses rows, a notice or a spinner. Column widths are shared by
 * weight, with amount columns held at the width the delegate measures. A small pool of pay buttons
 * is laid over the visible unpaid prizes after each scroll, resize or reset. The keyboard row is
 * remembered as a Place (credit flag and id), so it is found again after a reload or when focus
 * returns; confirming a payment sends MarkPrizeAsPaid.
 */
#include "ui/screens/widgets/ticket_table.h"

#include "core/bloc/tickets/tickets_bloc.h"
#include "core/models/credit.h"
#include "core/models/credit_option.h"
#include "core/models/money.h"
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/service_registry.h"
#include "ui/screens/widgets/ticket_cell_delegate.h"
#include "ui/screens/widgets/ticket_table_model.h"
#include "ui/theme/busy_indicator.h"
#include "ui/theme/dialog_buttons.h"
#include "ui/theme/icons.h"
#include "ui/theme/key_activation.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"

#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <numeric>

namespace {

// Also used as the scroll bar's single step, so one step moves exactly one row.
constexpr int rowHeight = 48;
constexpr int headerHeight = 52;
constexpr int scrollBarThickness = 12;
// Passed through Async::scaled before it is used as the delay.
constexpr std::chrono::milliseconds creditAckGrace{500};

// Shares a width among columns by their weights, but a column never gets
// less than its least width (an amount shown whole): the others share what
// is left. The last column takes what rounding leaves.
std::vector<int> shareWidths(int width, const std::vector<int>& weights,
                             const std::vector<int>& least) {
    // weights and least must be the same length; _fitColumns pads least to match.
    const std::size_t count = weights.size();
    std::vector<bool> pinned(count, false);
    int left = width;
    int total = std::accumulate(weights.begin(), weights.end(), 0);
    // Pinning one column leaves less for the rest: again until none is short.
    for (bool pinnedOne = true; pinnedOne && total > 0;) {
        pinnedOne = false;
        for (std::size_t at = 0; at < count && !pinnedOne; ++at) {
            // A column is short when its share of what is left falls below its least width.
            // Example: width 600, weights {1,1,1,1}, least {0,0,200,0}: column 2's share is 150,
            // so it is pinned; left becomes 400 and total 3.
            if (pinned[at] || least[at] <= 0 || left * weights[at] / total >= least[at])
                continue;
            pinned[at] = pinnedOne = true;
            left -= least[at];
            total -= weights[at];
        }
    }
    std::vector<int> widths(count, 0);
    int used = 0;
    for (std::size_t at = 0; at < count; ++at) {
        // A pinned column keeps its least width even if the sum exceeds the total width; a later
        // last column then gets zero.
        if (pinned[at])
            widths[at] = least[at];
        else if (at + 1 == count)
            widths[at] = qMax(0, width - used);
        else
            widths[at] = qMax(0, left) * weights[at] / qMax(1, total);
        used += widths[at];
    }
    return widths;
}

// The payment confirmation; deletes itself when closed.
QDialog* payConfirmation(QWidget* parent, Money amount, std::function<void()> confirmed) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("markAsPaidDialog"));
    dialog->setWindowTitle(QStringLiteral("Confirmar Pago"));
    dialog->setAccessibleName(QStringLiteral("Confirmar Pago"));
    // The dialog deletes itself when closed, and m_payDialog (a QPointer) then reads null.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    Theme::fillBackground(dialog, Theme::surface());

    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Confirmar Pago"), dialog);
    title->setObjectName(QStringLiteral("markAsPaidTitle"));
    title->setFont(Theme::bodyFont(20, QFont::Bold));
    column->addWidget(title);
    auto* text =
        new QLabel(QStringLiteral("¿Desea colocar como pagada esta transacción de premio por ") +
                       amount.text() + QLatin1Char('?'),
                   dialog);
    text->setObjectName(QStringLiteral("markAsPaidText"));
    text->setFont(Theme::bodyFont(16));
    text->setWordWrap(true);
    column->addWidget(text);

    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    cancel->setObjectName(QStringLiteral("cancelPayButton"));
    Theme::styleTextButton(cancel, 16);
    auto* confirm = new QPushButton(QStringLiteral("Confirmar"), dialog);
    confirm->setObjectName(QStringLiteral("confirmPayButton"));
    Theme::stylePrimaryButton(confirm, 16);
    QFont bold = confirm->font();
    bold.setBold(true);
    confirm->setFont(bold);
    DialogButtons::addRow(
        column, dialog,
        {{cancel, QDialogButtonBox::RejectRole}, {confirm, QDialogButtonBox::AcceptRole}});
    // Enter pays at once only amounts a credit button could have sold.
    const bool large = amount > largestCreditButton();
    (large ? cancel : confirm)->setDefault(true);
    (large ? static_cast<QWidget*>(cancel) : confirm)->setFocus();

    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog,
                     [dialog, confirmed = std::move(confirmed)] {
                         // The dialog closes first, then the callback runs: the row is focused and
                         // the payment is sent with the dialog already gone.
                         dialog->accept();
                         confirmed();
                     });
    dialog->setMinimumWidth(420);
    return dialog;
}

} // namespace

// The bloc comes from the options when given, otherwise from the service registry.
TicketTable::TicketTable(Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_ticketsBloc(m_options.ticketsBloc ? m_options.ticketsBloc
                                          : ServiceRegistry::make<TicketsBloc>())
    , m_model(new TicketTableModel(m_options.isReport, this))
    , m_delegate(new TicketCellDelegate(this))
    , m_view(new QTableView(this)) {
    setObjectName(QStringLiteral("ticketTable"));
    setAccessibleName(QStringLiteral("Transacciones"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    m_view->setObjectName(QStringLiteral("ticketTableView"));
    m_view->setAccessibleName(QStringLiteral("Transacciones"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // One wheel notch moves the system's number of lines, a row each,
    // however long the list.
    m_view->verticalScrollBar()->setSingleStep(rowHeight);
    // Tab leaves the table; the arrows move between rows, and Enter or Space
    // on an unpaid prize's row pays, as its "Pagar" does.
    m_view->setTabKeyNavigation(false);
    // The filter sees the view's FocusIn and FocusOut events to put back and put away the keyboard
    // row.
    m_view->installEventFilter(this);
    // The callback gets the current index; credit rows and paid prizes do nothing. An unknown
    // isPaid counts as unpaid.
    new KeyActivation(m_view, [this](const QModelIndex& current) {
        if (!current.isValid())
            return;
        const Ticket& ticket = m_model->ticketAt(current.row());
        if (!ticket.isCredit && !ticket.isPaid.value_or(false))
            _showMarkAsPaidDialog(ticket);
    });
    // No horizontal scrolling, because _fitColumns shares exactly the viewport's width among the
    // columns.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Theme::styleScrollBar(m_view->verticalScrollBar(), scrollBarThickness);
    QPalette palette = m_view->palette();
    palette.setColor(QPalette::Base, Theme::surface());
    m_view->setPalette(palette);

    // Fixed heights: a year of rows is laid out without measuring any of them.
    QHeaderView* rows = m_view->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(rowHeight);
    rows->setDefaultSectionSize(rowHeight);

    QHeaderView* header = m_view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setFixedHeight(headerHeight);
    header->setFont(Theme::bodyFont(20, QFont::Bold));
    Theme::styleTableHeader(header);

    // The notice or busy indicator in place of the rows.
    m_overlay = new QWidget(m_view->viewport());
    m_overlay->setObjectName(QStringLiteral("ticketTableOverlay"));
    auto* overlayLayout = new QVBoxLayout(m_overlay);
    m_notice = new QLabel(m_overlay);
    m_notice->setObjectName(QStringLiteral("ticketTableNotice"));
    m_notice->setFont(Theme::bodyFont(24));
    m_notice->setAlignment(Qt::AlignCenter);
    Theme::setTextColour(m_notice, Theme::hintText());
    overlayLayout->addWidget(m_notice, 0, Qt::AlignCenter);
    m_busy = new BusyIndicator(40, Theme::primary(), m_overlay);
    m_busy->setAccessibleName(QStringLiteral("Cargando"));
    overlayLayout->addWidget(m_busy, 0, Qt::AlignCenter);

    // Viewport resizes refit the columns and move the pay buttons.
    m_view->viewport()->installEventFilter(this);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TicketTable::_placePayButtons);
    connect(header, &QHeaderView::sectionResized, this, &TicketTable::_placePayButtons);
    // Slots run in connection order, so on a reset the columns are measured and fitted before
    // _placePayButtons places the buttons.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TicketTable::_measureAmounts);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &TicketTable::_measureAmounts);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TicketTable::_placePayButtons);

    connect(m_ticketsBloc.get(), &BlocBase::stateChanged, this, &TicketTable::_onTicketsState);
    // Shows the no-machine notice or the spinner before any request is sent.
    _showBody();
}

TicketTable::~TicketTable() {
    // Closing deletes the dialog, so its callback cannot run after the table is gone.
    if (m_payDialog)
        m_payDialog->close();
}

TicketTotals TicketTable::computeTotals(const std::vector<Ticket>& tickets) {
    return TicketTotals::of(tickets);
}

void TicketTable::setDateRange(QDateTime startDate, QDateTime endDate) {
    // Only stored; the next _loadTickets uses it.
    m_options.startDate = std::move(startDate);
    m_options.endDate = std::move(endDate);
}

void TicketTable::setMachineId(std::optional<QString> machineId) {
    // A missing id and an empty one compare equal, so switching between them does nothing.
    if (machineId.value_or(QString()) == m_options.machineId.value_or(QString()))
        return;
    m_options.machineId = std::move(machineId);
    // The body changes at once, for example to the no-machine notice; the load waits for the first
    // show, which showEvent performs.
    _showBody();
    if (m_shownOnce)
        _loadTickets();
}

void TicketTable::reload() {
    _loadTickets();
}

bool TicketTable::_hasMachine() const {
    return m_options.machineId && !m_options.machineId->isEmpty();
}

void TicketTable::_loadTickets() {
    // Once true, it stays true; it stays false in the one-machine mode while no machine is set, so
    // any state of a shared bloc is ignored until then.
    m_asked = m_asked || m_options.isReport || _hasMachine();
    // The report asks with its date range and no machine; the one-machine mode asks with its
    // machine and no range. A table without a machine sends nothing.
    if (m_options.isReport)
        m_ticketsBloc->add(
            GetTickets{Clock::now(), true, m_options.startDate, m_options.endDate, std::nullopt});
    else if (_hasMachine())
        m_ticketsBloc->add(
            GetTickets{Clock::now(), false, std::nullopt, std::nullopt, m_options.machineId});
}

void TicketTable::_onTicketsState() {
    // Until this table has asked, a GotTickets state in the bloc is not treated as this table's.
    const auto* got = m_asked ? m_ticketsBloc->stateAs<GotTickets>() : nullptr;
    if (got && got->hasTotals()) {
        // Not value_or: that would add up a year of rows it does not need.
        const TicketTotals totals = got->totals() ? *got->totals() : computeTotals(got->tickets());
        if (m_options.onTotals)
            m_options.onTotals(totals.totalSold, totals.totalPaid, totals.paidPrizes,
                               totals.pendingPrizes);
        emit totalsChanged(totals);
    }
    // A payment refused or failed while rows are shown: they stay, and the
    // reason shows as the screen's message.
    if (const auto* failed = m_asked ? m_ticketsBloc->stateAs<TicketsError>() : nullptr;
        failed && m_model->rowCount() > 0)
        MessageBar::showMessage(this, failed->message, Theme::error(),
                                MessageBar::standardDurationMs, MessageBar::Style::Floating);
    _showBody();
}

void TicketTable::reloadAfterCredit() {
    // The board's acknowledgement may still be on its way: give it a moment.
    QTimer::singleShot(Async::scaled(creditAckGrace), this, [this] {
        if (isVisible())
            _loadTickets();
    });
}

void TicketTable::_showBody() {
    // Stays empty unless a non-empty list arrives; with no notice either, the spinner shows.
    std::optional<GotTickets> list;
    QString notice;
    bool failedLoad = false;
    if (!m_options.isReport && !_hasMachine()) {
        notice = QStringLiteral("Sin transacciones cargadas");
    } else if (!m_asked) {
        // Nothing asked yet: no list is this table's.
    } else if (const GotTickets* got = m_ticketsBloc->stateAs<GotTickets>()) {
        if (got->tickets().empty())
            notice = QStringLiteral("Sin transacciones");
        else
            list = *got;
    } else if (const TicketsError* failed = m_ticketsBloc->stateAs<TicketsError>()) {
        // Returns before touching the model, so the rows and overlay stay as they were.
        if (m_model->rowCount() > 0) {
            // Told in a message (_onTicketsState); the rows stay.
            return;
        }
        // A spinner would promise rows that are not coming.
        notice = failed->message;
        failedLoad = true;
    }
    // Only a load error is coloured as an error and wrapped, since its message may be long.
    Theme::setTextColour(m_notice, failedLoad ? Theme::error() : Theme::hintText());
    m_notice->setWordWrap(failedLoad);
    // Busy covers an unasked table and any bloc state other than a list or an error, such as a
    // load in progress.
    const bool busy = !list && notice.isEmpty();
    // Noted before setTickets resets the model, while the current row still points at its ticket.
    _notePlace();
    m_model->setTickets(std::move(list));
    m_notice->setText(notice);
    m_notice->setVisible(!notice.isEmpty());
    m_busy->setVisible(busy);
    // The overlay covers the viewport only when no rows are shown.
    m_overlay->setVisible(m_model->rowCount() == 0);
    // The same ticket keeps the keyboard in a list read anew.
    if (m_view->hasFocus() && !m_view->currentIndex().isValid())
        _restorePlace();
    _focusPlaceWhenShown();
}

void TicketTable::_notePlace() {
    const QModelIndex current = m_view->currentIndex();
    // The row check guards against a current index left from a longer list.
    if (current.isValid() && current.row() < m_model->rowCount()) {
        const Ticket& ticket = m_model->ticketAt(current.row());
        m_place = Place{ticket.isCredit, ticket.id};
    }
}

void TicketTable::_leavePlace() {
    _notePlace();
    // NoUpdate clears the current row without changing any selection; the Place saved just before
    // is used on the next FocusIn.
    m_view->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

void TicketTable::_restorePlace() {
    if (m_model->rowCount() == 0)
        return;
    // If the remembered ticket is no longer listed (rowOf below 0), the current row is kept, or
    // the first row is used.
    int row = m_place ? m_model->rowOf(m_place->isCredit, m_place->id) : -1;
    if (row < 0)
        row = m_view->currentIndex().isValid() ? m_view->currentIndex().row() : 0;
    m_view->setCurrentIndex(m_model->index(row, 0));
}

void TicketTable::_focusPlaceWhenShown() {
    // Until its ticket is listed this does nothing; _showBody calls it again after every list.
    if (!m_focusPlace || !m_place || m_model->rowOf(m_place->isCredit, m_place->id) < 0)
        return;
    // Done once; later lists no longer pull focus to the table.
    m_focusPlace = false;
    // When the view already has focus no FocusIn arrives, so the row is set here; otherwise
    // setFocus leads to FocusIn, and eventFilter calls _restorePlace.
    if (m_view->hasFocus())
        _restorePlace();
    else
        m_view->setFocus(Qt::OtherFocusReason);
}

void TicketTable::selectPrize(qint64 winId) {
    // A prize row is never a credit, so the Place has isCredit false.
    m_place = Place{false, winId};
    m_focusPlace = true;
    _focusPlaceWhenShown();
}

void TicketTable::_stayOnPaidRow(Place paid) {
    // On the row, not on its "Pagar": that button goes once the list shows
    // the prize paid, and the focus would fall to the next control.
    m_place = paid;
    // Same choice as in _focusPlaceWhenShown: set the row directly, or let FocusIn do it.
    if (m_view->hasFocus())
        _restorePlace();
    else
        m_view->setFocus(Qt::OtherFocusReason);
}

void TicketTable::_measureAmounts() {
    const int columns = m_model->columnCount();
    // One entry per section, zero for the columns that are not amounts.
    m_leastWidths.assign(static_cast<std::size_t>(columns), 0);
    for (int section = 0; section < columns; ++section) {
        const TicketTableModel::Column column = m_model->columnAt(section);
        if (TicketTableModel::isAmount(column))
            m_leastWidths[static_cast<std::size_t>(section)] =
                m_delegate->amountColumnWidth(m_model->widestAmountText(column));
    }
    _fitColumns();
}

void TicketTable::_fitColumns() {
    const int columns = m_model->columnCount();
    std::vector<int> weights;
    for (int section = 0; section < columns; ++section)
        weights.push_back(TicketTableModel::weight(m_model->columnAt(section)));
    // Padded in case the section count differs from the last measure, such as a resize before any
    // reset.
    std::vector<int> least = m_leastWidths;
    least.resize(weights.size(), 0);
    // The viewport's width excludes the always-on vertical scroll bar, so no column runs under it.
    const std::vector<int> widths = shareWidths(m_view->viewport()->width(), weights, least);
    for (int section = 0; section < columns; ++section)
        m_view->horizontalHeader()->resizeSection(section,
                                                  widths[static_cast<std::size_t>(section)]);
}

void TicketTable::_placePayButtons() {
    // Real buttons only over the prizes in sight, taken from a small pool,
    // so a long list never holds one widget per row.
    std::size_t used = 0;
    // A negative section means this model has no prize column, and every pooled button is hidden.
    const int column = m_model->sectionOf(TicketTableModel::Column::prize);
    const int rowCount = m_model->rowCount();
    if (rowCount > 0 && column >= 0) {
        QWidget* viewport = m_view->viewport();
        const int first = qMax(0, m_view->rowAt(0));
        // rowAt gives -1 when the rows end above the viewport's bottom; the last row is used then.
        int last = m_view->rowAt(viewport->height() - 1);
        if (last < 0)
            last = rowCount - 1;
        for (int row = first; row <= last; ++row) {
            const Ticket& ticket = m_model->ticketAt(row);
            // Credit rows and paid prizes get no button; an unknown isPaid counts as unpaid.
            if (ticket.isCredit || ticket.isPaid.value_or(false))
                continue;
            const QModelIndex index = m_model->index(row, column);
            const QRect place =
                m_delegate->payButtonRect(m_view->visualRect(index), ticket.prizeAmount.text());
            // Only whole buttons: one half under the header cannot be pressed.
            if (!viewport->rect().contains(place))
                continue;
            // The pool grows only when every existing button is in use; it never shrinks, and
            // spare buttons are hidden below.
            if (used == m_payButtons.size()) {
                // Beside the view, not in its viewport: there a screen reader
                // sees only the cell, never the button to press.
                auto* button = new QPushButton(this);
                button->setObjectName(QStringLiteral("payButton"));
                button->setIcon(Icons::money(Theme::onPrimary()));
                button->setToolTip(QStringLiteral("Pagar"));
                button->setAccessibleName(QStringLiteral("Pagar"));
                button->setFocusPolicy(Qt::TabFocus);
                Theme::styleIconButton(button, TicketCellDelegate::payButtonSize, Theme::warning());
                // The row is read when clicked, because a pooled button moves between rows; it is
                // checked against the current row count.
                connect(button, &QPushButton::clicked, this, [this, button] {
                    const int at = button->property("row").toInt();
                    if (at >= 0 && at < m_model->rowCount())
                        _showMarkAsPaidDialog(m_model->ticketAt(at));
                });
                m_payButtons.push_back(button);
            }
            QPushButton* button = m_payButtons[used++];
            button->setProperty("row", row);
            button->setAccessibleDescription(QStringLiteral("Premio ") +
                                             QString::number(ticket.id) + QStringLiteral(" por ") +
                                             ticket.prizeAmount.text());
            // Mapped from viewport coordinates to the table's, since the button is a child of the
            // table.
            button->setGeometry(QRect(viewport->mapTo(this, place.topLeft()), place.size()));
            button->show();
            // Raised so the button stays on top of the view, which is a sibling.
            button->raise();
        }
    }
    for (std::size_t i = used; i < m_payButtons.size(); ++i)
        m_payButtons[i]->hide();
    // Right after the rows in the Tab order, top to bottom.
    QWidget* previous = m_view;
    for (std::size_t i = 0; i < used; ++i) {
        QWidget::setTabOrder(previous, m_payButtons[i]);
        previous = m_payButtons[i];
    }
}

void TicketTable::_showMarkAsPaidDialog(const Ticket& ticket) {
    // One question at a time: a second press while it is open does nothing.
    if (m_payDialog && m_payDialog->isVisible())
        return;
    // Guarded pointers, so the callback does nothing to a table or bloc that was destroyed while
    // the dialog was open.
    const QPointer<TicketsBloc> bloc(m_ticketsBloc.get());
    const QPointer<TicketTable> self(this);
    const Place paid{ticket.isCredit, ticket.id};
    // Captures the machine and range in force when the dialog opens, not when it is confirmed.
    MarkPrizeAsPaid event{ticket.id, m_options.machineId, m_options.startDate, m_options.endDate};
    m_payDialog = payConfirmation(this, ticket.prizeAmount, [self, bloc, event, paid] {
        if (self)
            self->_stayOnPaidRow(paid);
        if (bloc)
            bloc->add(event);
    });
    // open() shows the dialog window-modal and returns at once; the work is done in the callback.
    m_payDialog->open();
}

void TicketTable::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show loads; later shows keep the list until reload, setMachineId or
    // reloadAfterCredit.
    if (!m_shownOnce) {
        m_shownOnce = true;
        _loadTickets();
    }
}

bool TicketTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::FocusIn)
        _restorePlace();
    if (watched == m_view && event->type() == QEvent::FocusOut)
        _leavePlace();
    // Keeps the overlay over the whole viewport, then refits the columns and moves the buttons to
    // the new size.
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) {
        m_overlay->setGeometry(m_view->viewport()->rect());
        _fitColumns();
        _placePayButtons();
    }
    // Events are watched, never consumed: the base result is always returned.
    return QWidget::eventFilter(watched, event);
}
