#include "core/services/tickets_service.h"

#include "core/models/credit.h"
#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/database_reader.h"
#include "core/services/database_service.h"
#include "core/services/keep_alive_writer.h"
#include "core/services/machine_updates.h"
#include "core/services/read_snapshot.h"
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
#include <exception>
#include <functional>
#include <limits>

namespace {

// Names are learned again after the machines are saved or a board reports a
// new address or firmware (MachineUpdates); reports in between cost nothing.
QHash<QString, QString> nameByMachineId;
QHash<QString, QString> nameByAddress;
quint64 namesRevision = 0;
// Rows with an unreadable time, already reported: the lists reload often.
QSet<QString> reportedUnreadable;

Logger& ticketsLogger() {
    return Logger::get(QStringLiteral("TicketsService"));
}

// What a read found that the log must hear of. A read may run on the
// reading thread, where nothing is logged: the caller replays it.
class ReadLog {
public:
    void info(QString message) { m_entries.push_back({false, {}, std::move(message), {}}); }
    // Logged once per run for each key.
    void severeOnce(QString key, QString message) {
        m_entries.push_back({true, std::move(key), std::move(message), {}});
    }
    void severe(QString message, std::exception_ptr error) {
        m_entries.push_back({true, {}, std::move(message), std::move(error)});
    }

    // On the event-loop thread.
    void replay() const {
        for (const Entry& entry : m_entries) {
            if (!entry.onceKey.isEmpty()) {
                if (reportedUnreadable.contains(entry.onceKey))
                    continue;
                reportedUnreadable.insert(entry.onceKey);
            }
            if (!entry.severe)
                ticketsLogger().info(entry.message);
            else if (entry.error)
                ticketsLogger().severe(entry.message, ErrorInfo::from(entry.error));
            else
                ticketsLogger().severe(entry.message);
        }
    }

private:
    struct Entry {
        bool severe;
        QString onceKey;
        QString message;
        std::exception_ptr error;
    };
    std::vector<Entry> m_entries;
};

// A read's result with what it has to log, and its failure if it failed.
template <typename Value> struct ReadResult {
    Value value{};
    ReadLog log;
    std::exception_ptr error;
};

using NameOf = std::function<QString(const QString&)>;

// Machine names from values taken beforehand, for the reading thread: the
// configured name of the machine whose keep-alive carries its address, else
// "Máquina " + id.
class MachineNames {
public:
    MachineNames(std::vector<Json> keepAlives, std::vector<Machine> machines)
        : m_keepAlives(std::move(keepAlives))
        , m_machines(std::move(machines)) {}

    QString operator()(const QString& machineId) {
        if (const auto cached = m_names.constFind(machineId); cached != m_names.cend())
            return *cached;
        // The name as configured, even blank.
        QString name = QStringLiteral("Máquina ") + machineId;
        if (const auto address = MachineAlias::addressOf(machineId, m_keepAlives)) {
            for (const Machine& machine : m_machines) {
                if (machine.ipAddr && machine.ipAddr->trimmed() == *address) {
                    name = machine.name;
                    break;
                }
            }
        }
        m_names.insert(machineId, name);
        return name;
    }

private:
    std::vector<Json> m_keepAlives;
    std::vector<Machine> m_machines;
    QHash<QString, QString> m_names;
};

// What the reading thread needs to name machines, taken on the event loop.
struct NameSources {
    std::vector<Json> waitingKeepAlives;
    std::vector<Machine> machines;

    static NameSources take() {
        NameSources sources{KeepAliveWriter::waitingRows(), {}};
        try {
            sources.machines = SettingsHandler::getMachines();
        } catch (const std::exception& error) {
            // Names fall back to "Máquina " + id, as a failed look-up does.
            ticketsLogger().warning(QStringLiteral("Error al obtener nombre de máquina: ") +
                                        ErrorInfo::textOf(error),
                                    ErrorInfo::from(error));
        }
        return sources;
    }

