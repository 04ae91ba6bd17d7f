#pragma once

#include "core/models/money.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <cstddef>
#include <vector>

// One credit button: what it shows, what the board is asked to credit and
// what money the agency records.
struct CreditOption {
    int label = 0;
    int machineValue = 0;
    int realValue = 0;

    QString toString() const;
    bool operator==(const CreditOption&) const = default;
};

template <> struct std::hash<CreditOption> {
    std::size_t operator()(const CreditOption& option) const noexcept {
        const std::hash<int> h;
        return h(option.label) ^ h(option.machineValue) ^ h(option.realValue);
    }
};

// Which table of buttons is in force.
enum class CreditConfigType { defaultConfig, custom1 };

QString toString(CreditConfigType type);

// Both tables in button order.
const std::vector<CreditOption>& defaultCreditOptions();
const std::vector<CreditOption>& custom1CreditOptions();

// The type in force for the whole process (defaultConfig until loaded).
CreditConfigType currentCreditConfig();
// The buttons of the type in force; read on every redraw.
const std::vector<CreditOption>& currentCreditOptions();
// The most a button of the table in force puts on a machine: anything more
// is likely a slip of the finger and is asked about first.
Money largestCreditButton();

// Loads the stored type: exactly "custom1" selects custom1, anything else
// (absent, other case, other text) the default table.
QCoro::Task<void> initializeCreditConfig();
// Takes effect at once, then stores the type's name.
QCoro::Task<void> setCreditConfig(CreditConfigType type);
