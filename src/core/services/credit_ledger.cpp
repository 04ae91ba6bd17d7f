/*
 * Moves every stored credit row through one fixed table of (state, event) -> state moves, and
 * writes each move as a single UPDATE guarded by the row's current stored condition. Calls read
 * rows into Entry values with entriesWhere and entryOf, take the target from next, and pass both
 * to write, which changes the row only if it still holds the state that was read; a lost race
 * returns false instead of moving the row twice. Waiting and Out share the "pendiente" status and
 * differ only in whether sentAt is set, so reads, guards and writes always pair status with
 * sentAt. insert takes a new row's starting state from the same table, and every successful write
 * or insert notifies TransactionUpdates.
 */
#include "core/services/credit_ledger.h"

#include "core/models/money.h"
#include "core/platform/clock.h"
#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/audit_trail.h"
#include "core/services/database_service.h"
#include "core/services/transaction_updates.h"

#include <QStringList>
#include <QVariant>
#include <array>

namespace {

using State = CreditLedger::State;
using Event = CreditLedger::Event;

Logger& creditLedgerLogger() {
    return Logger::get(QStringLiteral("CreditLedger"));
}

// One row of the move table; an empty `from` marks an event that creates a row rather than moving
// an existing one.
struct Transition {
    std::optional<State> from;
    Event event;
    State to;
};

// Every move a credit can make. Anything not listed changes nothing.
constexpr std::array transitions{
    Transition{std::nullopt, Event::Create, State::Waiting},
    Transition{std::nullopt, Event::Send, State::Out},
    Transition{std::nullopt, Event::Import, State::Delivered},
    Transition{State::Failed, Event::Retry, State::Out},
    Transition{State::Out, Event::AnswerDelivered, State::Delivered},
    Transition{State::Out, Event::AnswerInDoubt, State::InDoubt},
    Transition{State::Out, Event::AnswerFailed, State::Failed},
    // The board's own word settles a credit it may have: "true" even one
    // that was written off as failed, "false" only one still open.
    Transition{State::Waiting, Event::AckDelivered, State::Delivered},
    Transition{State::Out, Event::AckDelivered, State::Delivered},
    Transition{State::InDoubt, Event::AckDelivered, State::Delivered},
    Transition{State::Failed, Event::AckDelivered, State::Delivered},
    Transition{State::Waiting, Event::AckRefused, State::Failed},
    Transition{State::Out, Event::AckRefused, State::Failed},
    Transition{State::InDoubt, Event::AckRefused, State::Failed},
    // Handed over in an answer nobody confirms: in doubt until acknowledged.
    Transition{State::Waiting, Event::Poll, State::InDoubt},
    Transition{State::Out, Event::Restart, State::InDoubt},
    Transition{State::InDoubt, Event::SettleDelivered, State::Delivered},
    Transition{State::InDoubt, Event::SettleFailed, State::Failed},
    // A failed credit ends by its own retry, by a new attempt of its split
    // step, or by a void; never beside a second credit for the same money.
    Transition{State::Failed, Event::Replace, State::Replaced},
    Transition{State::Failed, Event::Void, State::Voided},
    // The board's "true" is the truth even for an attempt written off.
    Transition{State::Replaced, Event::AckDelivered, State::Delivered},
    Transition{State::Voided, Event::AckDelivered, State::Delivered},
};

// The lists hold each value once, in order, from the first: nothing is skipped.
template <typename E, std::size_t N> constexpr bool everyValueInOrder(const std::array<E, N>& all) {
    // Each element's underlying value must equal its index, so allStates and allEvents must list
    // the enumerators from 0 in declaration order. A reordered or missing entry fails the
    // static_asserts below at compile time.
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(all[i]) != i)
            return false;
    }
    return true;
}
static_assert(everyValueInOrder(CreditLedger::allStates));
static_assert(everyValueInOrder(CreditLedger::allEvents));

