/*
 * Formats how much of an order is still unsent, reading both figures as whole money units.
 */
#include "core/models/credit_order.h"

#include "core/models/money.h"

QString CreditOrderProgress::remainderText() const {
    return QStringLiteral("Faltan %1 de %2")
        .arg(Money::fromUnits(unsent).text(), Money::fromUnits(order.requested).text());
}
