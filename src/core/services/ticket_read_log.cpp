/*
 * Keeps a process-wide set of once-only keys and writes recorded entries to the TicketsService
 * logger when replay runs. A key that was already replayed is skipped until forgetReported clears
 * the set, so a row reported on one reload stays quiet on the next.
 */
#include "core/services/ticket_read_log.h"

#include "core/platform/logger.h"
#include "core/services/database_service.h"

#include <QSet>

namespace {

// Rows with an unreadable time, already reported: the lists reload often.
QSet<QString> reportedUnreadable;

} // namespace

void TicketReadLog::replay() const {
    for (const Entry& entry : m_entries) {
        if (!entry.onceKey.isEmpty()) {
            if (reportedUnreadable.contains(entry.onceKey))
                continue;
            reportedUnreadable.insert(entry.onceKey);
        }
        // A severe entry carries its exception only when one was recorded.
        if (!entry.severe)
            logger().info(entry.message);
        else if (entry.error)
            logger().severe(entry.message, ErrorInfo::from(entry.error));
        else
            logger().severe(entry.message);
    }
}

Logger& TicketReadLog::logger() {
    return Logger::get(QStringLiteral("TicketsService"));
}

void TicketReadLog::forgetReported() {
    reportedUnreadable.clear();
}

void TicketReadLog::logFailure(const QString& failure, const std::exception& error) {
    logger().severe(failure + ErrorInfo::textOf(error), ErrorInfo::from(error));
}

QSqlDatabase TicketReadLog::eventLoopConnection() {
    return DatabaseService::database();
}
