#include "core/utils/amount_input.h"

AmountInput::Checked AmountInput::check(const QString& text) {
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return {std::nullopt, QStringLiteral("Ingrese un monto")};
    // A sign is only worth a word when it makes the amount not positive.
    const std::optional<Money> amount =
        typed.startsWith(QLatin1Char('+')) ? std::nullopt : Money::parse(typed);
    if (!amount || *amount > maxAmount)
        return {std::nullopt, QStringLiteral("Ingrese un número válido")};
    if (amount->cents() <= 0)
        return {std::nullopt, QStringLiteral("El monto debe ser mayor a 0")};
    return {amount, {}};
}
