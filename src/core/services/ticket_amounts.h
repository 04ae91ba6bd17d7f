#pragma once

#include "core/models/money.h"

#include <QString>
#include <QVariant>

class TicketReadLog;

// How a stored amount counts in the lists and totals.
namespace TicketAmounts {

// An amount no real ticket carries (none, not whole cents, or past any
// till) would turn every total into nonsense: it counts 0 and
// is logged once (when a log is given), the ticket is still listed.
Money counted(const QVariant& stored, const QString& table, qint64 id, TicketReadLog* log);

// The same rule in SQL, for totals the database adds up in cents: the
// amount of the rows that meet the condition.
QString countedSql(const QString& condition);

} // namespace TicketAmounts