// Events that put the request in a board's hands: the mark is stored with them.
bool handsOver(Event event) {
    // insert and write both use this to decide whether to stamp sentAt. For example, Retry moves
    // Failed to Out, and the sentAt stamp is what makes the "pendiente" row read back as Out
    // rather than Waiting.
    return event == Event::Send || event == Event::Retry || event == Event::Poll;
}

// Maps the stored status and whether sentAt is set to a State. An unknown status gives none, so
// entryOf drops the row and applyTo reports it as missing or of unknown state.
std::optional<State> stateOf(const QString& status, bool sent) {
    if (status == Credit::pendiente)
        return sent ? State::Out : State::Waiting;
    if (status == Credit::entregado)
        return State::Delivered;
    if (status == Credit::sinConfirmar)
        return State::InDoubt;
    if (status == Credit::fallido)
        return State::Failed;
    if (status == Credit::reemplazado)
        return State::Replaced;
    if (status == Credit::anulado)
        return State::Voided;
    return std::nullopt;
}

// The stored condition of a state, for a guarded update.
QString conditionOf(State state) {
    // Waiting and Out also need the sentAt test; a guard on status alone would let a move computed
    // from Waiting also match a row that was already handed over. This text is pasted into SQL,
    // not bound.
    switch (state) {
    case State::Waiting:
        return QStringLiteral("status = 'pendiente' AND sentAt IS NULL");
    case State::Out:
        return QStringLiteral("status = 'pendiente' AND sentAt IS NOT NULL");
    default:
        return QStringLiteral("status = '%1'").arg(CreditLedger::statusText(state));
    }
}

// The column order must match the indexes read in entryOf. COALESCE falls back to the amount in
// whole units when machineAmount is null; for example, 2500 cents reads as 25.0.
const QString entryColumns = QStringLiteral(
    "id, machineId, amountCents, COALESCE(machineAmount, amountCents / 100.0), createdAt, "
    "status, "
    "sentAt, orderId, orderStep");

std::optional<CreditLedger::Entry> entryOf(const QSqlQuery& query) {
    // Index 6 is sentAt: a non-null value makes a "pendiente" row Out.
    const std::optional<State> state = stateOf(query.value(5).toString(), !query.value(6).isNull());
    if (!state)
        return std::nullopt;
    CreditLedger::Entry entry;
    entry.id = query.value(0).toLongLong();
    entry.machineId = query.value(1).toString();
    entry.amount = Money::fromCents(query.value(2).toLongLong());
    entry.machineAmount = query.value(3).toDouble();
    // An unparsable createdAt becomes an invalid QDateTime; the row is still kept.
    entry.createdAt = TextFormat::parseIso(query.value(4).toString()).value_or(QDateTime());
    entry.state = *state;
    // orderId stays empty for a credit of no order, and orderStep then reads as 0 from the null
    // column, so orderStep only means something when orderId is set.
    if (!query.value(7).isNull())
        entry.orderId = query.value(7).toLongLong();
    entry.orderStep = query.value(8).toInt();
    return entry;
}

