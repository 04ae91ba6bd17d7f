#pragma once

#include <QString>
#include <optional>

// Checks for values that come from outside (boards, the backend, files):
// each answer is the reason in Spanish, for the peer or the log, or none
// when the value is sound.
class InputCheck {
public:
    static constexpr double defaultMaxPrizeAmount = 1000000.0;
    static constexpr qsizetype maxMachineIdLength = 64;

    // Finite, above zero, whole cents, not above max.
    static std::optional<QString> amountProblem(double amount, double max);
    // Printable text of 1 to maxMachineIdLength characters, no control characters.
    static std::optional<QString> machineIdProblem(const QString& machineId);
    // The deployment value maxPrizeAmount, or the default when it is missing
    // or not a positive number (logged once).
    static double maxPrizeAmount();
};
