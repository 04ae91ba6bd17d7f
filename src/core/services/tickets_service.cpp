/*
 * Serves ticket lists, pages, totals and statistics. The _get and get methods run on the
 * event-loop thread through readHere and failureLogged. The coroutines run the read on the reading
 * thread through readLogged and replay its log here. Event-loop reads name machines through
 * _getMachineName, which caches names by machine id and by address and drops both caches whenever
 * MachineUpdates::revision moves. Coroutine reads instead take a MachineNames source up front and
 * build its book on the reading thread.
 */
#include "core/services/tickets_service.h"

#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/database_service.h"
#include "core/services/machine_names.h"
#include "core/services/machine_updates.h"
#include "core/services/read_snapshot.h"
#include "core/services/ticket_list_reader.h"
#include "core/services/ticket_read_log.h"
#include "core/services/ticket_totals_reader.h"
#include "core/utils/machine_alias.h"
#include "core/utils/settings_handler.h"

#include <QHash>
#include <functional>

namespace {

// Names are learned again after the machines are saved or a board reports a
// new address or firmware (MachineUpdates); reports in between cost nothing.
QHash<QString, QString> nameByMachineId;
QHash<QString, QString> nameByAddress;
// The revision the caches were filled under; a different current revision means they are stale.
quint64 namesRevision = 0;

const QString ticketsFailure = QStringLiteral("Error al obtener tickets: ");
const QString statisticsFailure = QStringLiteral("Error al obtener estadísticas de tickets: ");

// On the event-loop thread: names from the cache of _getMachineName.
const TicketListReader::NameOf cachedNames = [](const QString& machineId) {
    return TicketsService::_getMachineName(machineId);
};

std::vector<Ticket> ticketsOf(TicketKind kind, const std::optional<QDateTime>& startDate,
                              const std::optional<QDateTime>& endDate,
                              const std::optional<QString>& machineId) {
    // Runs on the event loop's connection and replays the read's log before returning or
    // rethrowing.
    return TicketReadLog::readHere([&](const QSqlDatabase& db, TicketReadLog& log) {
        std::vector<Ticket> tickets;
        TicketListReader::append(kind, db, {startDate, endDate, machineId}, cachedNames, log,
                                 tickets);
        return tickets;
    });
}

} // namespace

std::vector<Ticket> TicketsService::_getCreditsForTickets(const std::optional<QDateTime>& startDate,
                                                          const std::optional<QDateTime>& endDate,
                                                          const std::optional<QString>& machineId) {
    return ticketsOf(TicketKind::Credit, startDate, endDate, machineId);
}

std::vector<Ticket> TicketsService::_getWinsForTickets(const std::optional<QDateTime>& startDate,
                                                       const std::optional<QDateTime>& endDate,
                                                       const std::optional<QString>& machineId) {
    return ticketsOf(TicketKind::Prize, startDate, endDate, machineId);
}

std::vector<Ticket> TicketsService::getTickets(std::optional<QDateTime> startDate,
                                               std::optional<QDateTime> endDate,
                                               std::optional<QString> machineId) {
    // A failure is logged with ticketsFailure and rethrown, after readHere has already replayed
    // what the read found.
    return TicketReadLog::failureLogged(ticketsFailure, [&] {
        TicketReadLog::logger().info(QStringLiteral("Obteniendo tickets desde la base de datos"));
        std::vector<Ticket> tickets =
            TicketReadLog::readHere([&](const QSqlDatabase& db, TicketReadLog& log) {
                return TicketListReader::all(db, {startDate, endDate, machineId}, cachedNames, log);
            });
        TicketReadLog::logger().info(QStringLiteral("Tickets obtenidos: %1").arg(tickets.size()));
        return tickets;
    });
}

QCoro::Task<std::vector<Ticket>> TicketsService::readTickets(TicketQuery query) {
    TicketReadLog::logger().info(QStringLiteral("Obteniendo tickets desde la base de datos"));
    // The name sources are taken here, on the calling thread, and only turned into a book inside
    // the read, on the reading thread's connection. The book is passed by std::ref so the NameOf
    // wraps it without copying.
    auto read = [query, names = MachineNames::Sources::take()](QSqlDatabase& db,
                                                               TicketReadLog& log) mutable {
        MachineNames book = names.book(db);
        // The snapshot is made before either table is read and lives until the lambda returns.
        const ReadSnapshot snapshot(db);
        return TicketListReader::all(db, query, std::ref(book), log);
    };
    auto task = TicketReadLog::readLogged<std::vector<Ticket>>(ticketsFailure, std::move(read));
    std::vector<Ticket> tickets = co_await std::move(task);
    TicketReadLog::logger().info(QStringLiteral("Tickets obtenidos: %1").arg(tickets.size()));
    co_return tickets;
}

