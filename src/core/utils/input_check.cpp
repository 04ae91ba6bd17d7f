/*
 * Checks values from outside and returns the Spanish reason for the first rule broken, or none.
 * The prize limit comes from the deployment settings, with a default when that value is unusable.
 */
#include "core/utils/input_check.h"

#include "core/models/money.h"
#include "core/platform/deployment.h"
#include "core/platform/logger.h"
#include "core/platform/text_format.h"

#include <QList>
#include <cmath>

std::optional<QString> InputCheck::amountProblem(double amount, double max) {
    // NaN and infinities are refused first, because every comparison below is false for NaN.
    if (!std::isfinite(amount))
        return QStringLiteral("amount debe ser un número finito");
    if (amount <= 0)
        return QStringLiteral("amount debe ser un número positivo");
    if (amount > max)
        return QStringLiteral("amount excede el máximo permitido (%1)").arg(TextFormat::real(max));
    // Whole cents, and at least one of them.
    const std::optional<Money> money = Money::fromReal(amount);
    // A result of none or of less than one cent is refused, so only amounts that come to at least
    // one whole cent pass.
    if (!money || money->cents() < 1)
        return QStringLiteral("amount debe tener como máximo dos decimales");
    return std::nullopt;
}

std::optional<QString> InputCheck::machineIdProblem(const QString& machineId) {
    if (machineId.isEmpty())
        return QStringLiteral("machineId es requerido");
    // Characters are counted as code points, so one character outside the basic plane counts once
    // rather than as two UTF-16 units.
    const QList<uint> characters = machineId.toUcs4();
    if (characters.size() > maxMachineIdLength)
        return QStringLiteral("machineId no puede tener más de %1 caracteres")
            .arg(maxMachineIdLength);
    for (const uint c : characters) {
        if (!QChar::isPrint(char32_t(c)) || QChar::category(char32_t(c)) == QChar::Other_Format)
            return QStringLiteral("machineId contiene caracteres no válidos");
    }
    return std::nullopt;
}

double InputCheck::maxPrizeAmount() {
    const std::optional<QString> text = Deployment::value(Deployment::maxPrizeAmount);
    if (!text)
        return defaultMaxPrizeAmount;
    bool ok = false;
    // Surrounding spaces are ignored. Text that does not parse, an infinity, zero or a negative
    // value falls through to the default.
    const double value = text->trimmed().toDouble(&ok);
    if (ok && std::isfinite(value) && value > 0)
        return value;
    // This function-local flag means a bad value is warned about only once per process, even when
    // later calls meet a different bad value.
    static bool reported = false;
    if (!reported) {
        reported = true;
        // escapeControls keeps control characters in the configured text from breaking the log
        // line.
        Logger::get(QStringLiteral("Deployment"))
            .warning(QStringLiteral("maxPrizeAmount no es un número positivo (%1): se usa %2")
                         .arg(TextFormat::escapeControls(*text),
                              TextFormat::real(defaultMaxPrizeAmount)));
    }
    return defaultMaxPrizeAmount;
}
