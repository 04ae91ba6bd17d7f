#include "core/services/tickets_service.h"

#include "core/models/credit.h"
#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/database_service.h"
#include "core/services/machine_updates.h"
#include "core/utils/date_utils.h"
#include "core/utils/machine_alias.h"
#include "core/utils/settings_handler.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Names are learned again after the machines are saved or a board reports a
// new address or firmware (MachineUpdates); reports in between cost nothing.
QHash<QString, QString> nameByMachineId;
QHash<QString, QString> nameByAddress;
quint64 namesRevision = 0;
// Rows with an unreadable time, already reported: the lists reload often.
QSet<QString> reportedUnreadable;
// A stored time that starts like a date; anything else cannot be read as one.
const QString datePattern = QStringLiteral("[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*");

Logger& logger() {
    return Logger::get(QStringLiteral("TicketsService"));
}

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

enum class Kind { Credit, Prize };

struct Filter {
    QString text;
    QVariantList args;
};

Filter filterFor(Kind kind, const std::optional<QDateTime>& startDate,
                 const std::optional<QDateTime>& endDate, const std::optional<QString>& machineId) {
    Filter filter{QStringLiteral("1=1"), {}};
    // Stored times are local text without zone, so text order is time order.
    if (startDate) {
        filter.text += QStringLiteral(" AND createdAt >= ?");
        filter.args << TextFormat::isoLocal(
            QDateTime(startDate->toLocalTime().date(), QTime(0, 0)));
    }
    if (endDate) {
        filter.text += QStringLiteral(" AND createdAt <= ?");
        filter.args << TextFormat::isoLocal(DateUtils::getEndOfDay(*endDate));
    }
    if (machineId) {
        filter.text += QStringLiteral(" AND machineId = ?");
        filter.args << *machineId;
    }
    if (kind == Kind::Credit) {
        filter.text += QStringLiteral(" AND status IN (?, ?, ?)");
        filter.args << Credit::entregado << Credit::sinConfirmar << Credit::fallido;
    }
    return filter;
}