QCoro::Task<TicketsService::TicketPage> TicketsService::readFirstPage(TicketQuery query,
                                                                      int pageSize) {
    auto read = [query, pageSize, names = MachineNames::Sources::take()](
                    QSqlDatabase& db, TicketReadLog& log) mutable {
        MachineNames book = names.book(db);
        const ReadSnapshot snapshot(db);
        TicketPage found;
        std::vector<Ticket> credits;
        std::vector<Ticket> prizes;
        // append returns the number of rows it read, so a page is full when it reached pageSize; a
        // full page may leave older rows unread.
        const bool creditsFull =
            TicketListReader::append(TicketKind::Credit, db, query, std::ref(book), log, credits,
                                     pageSize) == pageSize;
        const bool prizesFull =
            TicketListReader::append(TicketKind::Prize, db, query, std::ref(book), log, prizes,
                                     pageSize) == pageSize;
        // Example with pageSize 50: 12 credits and 30 prizes means both tables were read whole.
        // The list is then read again without a limit, to bring in the undated rows the paged
        // reads skip.
        found.complete = !creditsFull && !prizesFull;
        // A short list is read whole: with its rows whose time is not a date.
        if (found.complete) {
            found.tickets = TicketListReader::all(db, query, std::ref(book), log);
            return found;
        }
        // At least one page is full here: only the part both pages surely cover is kept, at most
        // pageSize tickets, and found.complete stays false.
        found.tickets = TicketListReader::newestOfPages(
            {{&credits, creditsFull}, {&prizes, prizesFull}}, pageSize);
        return found;
    };
    auto task = TicketReadLog::readLogged<TicketPage>(ticketsFailure, std::move(read));
    co_return co_await std::move(task);
}

QCoro::Task<TicketTotals> TicketsService::readTotals(TicketQuery query) {
    auto read = [query](QSqlDatabase& db, TicketReadLog&) {
        const ReadSnapshot snapshot(db);
        return TicketTotalsReader::sum(db, query);
    };
    auto task = TicketReadLog::readLogged<TicketTotals>(ticketsFailure, std::move(read));
    co_return co_await std::move(task);
}

QCoro::Task<Json> TicketsService::readTicketStatistics() {
    auto read = [](QSqlDatabase& db, TicketReadLog&) {
        const ReadSnapshot snapshot(db);
        // An empty selection has no dates, so sum adds no undated rows and totals every real
        // ticket.
        const TicketTotals totals = TicketTotalsReader::sum(db, {});
        // The totals and the count run under the same snapshot.
        return TicketTotalsReader::statisticsOf(TicketTotalsReader::countTickets(db), totals);
    };
    auto task = TicketReadLog::readLogged<Json>(statisticsFailure, std::move(read));
    Json stats = co_await std::move(task);
    TicketReadLog::logger().info(QStringLiteral("Estadísticas de tickets: ") +
                                 statisticsText(stats));
    co_return stats;
}

Json TicketsService::getTicketStatistics() {
    return TicketReadLog::failureLogged(statisticsFailure, [] {
        // Reads every ticket through getTickets and totals them in memory with TicketTotals::of,
        // where readTicketStatistics lets the database do the sums.
        const std::vector<Ticket> tickets = getTickets();
        Json stats = TicketTotalsReader::statisticsOf(static_cast<qint64>(tickets.size()),
                                                      TicketTotals::of(tickets));
        TicketReadLog::logger().info(QStringLiteral("Estadísticas de tickets: ") +
                                     statisticsText(stats));
        return stats;
    });
}

QString TicketsService::statisticsText(const Json& stats) {
    QList<QPair<QString, QString>> entries;
    // Floating values, such as paymentRate, go through TextFormat::real; all others, including a
    // paymentRate of integer 0, are written as whole numbers.
    for (const auto& [key, value] : stats.items())
        entries.append({fromStd(key), value.is_number_float()
                                          ? TextFormat::real(value.get<double>())
                                          : QString::number(value.get<qint64>())});
    return TextFormat::mapText(entries);
}

// Restores the state of a fresh run: empty name caches, taken as current for the present revision,
// and no once-only keys reported.
void TicketsService::resetForTests() {
    nameByMachineId.clear();
    nameByAddress.clear();
    namesRevision = MachineUpdates::revision();
    TicketReadLog::forgetReported();
}

QString TicketsService::_getMachineName(const QString& machineId) {
    // Checked on every call, so a stale name never outlives a revision change.
    if (namesRevision != MachineUpdates::revision()) {
        nameByMachineId.clear();
        nameByAddress.clear();
        namesRevision = MachineUpdates::revision();
    }
    if (const auto cached = nameByMachineId.constFind(machineId); cached != nameByMachineId.cend())
        return *cached;
    // Example: id 7 with no known address is named "Máquina 7", and that fallback is cached.
    const QString fallback = QStringLiteral("Máquina ") + machineId;
    try {
        const std::optional<QString> address =
            MachineAlias::addressOf(machineId, DatabaseService::getAllKeepAlives());
        if (!address) {
            nameByMachineId.insert(machineId, fallback);
            return fallback;
        }
        // Ids that resolve to the same address share one settings lookup.
        if (const auto cached = nameByAddress.constFind(*address); cached != nameByAddress.cend()) {
            nameByMachineId.insert(machineId, *cached);
            return *cached;
        }
        // The name as configured, even blank.
        QString name = fallback;
        for (const Machine& machine : SettingsHandler::getMachines()) {
            // The configured address is trimmed before the comparison; the first machine with that
            // address wins.
            if (machine.ipAddr && machine.ipAddr->trimmed() == *address) {
                name = machine.name;
                break;
            }
        }
        nameByAddress.insert(*address, name);
        nameByMachineId.insert(machineId, name);
        return name;
    } catch (const std::exception& error) {
        TicketReadLog::logger().warning(QStringLiteral("Error al obtener nombre de máquina para ") +
                                            machineId + QStringLiteral(": ") +
                                            ErrorInfo::textOf(error),
                                        ErrorInfo::from(error));
        // The fallback is returned but not cached, so the next call tries the lookup again.
        return fallback;
    }
}
