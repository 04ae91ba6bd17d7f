/*
 * Keeps the process-wide choice of credit-button table and hands out the matching table. The
 * choice starts as the default table, is replaced from the settings by initializeCreditConfig, and
 * is changed by setCreditConfig, which also stores it. Both tables are function-local statics, so
 * the references returned stay valid for the whole process.
 */
#include "core/models/credit_option.h"

#include "core/utils/settings_handler.h"

#include <algorithm>

namespace {

// Shared by every reader and written only by the two coroutines below, which run to completion
// without suspending.
CreditConfigType inForce = CreditConfigType::defaultConfig;

// Each name is both the stored setting and the suffix of toString, so renaming one changes how
// stored settings load.
const QString custom1Name = QStringLiteral("custom1");
const QString defaultName = QStringLiteral("defaultConfig");

} // namespace

QString CreditOption::toString() const {
    return QStringLiteral("CreditOption(label: %1, machineValue: %2, realValue: %3)")
        .arg(label)
        .arg(machineValue)
        .arg(realValue);
}

QString toString(CreditConfigType type) {
    return QStringLiteral("CreditConfigType.") +
           (type == CreditConfigType::custom1 ? custom1Name : defaultName);
}

const std::vector<CreditOption>& defaultCreditOptions() {
    // Each entry is label, machineValue, realValue; in this table all three are equal.
    static const std::vector<CreditOption> options{{50, 50, 50},       {100, 100, 100},
                                                   {250, 250, 250},    {500, 500, 500},
                                                   {1000, 1000, 1000}, {2000, 2000, 2000}};
    return options;
}

const std::vector<CreditOption>& custom1CreditOptions() {
    // The board receives five times the money amount.
    static const std::vector<CreditOption> options{
        {10, 50, 10},     {20, 100, 20},      {50, 250, 50},      {100, 500, 100},
        {200, 1000, 200}, {1000, 5000, 1000}, {2000, 10000, 2000}};
    return options;
}

CreditConfigType currentCreditConfig() {
    return inForce;
}

const std::vector<CreditOption>& currentCreditOptions() {
    return inForce == CreditConfigType::custom1 ? custom1CreditOptions() : defaultCreditOptions();
}

// Scans the table in force for the largest realValue, taken as whole units; for example, custom1
// gives 2000, which is $2,000.00.
Money largestCreditButton() {
    qint64 largest = 0;
    for (const CreditOption& option : currentCreditOptions())
        largest = std::max<qint64>(largest, option.realValue);
    return Money::fromUnits(largest);
}

QCoro::Task<void> initializeCreditConfig() {
    const auto stored = SettingsHandler::getCreditConfigType();
    inForce = stored == custom1Name ? CreditConfigType::custom1 : CreditConfigType::defaultConfig;
    co_return;
}

QCoro::Task<void> setCreditConfig(CreditConfigType type) {
    // The type changes in memory before it is stored, so readers see the new table as soon as this
    // runs.
    inForce = type;
    SettingsHandler::setCreditConfigType(type == CreditConfigType::custom1 ? custom1Name
                                                                           : defaultName);
    co_return;
}