QString argsText(const QVariantList& args) {
    QStringList parts;
    for (const QVariant& arg : args)
        parts << arg.toString();
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

int digitsAt(const QString& text, int from, int count) {
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// An amount no real ticket carries (not a number, not finite, or past any
// till) would turn every total into nonsense: it counts 0 and
// is logged once, the ticket is still listed.
constexpr double largestCountedAmount = 1e12;

qint64 countedAmount(const QVariant& stored, const QString& table, qint64 id) {
    bool numeric = false;
    const double amount = stored.toDouble(&numeric);
    if (numeric && std::isfinite(amount) && std::abs(amount) <= largestCountedAmount)
        return static_cast<qint64>(std::trunc(amount));
    const QString row = QStringLiteral("%1 id=%2").arg(table).arg(id);
    if (!reportedUnreadable.contains(row + QStringLiteral(" amount"))) {
        reportedUnreadable.insert(row + QStringLiteral(" amount"));
        logger().severe(QStringLiteral("Monto no válido en %1: \"%2\"; el ticket cuenta 0")
                            .arg(row, TextFormat::escapeControls(stored.toString())));
    }
    return 0;
}

// Reads the stored times of one query. A local time costs a look-up of the
// zone rules each time it is made or compared (on some systems a file check),
// too slow for a year of rows. So a day whose offset from UTC is the same at
// its first and last millisecond is read with that fixed offset: the same
// clock digits and the same instant. A day on which the offset changes is
// read value by value.
class StoredTimes {
public:
    std::optional<QDateTime> parse(const QString& text) {
        // "2024-05-01T14:03:27.123", as the program stores it, is read
        // directly; anything else by the general reader.
        if (text.size() == 23 && text[4] == u'-' && text[7] == u'-' && text[10] == u'T' &&
            text[13] == u':' && text[16] == u':' && text[19] == u'.') {
            const QDate date(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
            const QTime clock(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2),
                              digitsAt(text, 20, 3));
            if (date.isValid() && clock.isValid()) {
                if (const std::optional<int> offset = fixedOffset(date))
                    return QDateTime(date, clock, Qt::OffsetFromUTC, *offset);
                return QDateTime(date, clock);
            }
        }
        return TextFormat::parseIso(text);
    }

private:
    std::optional<int> fixedOffset(const QDate& date) {
        const auto known = m_offsets.constFind(date.toJulianDay());
        if (known != m_offsets.cend())
            return *known;
        const int first = QDateTime(date, QTime(0, 0)).offsetFromUtc();
        const int last = QDateTime(date, QTime(23, 59, 59, 999)).offsetFromUtc();
        const std::optional<int> offset = first == last ? std::optional<int>(first) : std::nullopt;
        m_offsets.insert(date.toJulianDay(), offset);
        return offset;
    }

    QHash<qint64, std::optional<int>> m_offsets;
};

// Appends the tickets of one table to the list; on failure the list is left
// as it was. A year of rows goes through here: one list for both tables
// saves copying them into a third.
void appendTickets(Kind kind, const std::optional<QDateTime>& startDate,
                   const std::optional<QDateTime>& endDate, const std::optional<QString>& machineId,
                   std::vector<Ticket>& tickets) {
    const bool credits = kind == Kind::Credit;
    try {
        const Filter filter = filterFor(kind, startDate, endDate, machineId);
        logger().info((credits ? QStringLiteral("Filtro de créditos: ")
                               : QStringLiteral("Filtro de ganancias: ")) +
                      filter.text + QStringLiteral(" con args: ") + argsText(filter.args));
        const QString table = credits ? QStringLiteral("credits") : QStringLiteral("wins");
        QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, filter.text);
        QVariantList args = filter.args;
        if (startDate || endDate) {
            // A time that cannot be read belongs to no day, so it is in every
            // range: a report shows it rather than come out short of it.
            const Filter undated = filterFor(kind, std::nullopt, std::nullopt, machineId);
            sql = QStringLiteral("SELECT *, 0 AS undatedPart FROM %1 WHERE %2 UNION ALL "
                                 "SELECT *, 1 FROM %1 WHERE %3 AND createdAt NOT GLOB ?")
                      .arg(table, filter.text, undated.text);
            args << undated.args << datePattern;
        }
        QSqlQuery query =
            DatabaseService::select(sql + QStringLiteral(" ORDER BY createdAt DESC"), args);
        const QSqlRecord record = query.record();
        const int idColumn = record.indexOf(QStringLiteral("id"));
        const int machineColumn = record.indexOf(QStringLiteral("machineId"));
        const int amountColumn = record.indexOf(QStringLiteral("amount"));
        const int timeColumn = record.indexOf(QStringLiteral("createdAt"));
        const int flagColumn =
            record.indexOf(credits ? QStringLiteral("status") : QStringLiteral("paid"));
        const int undatedColumn = record.indexOf(QStringLiteral("undatedPart"));
        QSet<qint64> unreadableIds;

        StoredTimes times;
        while (query.next()) {
            Ticket ticket;
            const QString machineId = query.value(machineColumn).toString();
            bool numeric = false;
            const qint64 machineNumber = machineId.toLongLong(&numeric);
            ticket.machine.id = numeric ? machineNumber : 0;
            ticket.machine.name = TicketsService::_getMachineName(machineId);
            ticket.id = query.value(idColumn).toLongLong();
            const std::optional<QDateTime> createdAt =
                times.parse(query.value(timeColumn).toString());
            const bool fromUndatedPart =
                undatedColumn >= 0 && query.value(undatedColumn).toInt() == 1;
            if (createdAt) {
                // Read after all: it is in the range only if the range said so.
                if (fromUndatedPart)
                    continue;
                ticket.createdAt = *createdAt;
            } else {
                // Also in the range by its text: listed once.
                if (unreadableIds.contains(ticket.id))
                    continue;
                unreadableIds.insert(ticket.id);
                // Kept, last in the list: its amount still counts.
                ticket.unreadableCreatedAt = query.value(timeColumn).toString();
                const QString row = QStringLiteral("%1 id=%2").arg(table).arg(ticket.id);
                if (!reportedUnreadable.contains(row)) {
                    reportedUnreadable.insert(row);
                    logger().severe(QStringLiteral("Fecha no válida en %1: \"%2\"; el ticket se "
                                                   "lista al final")
                                        .arg(row, *ticket.unreadableCreatedAt));
                }
            }
            const qint64 amount = countedAmount(query.value(amountColumn), table, ticket.id);
            ticket.isCredit = credits;
            if (credits) {
                ticket.soldAmount = amount;
                ticket.status = query.value(flagColumn).toString();
                ticket.category = Ticket::credito;
            } else {
                ticket.prizeAmount = amount;
                ticket.isPaid = query.value(flagColumn).toLongLong() == 1;
                ticket.category = Ticket::premio;
            }
            tickets.push_back(std::move(ticket));
        }
    } catch (const std::exception& error) {
        logger().severe((credits ? QStringLiteral("Error al obtener créditos para tickets: ")
                                 : QStringLiteral("Error al obtener ganancias para tickets: ")) +
                            errorText(error),
                        ErrorInfo::from(error));
        // Passed on: a part left out would print a sales report short of
        // money without anybody noticing.
        throw;
    }
}

// Sorts by instant, newest first, on keys worked out once per ticket
// (comparing the times themselves works the instants out again at every
// comparison), then moves each ticket into place along the cycles of the
// order, without a second list.
void sortNewestFirst(std::vector<Ticket>& tickets) {
    std::vector<std::pair<qint64, size_t>> keys;
    keys.reserve(tickets.size());
    // Tickets without a readable time go last.
    for (size_t i = 0; i < tickets.size(); ++i)
        keys.emplace_back(tickets[i].createdAt.isValid() ? tickets[i].createdAt.toMSecsSinceEpoch()
                                                         : std::numeric_limits<qint64>::min(),
                          i);
    // Equal instants keep the query's order.
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    // source[i]: where the ticket that belongs at i is now; i once placed.
    std::vector<size_t> source(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        source[i] = keys[i].second;
    for (size_t start = 0; start < source.size(); ++start) {
        if (source[start] == start)
            continue;
        Ticket held = std::move(tickets[start]);
        size_t target = start;
        while (source[target] != start) {
            const size_t from = source[target];
            tickets[target] = std::move(tickets[from]);
            source[target] = target;
            target = from;
        }
        tickets[target] = std::move(held);
        source[target] = target;
    }
}

} // namespace

std::vector<Ticket> TicketsService::_getCreditsForTickets(const std::optional<QDateTime>& startDate,
                                                          const std::optional<QDateTime>& endDate,
                                                          const std::optional<QString>& machineId) {
    std::vector<Ticket> tickets;
    appendTickets(Kind::Credit, startDate, endDate, machineId, tickets);
    return tickets;
}

std::vector<Ticket> TicketsService::_getWinsForTickets(const std::optional<QDateTime>& startDate,
                                                       const std::optional<QDateTime>& endDate,
                                                       const std::optional<QString>& machineId) {
    std::vector<Ticket> tickets;
    appendTickets(Kind::Prize, startDate, endDate, machineId, tickets);
    return tickets;
}

std::vector<Ticket> TicketsService::getTickets(std::optional<QDateTime> startDate,
                                               std::optional<QDateTime> endDate,
                                               std::optional<QString> machineId) {
    try {
        logger().info(QStringLiteral("Obteniendo tickets desde la base de datos"));
        // Credits, then prizes, in one list.
        std::vector<Ticket> tickets;
        appendTickets(Kind::Credit, startDate, endDate, machineId, tickets);
        appendTickets(Kind::Prize, startDate, endDate, machineId, tickets);
        sortNewestFirst(tickets);
        logger().info(QStringLiteral("Tickets obtenidos: %1").arg(tickets.size()));
        return tickets;
    } catch (const std::exception& error) {
        logger().severe(QStringLiteral("Error al obtener tickets: ") + errorText(error),
                        ErrorInfo::from(error));
        throw;
    }
}

Json TicketsService::getTicketStatistics() {
    try {
        const std::vector<Ticket> tickets = getTickets();
        // Only money that moved: a failed credit or one in doubt was not
        // sold, an unpaid prize was not paid but is still owed.
        qint64 totalSold = 0;
        qint64 totalPayed = 0;
        qint64 pendingAmount = 0;
        for (const Ticket& ticket : tickets) {
            if (ticket.isCredit && ticket.status == Credit::entregado)
                totalSold += ticket.soldAmount;
            else if (!ticket.isCredit && ticket.isPaid.value_or(false))
                totalPayed += ticket.prizeAmount;
            else if (!ticket.isCredit)
                pendingAmount += ticket.prizeAmount;
        }
        Json stats = Json::object();
        stats["totalTickets"] = static_cast<qint64>(tickets.size());
        stats["totalSold"] = totalSold;
        stats["totalPayed"] = totalPayed;
        stats["pendingAmount"] = pendingAmount;
        if (totalSold < 1)
            stats["paymentRate"] = 0;
        else
            stats["paymentRate"] =
                static_cast<double>(totalPayed) / static_cast<double>(totalSold) * 100.0;

        logger().info(QStringLiteral("Estadísticas de tickets: ") + statisticsText(stats));
        return stats;
    } catch (const std::exception& error) {
        logger().severe(QStringLiteral("Error al obtener estadísticas de tickets: ") +
                            errorText(error),
                        ErrorInfo::from(error));
        throw;
    }
}

QString TicketsService::statisticsText(const Json& stats) {
    QList<QPair<QString, QString>> entries;
    for (const auto& [key, value] : stats.items())
        entries.append({fromStd(key), value.is_number_float()
                                          ? TextFormat::real(value.get<double>())
                                          : QString::number(value.get<qint64>())});
    return TextFormat::mapText(entries);
}

void TicketsService::resetForTests() {
    nameByMachineId.clear();
    nameByAddress.clear();
    namesRevision = MachineUpdates::revision();
    reportedUnreadable.clear();
}

QString TicketsService::_getMachineName(const QString& machineId) {
    if (namesRevision != MachineUpdates::revision()) {
        nameByMachineId.clear();
        nameByAddress.clear();
        namesRevision = MachineUpdates::revision();
    }
    if (const auto cached = nameByMachineId.constFind(machineId); cached != nameByMachineId.cend())
        return *cached;
    const QString fallback = QStringLiteral("Máquina ") + machineId;
    try {
        const std::optional<QString> address =
            MachineAlias::addressOf(machineId, DatabaseService::getAllKeepAlives());
        if (!address) {
            nameByMachineId.insert(machineId, fallback);
            return fallback;
        }
        if (const auto cached = nameByAddress.constFind(*address); cached != nameByAddress.cend()) {
            nameByMachineId.insert(machineId, *cached);
            return *cached;
        }
        // The name as configured, even blank.
        QString name = fallback;
        for (const Machine& machine : SettingsHandler::getMachines()) {
            if (machine.ipAddr && machine.ipAddr->trimmed() == *address) {
                name = machine.name;
                break;
            }
        }
        nameByAddress.insert(*address, name);
        nameByMachineId.insert(machineId, name);
        return name;
    } catch (const std::exception& error) {
        logger().warning(QStringLiteral("Error al obtener nombre de máquina para ") + machineId +
                             QStringLiteral(": ") + errorText(error),
                         ErrorInfo::from(error));
        return fallback;
    }
}
