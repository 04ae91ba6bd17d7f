/*
 * Turns a machine's money figures into card text, choosing the singular or plural by the unpaid
 * count.
 */
#include "core/models/machine_figures.h"

QString MachineFigures::unpaidText() const {
    if (unpaidCount == 0)
        return QStringLiteral("Sin premios por pagar");
    const QString what =
        unpaidCount == 1 ? QStringLiteral("premio por pagar") : QStringLiteral("premios por pagar");
    // For example, a count of 3 and 125000 cents give "3 premios por pagar, $1,250.00".
    return QStringLiteral("%1 %2, %3").arg(unpaidCount).arg(what, unpaidTotal.text());
}

QString MachineFigures::spokenText() const {
    return QStringLiteral("Vendido hoy %1, pagado hoy %2, %3")
        .arg(soldToday.text(), paidToday.text(), unpaidText());
}
