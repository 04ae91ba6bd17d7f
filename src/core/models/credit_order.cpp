#include "core/models/credit_order.h"

QString CreditOrderProgress::remainderText() const {
    return QStringLiteral("Faltan $%1 de $%2").arg(unsent).arg(order.requested);
}
