/*
 * Stores split credit orders, each a requested amount broken into planned steps kept as JSON text,
 * and derives their progress from the ledger's attempts instead of storing it. progressOf matches
 * each planned step by its index against the rows from CreditLedger::attemptsOf and adds the
 * step's real amount to confirmed, in doubt or unsent. finishedAt marks an order with nothing
 * unsent: finishIfDone sets it, and the ledger clears it when an attempt of the order fails.
 * voidRest ends the unsent remainder of an order and voids its failed attempts within one
 * savepoint.
 */
#include "core/services/credit_orders.h"

#include "core/models/money.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/logger.h"
#include "core/platform/text_format.h"
#include "core/services/audit_trail.h"
#include "core/services/credit_ledger.h"
#include "core/services/database_service.h"

#include <QVariant>
#include <algorithm>

namespace {

Logger& creditOrdersLogger() {
    return Logger::get(QStringLiteral("CreditOrders"));
}

// Each step is stored as a pair [machineAmount, realAmount]; for example, steps (500, 450) and
// (300, 270) become [[500,450],[300,270]].
QString stepsText(const std::vector<CreditOrder::Step>& steps) {
    Json list = Json::array();
    for (const CreditOrder::Step& step : steps)
        list.push_back(Json::array({step.machineAmount, step.realAmount}));
    return jsonText(list);
}

std::vector<CreditOrder::Step> stepsOf(const QString& text) {
    std::vector<CreditOrder::Step> steps;
    // The parse does not throw. Bad text yields a value that is not an array, so the order reads
    // back with no steps.
    const Json list = Json::parse(toStd(text), nullptr, false);
    if (!list.is_array())
        return steps;
    for (const Json& step : list) {
        // An entry that is not a pair of integers is skipped.
        if (step.is_array() && step.size() == 2 && step[0].is_number_integer() &&
            step[1].is_number_integer())
            steps.push_back({step[0].get<qint64>(), step[1].get<qint64>()});
    }
    return steps;
}

// The last column is a boolean expression that orderOf reads as `voided`.
const QString orderColumns =
    QStringLiteral("id, machineId, requestedAmount, machineAmount, plannedSteps, createdAt, "
                   "voidedAt IS NOT NULL");

CreditOrder orderOf(const QSqlQuery& query) {
    CreditOrder order;
    order.id = query.value(0).toLongLong();
    order.machineId = query.value(1).toString();
    // Amounts are stored as reals and rounded back to whole numbers here.
    order.requested = qRound64(query.value(2).toDouble());
    order.machineAmount = qRound64(query.value(3).toDouble());
    order.steps = stepsOf(query.value(4).toString());
    order.createdAt = TextFormat::parseIso(query.value(5).toString()).value_or(QDateTime());
    order.voided = query.value(6).toBool();
    return order;
}

std::vector<CreditOrder> ordersWhere(const QString& condition, const QVariantList& bindings) {
    QSqlQuery query = DatabaseService::select(QStringLiteral("SELECT ") + orderColumns +
                                                  QStringLiteral(" FROM credit_orders WHERE ") +
                                                  condition + QStringLiteral(" ORDER BY id"),
                                              bindings);
    std::vector<CreditOrder> orders;
    while (query.next())
        orders.push_back(orderOf(query));
    return orders;
}

// A step is sent once one of its attempts is, or may be, on the board.
bool onTheBoard(CreditLedger::State state) {
    return state != CreditLedger::State::Failed && state != CreditLedger::State::Replaced &&
           state != CreditLedger::State::Voided;
}

CreditOrderProgress progressOf(CreditOrder order) {
    CreditOrderProgress progress;
    const std::vector<CreditLedger::Entry> attempts = CreditLedger::attemptsOf(order.id);
    for (int index = 0; index < int(order.steps.size()); ++index) {
        const qint64 real = order.steps[std::size_t(index)].realAmount;
        bool delivered = false;
        bool sent = false;
        for (const CreditLedger::Entry& attempt : attempts) {
            if (attempt.orderStep != index || !onTheBoard(attempt.state))
                continue;
            sent = true;
            delivered = delivered || attempt.state == CreditLedger::State::Delivered;
        }
        // A delivered attempt outweighs the others. For example, a step with real amount 450 and
        // attempts Failed and InDoubt adds 450 to inDoubt; if one attempt is Delivered, it adds
        // 450 to confirmed.
        if (delivered)
            progress.confirmed += real;
        else if (sent)
            progress.inDoubt += real;
        else if (!order.voided) {
            progress.unsent += real;
            progress.unsentSteps.push_back(index);
        }
    }
    progress.order = std::move(order);
    return progress;
}

} // namespace

