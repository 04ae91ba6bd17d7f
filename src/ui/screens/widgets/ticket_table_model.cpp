/*
 * Shows a list of tickets as a read-only Qt table, one row per ticket, by reading the held
 * GotTickets through tickets() and never copying the rows. Each cell's text, colour, font and draw
 * kind are worked out only when data() is asked for them. setTickets() picks one of three updates:
 * leave the view alone, append rows below, or reset the whole table. When the machine column is
 * hidden, every view section is shifted by one Column, and columnAt() and sectionOf() translate
 * between the two. kindOf() classifies each cell, and the accessible text, colour, font and status
 * words all follow from it.
 */
#include "ui/screens/widgets/ticket_table_model.h"

#include "core/models/credit.h"
#include "core/models/money.h"
#include "ui/theme/theme.h"

#include <algorithm>

namespace {

// Returned by tickets() when no list is held, so callers always get a reference to a valid, empty
// vector.
const std::vector<Ticket> noTickets;

// Pads to at least two digits: 7 gives "07", 12 stays "12", and a larger number is never cut.
QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

// Both fonts are made once here, and FontRole hands one of them out for every cell.
TicketTableModel::TicketTableModel(bool showMachine, QObject* parent)
    : QAbstractTableModel(parent)
    , m_showMachine(showMachine)
    , m_bodyFont(Theme::bodyFont(18))
    , m_mediumFont(Theme::bodyFont(18, QFont::Medium)) {}

void TicketTableModel::setTickets(std::optional<GotTickets> tickets) {
    // The same rows again (now with their totals): nothing on screen moves.
    if (m_tickets && tickets && &m_tickets->tickets() == &tickets->tickets()) {
        // Only the wrapper changes; the vector the views read is the same one, so no model signal
        // is sent.
        m_tickets = std::move(tickets);
        return;
    }
    // The rest of a page already shown comes as new rows below it, so the
    // cashier's place in the list stays where it is.
    if (continuesShownPage(tickets)) {
        // Worked example: with 50 rows shown and a list of 80 arriving, first is 50 and last is
        // 79, so rows 50 to 79 are inserted.
        const int first = rowCount();
        const int last = static_cast<int>(tickets->tickets().size()) - 1;
        // The swap of m_tickets must sit between begin and end so views see the old count before
        // it and the new count after it.
        beginInsertRows({}, first, last);
        m_tickets = std::move(tickets);
        endInsertRows();
        return;
    }
    // Every other case resets the table, including going to or from no list and a list that
    // differs from the rows shown.
    beginResetModel();
    m_tickets = std::move(tickets);
    endResetModel();
}

// True only when both lists exist, the shown list is not complete and not empty, and the next list
// is strictly longer and starts with exactly the shown rows, compared ticket by ticket.
bool TicketTableModel::continuesShownPage(const std::optional<GotTickets>& next) const {
    if (!m_tickets || !next || m_tickets->isComplete())
        return false;
    const std::vector<Ticket>& shown = m_tickets->tickets();
    const std::vector<Ticket>& rows = next->tickets();
    return !shown.empty() && rows.size() > shown.size() &&
           std::equal(shown.begin(), shown.end(), rows.begin());
}

const std::vector<Ticket>& TicketTableModel::tickets() const {
    return m_tickets ? m_tickets->tickets() : noTickets;
}

// A linear search that needs both the kind and the id to match, so an id alone never picks a row
// of the other kind.
int TicketTableModel::rowOf(bool isCredit, qint64 id) const {
    const std::vector<Ticket>& shown = tickets();
    const auto found = std::find_if(shown.begin(), shown.end(), [&](const Ticket& ticket) {
        return ticket.isCredit == isCredit && ticket.id == id;
    });
    return found == shown.end() ? -1 : static_cast<int>(found - shown.begin());
}

// With the machine column hidden, section 0 maps to dateTime: the +1 skips Column::machine, which
// is first in the enum.
TicketTableModel::Column TicketTableModel::columnAt(int section) const {
    return static_cast<Column>(section + (m_showMachine ? 0 : 1));
}

// Inverse of columnAt(); with machine hidden, Column::machine gives 0 - 1, which is reported as
// -1.
int TicketTableModel::sectionOf(Column column) const {
    const int section = static_cast<int>(column) - (m_showMachine ? 0 : 1);
    return section < 0 ? -1 : section;
}

// A relative share of the width: the date and time column gets 3 parts and every other column gets
// 2.
int TicketTableModel::weight(Column column) {
    return column == Column::dateTime ? 3 : 2;
}

// Both extremes start from a default-constructed Money, which is also the result when there are no
// rows. On a tie in length, the largest amount's text is kept.
QString TicketTableModel::widestAmountText(Column column) const {
    // Texts grow with the number's size, and a minus sign adds to it.
    Money largest;
    Money smallest;
    for (const Ticket& ticket : tickets()) {
        // Any column other than sold reads the prize amount.
        const Money amount = column == Column::sold ? ticket.soldAmount : ticket.prizeAmount;
        largest = std::max(largest, amount);
        smallest = std::min(smallest, amount);
    }
    const QString high = largest.text();
    const QString low = smallest.text();
    return low.size() > high.size() ? low : high;
}

QString TicketTableModel::formatDateTime(const QDateTime& at) {
    const QDate date = at.date();
    const QTime time = at.time();
    // Maps the 24-hour clock to a 12-hour one: hour 0 becomes 12 AM, 12 stays 12 PM, and 13
    // becomes 01 PM. The year is not padded.
    const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return twoDigits(date.day()) + QLatin1Char('/') + twoDigits(date.month()) + QLatin1Char('/') +
           QString::number(date.year()) + QLatin1Char(' ') + twoDigits(hour) + QLatin1Char(':') +
           twoDigits(time.minute()) + QLatin1Char(':') + twoDigits(time.second()) +
           (time.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

// A flat table: child indexes have no rows.
int TicketTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(tickets().size());
}

int TicketTableModel::columnCount(const QModelIndex& parent) const {
    // Gives 7 columns with the machine column and 6 without; this has to agree with the shift in
    // columnAt().
    return parent.isValid() ? 0 : (m_showMachine ? 7 : 6);
}

// Only the category, prize and status columns can get a kind other than plain. A prize cell on a
// credit is plain, and a paid flag with no value counts as unpaid. A credit whose status is none
// of the three listed is also plain.
TicketTableModel::CellKind TicketTableModel::kindOf(const Ticket& ticket, Column column) const {
    switch (column) {
    case Column::category:
        return CellKind::category;
    case Column::prize:
        if (ticket.isCredit)
            return CellKind::plain;
        return ticket.isPaid.value_or(false) ? CellKind::prizePaid : CellKind::prizeUnpaid;
    case Column::status:
        if (!ticket.isCredit)
            return CellKind::plain;
        if (ticket.status == Credit::entregado)
            return CellKind::statusDelivered;
        if (ticket.status == Credit::fallido)
            return CellKind::statusFailed;
        if (ticket.status == Credit::sinConfirmar)
            return CellKind::statusInDoubt;
        return CellKind::plain;
    default:
        return CellKind::plain;
    }
}

QString TicketTableModel::textOf(const Ticket& ticket, Column column) const {
    switch (column) {
    case Column::machine:
        return ticket.machine.name;
    case Column::dateTime:
        return formatDateTime(ticket.createdAt);
    case Column::ticketId:
        return QString::number(ticket.id);
    case Column::sold:
        return ticket.soldAmount.text();
    case Column::prize:
        return ticket.prizeAmount.text();
    case Column::category:
        return ticket.category;
    case Column::status:
        // The words come from kindOf(), so a status cell's text always matches its colour; a cell
        // that is not a credit gets empty text.
        switch (kindOf(ticket, column)) {
        case CellKind::statusDelivered:
            return QStringLiteral("Éxito");
        case CellKind::statusFailed:
            return QStringLiteral("Error");
        case CellKind::statusInDoubt:
            return QStringLiteral("Sin confirmar");
        default:
            return QString();
        }
    }
    // Reached only for a value outside the Column enum.
    return QString();
}

QVariant TicketTableModel::data(const QModelIndex& index, int role) const {
    // Also turns away indexes past the current row count, because ticketAt() indexes the vector
    // without any check.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const Ticket& ticket = ticketAt(index.row());
    const Column column = columnAt(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return textOf(ticket, column);
    case Qt::AccessibleTextRole:
        // Seen as colour and a check mark or a button; read as words.
        switch (kindOf(ticket, column)) {
        case CellKind::prizePaid:
            return textOf(ticket, column) + QStringLiteral(", pagado");
        case CellKind::prizeUnpaid:
            return textOf(ticket, column) + QStringLiteral(", pendiente de pago");
        default:
            return textOf(ticket, column);
        }
    case cellKindRole:
        // Gives delegates the kind as an int so they can draw check marks and pay buttons.
        return static_cast<int>(kindOf(ticket, column));
    case Qt::ForegroundRole:
        switch (kindOf(ticket, column)) {
        case CellKind::category:
            // The category colour depends only on whether the category equals Ticket::credito.
            return ticket.category == Ticket::credito ? Theme::credit() : Theme::prize();
        case CellKind::prizePaid:
        case CellKind::statusDelivered:
            return Theme::success();
        case CellKind::prizeUnpaid:
        case CellKind::statusInDoubt:
            return Theme::warning();
        case CellKind::statusFailed:
            return Theme::error();
        case CellKind::plain:
            return Theme::text();
        }
        // Reached only for a CellKind value outside the enum.
        return {};
    case Qt::FontRole: {
        const CellKind kind = kindOf(ticket, column);
        // Category cells and prize cells of prizes use the medium weight; every other cell uses
        // the body font.
        const bool medium = kind == CellKind::category || kind == CellKind::prizePaid ||
                            kind == CellKind::prizeUnpaid;
        return medium ? m_mediumFont : m_bodyFont;
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
        return {};
    }
}

QVariant TicketTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only horizontal display headers have text; rows get no header.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columnCount())
        return {};
    switch (columnAt(section)) {
    case Column::machine:
        return QStringLiteral("Máquina");
    case Column::dateTime:
        return QStringLiteral("Fecha/Hora");
    case Column::ticketId:
        return QStringLiteral("Ticket ID");
    case Column::sold:
        return QStringLiteral("Vendido");
    case Column::prize:
        return QStringLiteral("Premio");
    case Column::category:
        return QStringLiteral("Categoría");
    case Column::status:
        return QStringLiteral("Status");
    }
    return {};
}

Qt::ItemFlags TicketTableModel::flags(const QModelIndex& index) const {
    // Read only; cells are enabled so the accessibility tree reports them.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}
