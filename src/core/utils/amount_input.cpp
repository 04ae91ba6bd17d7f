#include "core/utils/amount_input.h"

#include <QLocale>
#include <QRegularExpression>

AmountInput::Checked AmountInput::check(const QString& text) {
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return {std::nullopt, QStringLiteral("Ingrese un monto")};
    static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]{1,2})?$"));
    // A negative number is a number: what is wrong with it is its sign.
    static const QRegularExpression negative(QStringLiteral("^-[0-9]+(\\.[0-9]{1,2})?$"));
    if (negative.match(typed).hasMatch())
        return {std::nullopt, QStringLiteral("El monto debe ser mayor a 0")};
    bool ok = false;
    const double amount = plain.match(typed).hasMatch() ? QLocale::c().toDouble(typed, &ok) : 0.0;
    if (!ok || amount > maxAmount)
        return {std::nullopt, QStringLiteral("Ingrese un número válido")};
    if (!(amount > 0))
        return {std::nullopt, QStringLiteral("El monto debe ser mayor a 0")};
    return {amount, {}};
}