    // On the reading thread.
    MachineNames book(const QSqlDatabase& db) {
        std::vector<Json> keepAlives;
        try {
            keepAlives = DatabaseService::_keepAlivesOn(db, std::move(waitingKeepAlives));
        } catch (const DatabaseError&) {
            // Without them every machine is "Máquina " + id; the list still counts.
        }
        return MachineNames(std::move(keepAlives), std::move(machines));
    }
};

enum class Kind { Credit, Prize };

struct Filter {
    QString text;
    QVariantList args;
};

Filter filterFor(Kind kind, const std::optional<QDateTime>& startDate,
                 const std::optional<QDateTime>& endDate, const std::optional<QString>& machineId) {
    Filter filter{DatabaseService::realRowsOnly, {}};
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

// An amount no real ticket carries (none, not whole cents, or past any
// till) would turn every total into nonsense: it counts 0 and
// is logged once, the ticket is still listed.
Money countedAmount(const QVariant& stored, const QString& table, qint64 id, ReadLog* log) {
    const bool whole = stored.typeId() == QMetaType::LongLong || stored.typeId() == QMetaType::Int;
    if (whole && std::llabs(stored.toLongLong()) <= Money::maxCents)
        return Money::fromCents(stored.toLongLong());
    const QString row = QStringLiteral("%1 id=%2").arg(table).arg(id);
    if (log)
        log->severeOnce(row + QStringLiteral(" amount"),
                        QStringLiteral("Monto no válido en %1: \"%2\"; el ticket cuenta 0")
                            .arg(row, TextFormat::escapeControls(stored.toString())));
    return {};
}

// The same rule in SQL, for totals the database adds up in cents: the
// amount of the rows that meet the condition.
QString countedAmountSql(const QString& condition) {
    return QStringLiteral("COALESCE(SUM(CASE WHEN %1 THEN %2 END), 0)")
        .arg(condition, DatabaseService::countedCents);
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
// saves copying them into a third. With a limit, only that many of the
// newest dated rows are read (the undated ones come last in any list).
// Returns the number of rows read.
int appendTickets(Kind kind, const QSqlDatabase& db, const TicketsService::TicketQuery& selection,
                  const NameOf& nameOf, ReadLog& log, std::vector<Ticket>& tickets,
                  std::optional<int> limit = std::nullopt) {
    const bool credits = kind == Kind::Credit;
    const std::size_t sizeBefore = tickets.size();
    try {
        const Filter filter =
            filterFor(kind, selection.startDate, selection.endDate, selection.machineId);
        log.info((credits ? QStringLiteral("Filtro de créditos: ")
                          : QStringLiteral("Filtro de ganancias: ")) +
                 filter.text + QStringLiteral(" con args: ") + argsText(filter.args));
        const QString table = credits ? QStringLiteral("credits") : QStringLiteral("wins");
        QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2").arg(table, filter.text);
        QVariantList args = filter.args;
        if ((selection.startDate || selection.endDate) && !limit) {
            // A time that cannot be read belongs to no day, so it is in every
            // range: a report shows it rather than come out short of it.
            const Filter undated = filterFor(kind, std::nullopt, std::nullopt, selection.machineId);
            sql = QStringLiteral("SELECT *, 0 AS undatedPart FROM %1 WHERE %2 UNION ALL "
                                 "SELECT *, 1 FROM %1 WHERE %3 AND createdAt NOT GLOB ")
                      .arg(table, filter.text, undated.text) +
                  DatabaseService::datedPattern;
            args << undated.args;
        }
        // A page takes the newest rows that look like dates: any other text
        // sorts before every date and is listed last anyway.
        if (limit)
            sql += QStringLiteral(" AND createdAt GLOB ") + DatabaseService::datedPattern;
        sql += QStringLiteral(" ORDER BY createdAt DESC");
        if (limit) {
            sql += QStringLiteral(" LIMIT ?");
            args << *limit;
        }
        QSqlQuery query = DatabaseService::select(db, sql, args);
        const QSqlRecord record = query.record();
        const int idColumn = record.indexOf(QStringLiteral("id"));
        const int machineColumn = record.indexOf(QStringLiteral("machineId"));
        const int amountColumn = record.indexOf(QStringLiteral("amountCents"));
        const int timeColumn = record.indexOf(QStringLiteral("createdAt"));
        const int flagColumn =
            record.indexOf(credits ? QStringLiteral("status") : QStringLiteral("paid"));
        const int undatedColumn = record.indexOf(QStringLiteral("undatedPart"));
        QSet<qint64> unreadableIds;
        int rowsRead = 0;

        StoredTimes times;
        while (query.next()) {
            ++rowsRead;
            Ticket ticket;
            const QString machineId = query.value(machineColumn).toString();
            bool numeric = false;
            const qint64 machineNumber = machineId.toLongLong(&numeric);
            ticket.machine.id = numeric ? machineNumber : 0;
            ticket.machine.name = nameOf(machineId);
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
                log.severeOnce(row, QStringLiteral("Fecha no válida en %1: \"%2\"; el ticket se "
                                                   "lista al final")
                                        .arg(row, *ticket.unreadableCreatedAt));
            }
            const Money amount = countedAmount(query.value(amountColumn), table, ticket.id, &log);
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
        return rowsRead;
    } catch (const std::exception& error) {
        tickets.resize(sizeBefore);
        log.severe((credits ? QStringLiteral("Error al obtener créditos para tickets: ")
                            : QStringLiteral("Error al obtener ganancias para tickets: ")) +
                       ErrorInfo::textOf(error),
                   std::current_exception());
        // Passed on: a part left out would print a sales report short of
        // money without anybody noticing.
        throw;
    }
}

// Adds the rows of a dated selection whose time is in neither the range's
// text nor any day (the list shows them in every range).
void addUndatedRows(const QSqlDatabase& db, Kind kind, const TicketsService::TicketQuery& selection,
                    TicketTotals& totals) {
    const bool credits = kind == Kind::Credit;
    const QString table = credits ? QStringLiteral("credits") : QStringLiteral("wins");
    const Filter undated = filterFor(kind, std::nullopt, std::nullopt, selection.machineId);
    const Filter range =
        filterFor(Kind::Prize, selection.startDate, selection.endDate, std::nullopt);
    QVariantList args = range.args;
    args << undated.args;
    QSqlQuery rows = DatabaseService::select(
        db,
        QStringLiteral("SELECT %1, amountCents, createdAt, id, (%2) FROM %3 WHERE %4 AND "
                       "createdAt NOT GLOB ")
                .arg(credits ? QStringLiteral("status") : QStringLiteral("paid"), range.text, table,
                     undated.text) +
            DatabaseService::datedPattern,
        args);
    StoredTimes times;
    while (rows.next()) {
        if (rows.value(4).toInt() == 1 || times.parse(rows.value(2).toString()))
            continue;
        Ticket ticket;
        ticket.isCredit = credits;
        if (credits)
            ticket.status = rows.value(0).toString();
        else
            ticket.isPaid = rows.value(0).toLongLong() == 1;
        const Money amount =
            countedAmount(rows.value(1), table, rows.value(3).toLongLong(), nullptr);
        (credits ? ticket.soldAmount : ticket.prizeAmount) = amount;
        totals.add(ticket);
    }
}

// The totals of a selection, added up by the database in one pass (a sum
// per kind of money instead of a GROUP BY, which sorts every row first):
// what the list of the same selection would sum to. Rows whose time is not a
// date are few and are read one by one, by the list's own rule.
TicketTotals sumTotals(const QSqlDatabase& db, const TicketsService::TicketQuery& selection) {
    TicketTotals totals;
    const bool dated = selection.startDate || selection.endDate;
    for (const Kind kind : {Kind::Credit, Kind::Prize}) {
        const bool credits = kind == Kind::Credit;
        const QString table = credits ? QStringLiteral("credits") : QStringLiteral("wins");
        const Filter filter =
            filterFor(kind, selection.startDate, selection.endDate, selection.machineId);
        // credits: delivered, in doubt; prizes: paid, not paid.
        const QString firstCase =
            credits ? QStringLiteral("status = ?") : QStringLiteral("paid = 1");
        const QString secondCase =
            credits ? QStringLiteral("status = ?") : QStringLiteral("(paid = 1) IS NOT 1");
        QVariantList args;
        if (credits)
            args << Credit::entregado << Credit::sinConfirmar;
        args << filter.args;
        QSqlQuery sums = DatabaseService::select(
            db,
            QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4")
                .arg(countedAmountSql(firstCase), countedAmountSql(secondCase), table, filter.text),
            args);
        if (sums.next()) {
            (credits ? totals.totalSold : totals.totalPaid) +=
                Money::fromCents(sums.value(0).toLongLong());
            (credits ? totals.inDoubt : totals.pendingPrizes) +=
                Money::fromCents(sums.value(1).toLongLong());
        }
        if (dated)
            addUndatedRows(db, kind, selection, totals);
    }
    totals.paidPrizes = totals.totalPaid;
    return totals;
}

// Only money that moved: a failed credit or one in doubt was not sold, an
// unpaid prize was not paid but is still owed.
Json statisticsOf(qint64 ticketCount, const TicketTotals& totals) {
    const qint64 sold = totals.totalSold.cents();
    const qint64 paid = totals.totalPaid.cents();
    Json stats = Json::object();
    stats["totalTickets"] = ticketCount;
    stats["totalSoldCents"] = sold;
    stats["totalPayedCents"] = paid;
    stats["pendingAmountCents"] = totals.pendingPrizes.cents();
    if (sold < 1)
        stats["paymentRate"] = 0;
    else
        stats["paymentRate"] = static_cast<double>(paid) / static_cast<double>(sold) * 100.0;
    return stats;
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

namespace {

// The newest tickets of two tables' pages, in list order. A table whose page
// is full may have more rows past it: only what is as new as its page's
// oldest readable row is surely in place.
std::vector<Ticket>
newestOfPages(std::initializer_list<std::pair<std::vector<Ticket>*, bool>> pages, int pageSize) {
    qint64 cutoff = std::numeric_limits<qint64>::min();
    for (const auto& [tickets, full] : pages) {
        if (!full)
            continue;
        qint64 oldest = std::numeric_limits<qint64>::max();
        for (const Ticket& ticket : *tickets) {
            if (ticket.createdAt.isValid())
                oldest = std::min(oldest, ticket.createdAt.toMSecsSinceEpoch());
        }
        cutoff = std::max(cutoff, oldest);
    }
    std::vector<Ticket> merged;
    for (const auto& [tickets, full] : pages) {
        for (Ticket& ticket : *tickets) {
            if (ticket.createdAt.isValid() && ticket.createdAt.toMSecsSinceEpoch() >= cutoff)
                merged.push_back(std::move(ticket));
        }
    }
    sortNewestFirst(merged);
    if (merged.size() > static_cast<std::size_t>(pageSize))
        merged.resize(static_cast<std::size_t>(pageSize));
    return merged;
}

// On the event-loop thread: names from the cache of _getMachineName.
const NameOf cachedNames = [](const QString& machineId) {
    return TicketsService::_getMachineName(machineId);
};

std::vector<Ticket> ticketsOf(Kind kind, const std::optional<QDateTime>& startDate,
                              const std::optional<QDateTime>& endDate,
                              const std::optional<QString>& machineId) {
    std::vector<Ticket> tickets;
    ReadLog log;
    try {
        appendTickets(kind, DatabaseService::database(), {startDate, endDate, machineId},
                      cachedNames, log, tickets);
    } catch (...) {
        log.replay();
        throw;
    }
    log.replay();
    return tickets;
}

// Credits, then prizes, in one list, newest first.
std::vector<Ticket> allTickets(const QSqlDatabase& db, const TicketsService::TicketQuery& selection,
                               const NameOf& nameOf, ReadLog& log) {
    std::vector<Ticket> tickets;
    appendTickets(Kind::Credit, db, selection, nameOf, log, tickets);
    appendTickets(Kind::Prize, db, selection, nameOf, log, tickets);
    sortNewestFirst(tickets);
    return tickets;
}

// Runs a read on the reading thread and logs what it found here.
template <typename Value, typename Read> QCoro::Task<Value> readLogged(Read read) {
    auto logged = [read = std::move(read)](QSqlDatabase& db) mutable {
        ReadResult<Value> found;
        try {
            found.value = read(db, found.log);
        } catch (...) {
            found.error = std::current_exception();
        }
        return found;
    };
    // Made before it is awaited (see DatabaseReader::read).
    auto task = DatabaseReader::read(std::move(logged));
    ReadResult<Value> result = co_await std::move(task);
    result.log.replay();
    if (result.error)
        std::rethrow_exception(result.error);
    co_return std::move(result.value);
}

} // namespace

std::vector<Ticket> TicketsService::_getCreditsForTickets(const std::optional<QDateTime>& startDate,
                                                          const std::optional<QDateTime>& endDate,
                                                          const std::optional<QString>& machineId) {
    return ticketsOf(Kind::Credit, startDate, endDate, machineId);
}

std::vector<Ticket> TicketsService::_getWinsForTickets(const std::optional<QDateTime>& startDate,
                                                       const std::optional<QDateTime>& endDate,
                                                       const std::optional<QString>& machineId) {
    return ticketsOf(Kind::Prize, startDate, endDate, machineId);
}

std::vector<Ticket> TicketsService::getTickets(std::optional<QDateTime> startDate,
                                               std::optional<QDateTime> endDate,
                                               std::optional<QString> machineId) {
    try {
        ticketsLogger().info(QStringLiteral("Obteniendo tickets desde la base de datos"));
        ReadLog log;
        std::vector<Ticket> tickets;
        try {
            tickets = allTickets(DatabaseService::database(), {startDate, endDate, machineId},
                                 cachedNames, log);
        } catch (...) {
            log.replay();
            throw;
        }
        log.replay();
        ticketsLogger().info(QStringLiteral("Tickets obtenidos: %1").arg(tickets.size()));
        return tickets;
    } catch (const std::exception& error) {
        ticketsLogger().severe(QStringLiteral("Error al obtener tickets: ") +
                                   ErrorInfo::textOf(error),
                               ErrorInfo::from(error));
        throw;
    }
}

QCoro::Task<std::vector<Ticket>> TicketsService::readTickets(TicketQuery query) {
    try {
        ticketsLogger().info(QStringLiteral("Obteniendo tickets desde la base de datos"));
        auto read = [query, names = NameSources::take()](QSqlDatabase& db, ReadLog& log) mutable {
            MachineNames book = names.book(db);
            const ReadSnapshot snapshot(db);
            return allTickets(db, query, std::ref(book), log);
        };
        auto task = readLogged<std::vector<Ticket>>(std::move(read));
        std::vector<Ticket> tickets = co_await std::move(task);
        ticketsLogger().info(QStringLiteral("Tickets obtenidos: %1").arg(tickets.size()));
        co_return tickets;
    } catch (const std::exception& error) {
        ticketsLogger().severe(QStringLiteral("Error al obtener tickets: ") +
                                   ErrorInfo::textOf(error),
                               ErrorInfo::from(error));
        throw;
    }
}

QCoro::Task<TicketsService::TicketPage> TicketsService::readFirstPage(TicketQuery query,
                                                                      int pageSize) {
    try {
        auto read = [query, pageSize, names = NameSources::take()](QSqlDatabase& db,
                                                                   ReadLog& log) mutable {
            MachineNames book = names.book(db);
            const ReadSnapshot snapshot(db);
            TicketPage found;
            std::vector<Ticket> credits;
            std::vector<Ticket> prizes;
            const bool creditsFull = appendTickets(Kind::Credit, db, query, std::ref(book), log,
                                                   credits, pageSize) == pageSize;
            const bool prizesFull = appendTickets(Kind::Prize, db, query, std::ref(book), log,
                                                  prizes, pageSize) == pageSize;
            found.complete = !creditsFull && !prizesFull;
            // A short list is read whole: with its rows whose time is not a date.
            if (found.complete) {
                found.tickets = allTickets(db, query, std::ref(book), log);
                return found;
            }
            found.tickets =
                newestOfPages({{&credits, creditsFull}, {&prizes, prizesFull}}, pageSize);
            return found;
        };
        auto task = readLogged<TicketPage>(std::move(read));
        TicketPage page = co_await std::move(task);
        co_return page;
    } catch (const std::exception& error) {
        ticketsLogger().severe(QStringLiteral("Error al obtener tickets: ") +
                                   ErrorInfo::textOf(error),
                               ErrorInfo::from(error));
        throw;
    }
}

QCoro::Task<TicketTotals> TicketsService::readTotals(TicketQuery query) {
    try {
        auto read = [query](QSqlDatabase& db, ReadLog&) {
            const ReadSnapshot snapshot(db);
            return sumTotals(db, query);
        };
        auto task = readLogged<TicketTotals>(std::move(read));
        TicketTotals totals = co_await std::move(task);
        co_return totals;
    } catch (const std::exception& error) {
        ticketsLogger().severe(QStringLiteral("Error al obtener tickets: ") +
                                   ErrorInfo::textOf(error),
                               ErrorInfo::from(error));
        throw;
    }
}

QCoro::Task<Json> TicketsService::readTicketStatistics() {
    try {
        auto read = [](QSqlDatabase& db, ReadLog&) {
            const ReadSnapshot snapshot(db);
            const TicketTotals totals = sumTotals(db, {});
            const Filter credits =
                filterFor(Kind::Credit, std::nullopt, std::nullopt, std::nullopt);
            QSqlQuery count = DatabaseService::select(
                db,
                QStringLiteral("SELECT (SELECT COUNT(*) FROM credits WHERE %1) + "
                               "(SELECT COUNT(*) FROM wins WHERE %2)")
                    .arg(credits.text, DatabaseService::realRowsOnly),
                credits.args);
            const qint64 tickets = count.next() ? count.value(0).toLongLong() : 0;
            return statisticsOf(tickets, totals);
        };
        auto task = readLogged<Json>(std::move(read));
        Json stats = co_await std::move(task);
        ticketsLogger().info(QStringLiteral("Estadísticas de tickets: ") + statisticsText(stats));
        co_return stats;
    } catch (const std::exception& error) {
        ticketsLogger().severe(QStringLiteral("Error al obtener estadísticas de tickets: ") +
                                   ErrorInfo::textOf(error),
                               ErrorInfo::from(error));
        throw;
    }
}

Json TicketsService::getTicketStatistics() {
    try {
        const std::vector<Ticket> tickets = getTickets();
        Json stats = statisticsOf(static_cast<qint64>(tickets.size()), TicketTotals::of(tickets));
        ticketsLogger().info(QStringLiteral("Estadísticas de tickets: ") + statisticsText(stats));
        return stats;
    } catch (const std::exception& error) {
        ticketsLogger().severe(QStringLiteral("Error al obtener estadísticas de tickets: ") +
                                   ErrorInfo::textOf(error),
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
        ticketsLogger().warning(QStringLiteral("Error al obtener nombre de máquina para ") +
                                    machineId + QStringLiteral(": ") + ErrorInfo::textOf(error),
                                ErrorInfo::from(error));
        return fallback;
    }
}