// The amounts are bound as doubles, and orderOf rounds them back.
qint64 CreditOrders::create(const QString& machineId, qint64 requested, qint64 machineAmount,
                            const std::vector<CreditOrder::Step>& steps) {
    const QSqlQuery query = DatabaseService::exec(
        QStringLiteral("INSERT INTO credit_orders (machineId, requestedAmount, machineAmount, "
                       "plannedSteps, createdAt) VALUES (?, ?, ?, ?, ?)"),
        {machineId, double(requested), double(machineAmount), stepsText(steps),
         TextFormat::isoLocal(Clock::now())});
    const qint64 id = query.lastInsertId().toLongLong();
    creditOrdersLogger().info(QStringLiteral("Orden de crédito %1 para la máquina %2: $%3 en %4 "
                                             "tramos %5")
                                  .arg(id)
                                  .arg(machineId)
                                  .arg(requested)
                                  .arg(steps.size())
                                  .arg(stepsText(steps)));
    return id;
}

std::optional<CreditOrderProgress> CreditOrders::progress(qint64 orderId) {
    std::vector<CreditOrder> found = ordersWhere(QStringLiteral("id = ?"), {orderId});
    if (found.empty())
        return std::nullopt;
    return progressOf(std::move(found.front()));
}

// An order with finishedAt still null but nothing unsent (every step confirmed or in doubt) is
// left out.
std::vector<CreditOrderProgress> CreditOrders::unfinished(const std::optional<QString>& machineId) {
    QString condition = QStringLiteral("finishedAt IS NULL");
    QVariantList bindings;
    if (machineId) {
        condition += QStringLiteral(" AND machineId = ?");
        bindings << *machineId;
    }
    std::vector<CreditOrderProgress> open;
    for (CreditOrder& order : ordersWhere(condition, bindings)) {
        CreditOrderProgress progress = progressOf(std::move(order));
        if (progress.unsent > 0)
            open.push_back(std::move(progress));
    }
    return open;
}

void CreditOrders::finishIfDone(const CreditOrderProgress& progress) {
    if (progress.unsent > 0)
        return;
    // The finishedAt IS NULL guard keeps the first finish time when this runs twice.
    DatabaseService::exec(QStringLiteral("UPDATE credit_orders SET finishedAt = ? WHERE id = ? AND "
                                         "finishedAt IS NULL"),
                          {TextFormat::isoLocal(Clock::now()), progress.order.id});
}

bool CreditOrders::voidRest(qint64 orderId, const QString& reason) {
    const std::optional<CreditOrderProgress> before = progress(orderId);
    // Refuses when the order is missing, voided, or has nothing unsent.
    if (!before || before->unsent <= 0) {
        creditOrdersLogger().warning(
            QStringLiteral("Orden de crédito %1: no queda nada sin enviar que anular")
                .arg(orderId));
        return false;
    }
    const QString now = TextFormat::isoLocal(Clock::now());
    // The order's void and the void of each of its failed attempts run in one savepoint; the
    // results of voidFailed are not checked.
    DatabaseService::withSavepoint(QStringLiteral("order_void"), [&] {
        DatabaseService::exec(
            QStringLiteral("UPDATE credit_orders SET finishedAt = ?, voidedAt = ?, "
                           "voidReason = ? WHERE id = ?"),
            {now, now, reason, orderId});
        for (const CreditLedger::Entry& attempt : CreditLedger::attemptsOf(orderId)) {
            if (attempt.state == CreditLedger::State::Failed)
                CreditLedger::voidFailed(attempt.id, reason);
        }
    });
    // The audit record shows the unsent part against the requested total, both converted with
    // Money::fromUnits.
    AuditTrail::record(
        QStringLiteral("Resto de la orden de crédito %1 de la máquina %2 (%3) "
                       "anulado: %4")
            .arg(orderId)
            .arg(before->order.machineId, TextFormat::isoLocal(before->order.createdAt), reason),
        QStringLiteral("%1 de %2 sin enviar")
            .arg(Money::fromUnits(before->unsent).text(),
                 Money::fromUnits(before->order.requested).text()),
        QStringLiteral("anulado"));
    return true;
}