// The condition is pasted into the SQL text and values travel through bindings. Rows come back in
// ascending id, and a row whose status entryOf cannot map is skipped.
std::vector<CreditLedger::Entry> entriesWhere(const QString& condition,
                                              const QVariantList& bindings) {
    QSqlQuery query = DatabaseService::select(QStringLiteral("SELECT ") + entryColumns +
                                                  QStringLiteral(" FROM credits WHERE ") +
                                                  condition + QStringLiteral(" ORDER BY id"),
                                              bindings);
    std::vector<CreditLedger::Entry> entries;
    while (query.next()) {
        if (auto entry = entryOf(query))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

// Waiting and Out both print as "pendiente", so a log line for Poll or Restart can show the same
// status on both sides.
QString moveText(const CreditLedger::Entry& entry, State to, Event event) {
    return QStringLiteral("Crédito %1 (máquina %2, %3): %4 -> %5 (%6)")
        .arg(entry.id)
        .arg(entry.machineId, entry.amount.text(), CreditLedger::statusText(entry.state),
             CreditLedger::statusText(to), CreditLedger::eventName(event));
}

// One guarded statement: the row moves only if it is still in the state the
// move was computed from.
// A reason is kept as the void's reason, or as why the credit failed or is in doubt.
bool write(const CreditLedger::Entry& entry, State to, Event event, const QString& reason = {}) {
    // Assembles one UPDATE: status, then an optional reason, sentAt and deliveredAt. The bindings
    // are appended in the same order, with the id last.
    QString sql = QStringLiteral("UPDATE credits SET status = ?");
    QVariantList bindings{CreditLedger::statusText(to)};
    // An empty reason leaves both reason columns as they are.
    if (!reason.isEmpty()) {
        // Only a move to Voided stores the reason in voidReason; a reason given with any other
        // target goes to failReason.
        sql += to == State::Voided ? QStringLiteral(", voidReason = ?")
                                   : QStringLiteral(", failReason = ?");
        bindings << reason;
    }
    // sentAt is stamped in the same statement as the status change, so a row is never out to a
    // board without its mark.
    if (handsOver(event)) {
        sql += QStringLiteral(", sentAt = ?");
        bindings << TextFormat::isoLocal(Clock::now());
    }
    // The shift close counts a credit in the shift it was delivered in.
    if (to == State::Delivered) {
        sql += QStringLiteral(", deliveredAt = ?");
        bindings << TextFormat::isoLocal(Clock::now());
    }
    // The guard is the state the move was computed from. If another write moved the row since it
    // was read, no row matches and the move is reported as not made.
    sql += QStringLiteral(" WHERE id = ? AND ") + conditionOf(entry.state);
    bindings << entry.id;
    // Exactly one row must change. Zero means the guard failed or the id does not exist.
    const bool moved = DatabaseService::exec(sql, bindings).numRowsAffected() == 1;
    if (moved)
        TransactionUpdates::notifyCreditsChanged();
    return moved;
}

// Creates a row and returns its id from lastInsertId.
qint64 insert(const QString& machineId, Money amount, std::optional<double> machineAmount,
              Event event, std::optional<CreditLedger::OrderStep> step = std::nullopt) {
    // Only Create, Send and Import start a row in the table: Create gives Waiting, Send gives Out,
    // and Import gives Delivered.
    const State state = *CreditLedger::next(std::nullopt, event);
    // Among the creating events only Send stamps sentAt; the others bind a null so sentAt stays
    // NULL and the row reads as Waiting or Delivered.
    const QVariant sentAt = handsOver(event) ? QVariant(TextFormat::isoLocal(Clock::now()))
                                             : QVariant(QMetaType::fromType<QString>());
    // Typed null values bind as SQL NULL for orderId and orderStep when no step is given.
    const QVariant noNumber(QMetaType::fromType<qlonglong>());
    const QSqlQuery query = DatabaseService::exec(
        QStringLiteral("INSERT INTO credits (machineId, amountCents, status, createdAt, isSynced, "
                       "syncStatus, machineAmount, sentAt, orderId, orderStep) VALUES (?, ?, ?, "
                       "?, 0, ?, ?, ?, ?, ?)"),
        {machineId, amount.cents(), CreditLedger::statusText(state),
         TextFormat::isoLocal(Clock::now()), DatabaseService::syncPending,
         machineAmount ? QVariant(*machineAmount) : QVariant(QMetaType::fromType<double>()), sentAt,
         step ? QVariant(step->orderId) : noNumber, step ? QVariant(step->index) : noNumber});
    TransactionUpdates::notifyCreditsChanged();
    return query.lastInsertId().toLongLong();
}

// A split order whose attempt failed after the order was finished has money
// unsent again.
void reopenOrderOf(const CreditLedger::Entry& entry, State to) {
    // Acts only when a move lands on Failed and the row belongs to an order. Clearing finishedAt
    // lets CreditOrders::unfinished list that order again, and an order already voided is left
    // alone. applyTo calls this only after a successful write.
    if (to != State::Failed || !entry.orderId)
        return;
    DatabaseService::exec(QStringLiteral("UPDATE credit_orders SET finishedAt = NULL WHERE id = ? "
                                         "AND voidedAt IS NULL"),
                          {*entry.orderId});
}

// Converts entries for the board's fetch lists. The amount comes from machineAmount through
// Money::fromStoredReal, the status is the state as read, and the last field is false.
std::vector<Credit> creditsOf(const std::vector<CreditLedger::Entry>& entries) {
    std::vector<Credit> credits;
    credits.reserve(entries.size());
    for (const CreditLedger::Entry& entry : entries)
        credits.push_back(Credit{entry.id, entry.machineId,
                                 Money::fromStoredReal(entry.machineAmount),
                                 CreditLedger::statusText(entry.state), entry.createdAt, false});
    return credits;
}

} // namespace

// Scans the table in order and returns the first matching (from, event) pair. For example,
// next(Failed, Retry) gives Out, and next(Delivered, AckRefused) gives none because no row lists
// that pair.
std::optional<CreditLedger::State> CreditLedger::next(std::optional<State> from, Event event) {
    for (const Transition& transition : transitions) {
        if (transition.from == from && transition.event == event)
            return transition.to;
    }
    return std::nullopt;
}

// Both Waiting and Out map to "pendiente"; the final return is reached only for a value outside
// the enumerators.
QString CreditLedger::statusText(State state) {
    switch (state) {
    case State::Waiting:
    case State::Out:
        return Credit::pendiente;
    case State::Delivered:
        return Credit::entregado;
    case State::InDoubt:
        return Credit::sinConfirmar;
    case State::Failed:
        return Credit::fallido;
    case State::Replaced:
        return Credit::reemplazado;
    case State::Voided:
        return Credit::anulado;
    }
    return Credit::pendiente;
}

// These names appear in the log lines and warnings built in this file.
QString CreditLedger::eventName(Event event) {
    switch (event) {
    case Event::Create:
        return QStringLiteral("creado");
    case Event::Send:
        return QStringLiteral("enviado a la tarjeta");
    case Event::Import:
        return QStringLiteral("importado");
    case Event::Retry:
        return QStringLiteral("reintento");
    case Event::AnswerDelivered:
        return QStringLiteral("respuesta: confirmado");
    case Event::AnswerInDoubt:
        return QStringLiteral("respuesta: sin confirmación");
    case Event::AnswerFailed:
        return QStringLiteral("respuesta: no llegó");
    case Event::AckDelivered:
        return QStringLiteral("ACK true");
    case Event::AckRefused:
        return QStringLiteral("ACK false");
    case Event::Poll:
        return QStringLiteral("entregado a la tarjeta por consulta de pendientes");
    case Event::Restart:
        return QStringLiteral("programa cerrado durante el envío");
    case Event::SettleDelivered:
        return QStringLiteral("resuelto a mano: entregado");
    case Event::SettleFailed:
        return QStringLiteral("resuelto a mano: fallido");
    case Event::Replace:
        return QStringLiteral("reemplazado por un nuevo intento del tramo");
    case Event::Void:
        return QStringLiteral("anulado");
    }
    return {};
}

qint64 CreditLedger::create(const QString& machineId, Money amount,
                            std::optional<double> machineAmount) {
    return insert(machineId, amount, machineAmount, Event::Create);
}

qint64 CreditLedger::send(const QString& machineId, Money amount, double machineAmount) {
    return insert(machineId, amount, machineAmount, Event::Send);
}

// Failed attempts of the same step are collected before the savepoint, so the replacement writes
// and the new row's insert run together inside it.
qint64 CreditLedger::sendStep(const QString& machineId, Money amount, double machineAmount,
                              OrderStep step) {
    std::vector<Entry> replaced;
    for (const Entry& attempt : attemptsOf(step.orderId)) {
        if (attempt.orderStep == step.index && attempt.state == State::Failed)
            replaced.push_back(attempt);
    }
    qint64 id = 0;
    DatabaseService::withSavepoint(QStringLiteral("credit_step"), [&] {
        for (const Entry& attempt : replaced)
            write(attempt, State::Replaced, Event::Replace);
        id = insert(machineId, amount, machineAmount, Event::Send, step);
    });
    // Logging happens after the savepoint so that each line can name the new credit's id.
    for (const Entry& attempt : replaced)
        creditLedgerLogger().info(moveText(attempt, State::Replaced, Event::Replace) +
                                  QStringLiteral(" por el crédito %1").arg(id));
    return id;
}

// The starting state of Import is Delivered, so this returns that state's status text.
QString CreditLedger::importedStatus() {
    return statusText(*next(std::nullopt, Event::Import));
}

// Returns none both for a missing id and for a row whose status cannot be mapped.
std::optional<CreditLedger::Entry> CreditLedger::find(qint64 creditId) {
    std::vector<Entry> found = entriesWhere(QStringLiteral("id = ?"), {creditId});
    if (found.empty())
        return std::nullopt;
    return found.front();
}

std::vector<CreditLedger::Entry> CreditLedger::attemptsOf(qint64 orderId) {
    return entriesWhere(QStringLiteral("orderId = ?"), {orderId});
}

// The status literal is the stored text of Failed. The newest row is the one with the highest id.
// Split-order attempts are excluded because sendStep takes over their failed attempts.
std::optional<CreditLedger::Entry> CreditLedger::latestFailed(const QString& machineId) {
    QSqlQuery query = DatabaseService::select(
        QStringLiteral("SELECT ") + entryColumns +
            QStringLiteral(
                " FROM credits WHERE status = 'fallido' AND machineId = ? AND orderId IS "
                "NULL ORDER BY id DESC LIMIT 1"),
        {machineId});
    return query.next() ? entryOf(query) : std::nullopt;
}

bool CreditLedger::apply(qint64 creditId, Event event, const QString& reason) {
    return applyTo(creditId, find(creditId), event, reason);
}

// Has three outcomes: no entry logs a warning, an event the table does not list for this state
// logs a warning, and a lost guarded write returns false without a log line.
bool CreditLedger::applyTo(qint64 creditId, const std::optional<Entry>& entry, Event event,
                           const QString& reason) {
    if (!entry) {
        creditLedgerLogger().warning(
            QStringLiteral("Crédito %1: no existe o su estado es desconocido (%2)")
                .arg(creditId)
                .arg(eventName(event)));
        return false;
    }
    const std::optional<State> to = next(entry->state, event);
    if (!to) {
        creditLedgerLogger().warning(QStringLiteral("Crédito %1: %2 no cambia un crédito %3")
                                         .arg(creditId)
                                         .arg(eventName(event), statusText(entry->state)));
        return false;
    }
    if (!write(*entry, *to, event, reason))
        return false;
    // Runs only after the row has moved, so a failed write never reopens an order.
    reopenOrderOf(*entry, *to);
    creditLedgerLogger().info(moveText(*entry, *to, event));
    return true;
}

bool CreditLedger::acknowledge(qint64 creditId, const QString& machineId, bool ack) {
    const std::optional<Entry> entry = find(creditId);
    // Rejects only an existing row of another machine; a missing row still goes to applyTo, which
    // logs it as not found.
    if (entry && entry->machineId != machineId) {
        creditLedgerLogger().warning(
            QStringLiteral("Crédito %1: ACK de la máquina %2, pero es de la máquina "
                           "%3; no cambia")
                .arg(creditId)
                .arg(machineId, entry->machineId));
        return false;
    }
    // A refusal moves the row to Failed, so write stores this reason in failReason.
    return applyTo(creditId, entry, ack ? Event::AckDelivered : Event::AckRefused,
                   ack ? QString() : QStringLiteral("la máquina respondió que no lo acreditó"));
}

bool CreditLedger::settle(qint64 creditId, bool delivered) {
    // The row is read once before the move so that the audit record can show the state and details
    // it had.
    const std::optional<Entry> before = find(creditId);
    const Event event = delivered ? Event::SettleDelivered : Event::SettleFailed;
    if (!applyTo(creditId, before, event))
        return false;
    // `before` is set here because applyTo fails on an empty entry. The target is recomputed with
    // next and matches the one written. Only InDoubt lists the settle events; for example,
    // settling an Out row returns false.
    AuditTrail::record(
        QStringLiteral("Crédito %1 de la máquina %2 por %3 (%4) resuelto a mano")
            .arg(creditId)
            .arg(before->machineId, before->amount.text(), TextFormat::isoLocal(before->createdAt)),
        statusText(before->state), statusText(*next(before->state, event)));
    return true;
}

// Checks for Failed directly rather than through next; the table's (Failed, Void) -> Voided row
// gives the same move. No order is reopened because the target is not Failed.
bool CreditLedger::voidFailed(qint64 creditId, const QString& reason) {
    const std::optional<Entry> before = find(creditId);
    if (!before || before->state != State::Failed) {
        creditLedgerLogger().warning(
            QStringLiteral("Crédito %1: solo un crédito fallido se anula").arg(creditId));
        return false;
    }
    if (!write(*before, State::Voided, Event::Void, reason))
        return false;
    creditLedgerLogger().info(moveText(*before, State::Voided, Event::Void));
    AuditTrail::record(QStringLiteral("Crédito %1 de la máquina %2 por %3 (%4) anulado: %5")
                           .arg(creditId)
                           .arg(before->machineId, before->amount.text(),
                                TextFormat::isoLocal(before->createdAt), reason),
                       statusText(before->state), statusText(State::Voided));
    return true;
}

// Uses the same selection as poll but writes nothing, so the rows stay Waiting.
std::vector<Credit> CreditLedger::peek(const QString& machineId) {
    return creditsOf(entriesWhere(
        QStringLiteral("machineId = ? AND ") + conditionOf(State::Waiting), {machineId}));
}

std::vector<Credit> CreditLedger::poll(const QString& machineId) {
    const std::vector<Entry> waiting = entriesWhere(
        QStringLiteral("machineId = ? AND ") + conditionOf(State::Waiting), {machineId});
    if (waiting.empty())
        return {};
    // One statement for the whole list; the event loop runs nothing else
    // between the read above and this write.
    QVariantList bindings{statusText(*next(State::Waiting, Event::Poll)),
                          TextFormat::isoLocal(Clock::now())};
    for (const Entry& entry : waiting)
        bindings << entry.id;
    // One placeholder for each id; for example, three waiting rows give "?,?,?".
    const QStringList placeholders(static_cast<qsizetype>(waiting.size()), QStringLiteral("?"));
    // The Waiting guard is applied to each row as well, so a row already handed over is not
    // stamped again.
    DatabaseService::exec(QStringLiteral("UPDATE credits SET status = ?, sentAt = ? WHERE id IN "
                                         "(%1) AND ")
                                  .arg(placeholders.join(QLatin1Char(','))) +
                              conditionOf(State::Waiting),
                          bindings);
    TransactionUpdates::notifyCreditsChanged();
    for (const Entry& entry : waiting)
        creditLedgerLogger().info(moveText(entry, *next(State::Waiting, Event::Poll), Event::Poll));
    // Returns the credits as they were read, so their status text is "pendiente", not the in-doubt
    // status just written.
    return creditsOf(waiting);
}

int CreditLedger::settleInterrupted() {
    int settled = 0;
    // No machine filter: every "pendiente" row with sentAt set, across all machines.
    for (const Entry& entry : entriesWhere(conditionOf(State::Out), {})) {
        const State to = *next(State::Out, Event::Restart);
        // A row that moved since the read is skipped and not counted.
        if (!write(entry, to, Event::Restart))
            continue;
        ++settled;
        creditLedgerLogger().warning(
            QStringLiteral("Crédito %1 de la máquina %2 por %3 (%4) quedó enviado a la tarjeta "
                           "sin respuesta al cerrarse el programa: pasa a %5")
                .arg(entry.id)
                .arg(entry.machineId, entry.amount.text(), TextFormat::isoLocal(entry.createdAt),
                     statusText(to)));
    }
    return settled;
}
