/*
 * Tests the credit button tables and the stored config type. initializeCreditConfig reads the
 * stored text and selects custom1 only for exactly "custom1". setCreditConfig switches the current
 * options and stores the type's name. CreditOption's text form, equality and hash are checked as
 * well.
 */
#include "core/models/credit_option.h"
#include "core/platform/settings_store.h"
#include "core/utils/settings_handler.h"
#include "support/async_test.h"
#include "support/temp_app_dirs.h"

#include <gtest/gtest.h>
#include <unordered_set>

TEST(CreditOption, OnlyTheExactTextCustom1LoadsTheCustomTable) {
    const std::pair<std::optional<QString>, CreditConfigType> cases[] = {
        {std::nullopt, CreditConfigType::defaultConfig},
        {"custom1", CreditConfigType::custom1},
        {"Custom1", CreditConfigType::defaultConfig},
        {"custom1 ", CreditConfigType::defaultConfig},
        {"defaultConfig", CreditConfigType::defaultConfig},
    };
    TempAppDirs dirs;
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored.value_or("(absent)").toStdString());
        // Each case first switches to custom1, so a fall back to defaultConfig is visible, then
        // stores or removes the text before initializing.
        awaitTask(setCreditConfig(CreditConfigType::custom1));
        // With no stored text, the key is removed, and that absence must also give defaultConfig.
        if (stored)
            SettingsHandler::setCreditConfigType(*stored);
        else
            SettingsStore::remove(QStringLiteral("creditConfigType"));
        awaitTask(initializeCreditConfig());
        EXPECT_EQ(currentCreditConfig(), expected);
    }
}

TEST(CreditOption, SettingTheTypeSwitchesTheButtonsAndIsStored) {
    TempAppDirs dirs;
    // Fresh directories start with the default table before any type has been set.
    EXPECT_EQ(currentCreditOptions(), defaultCreditOptions());
    awaitTask(setCreditConfig(CreditConfigType::custom1));
    EXPECT_EQ(SettingsHandler::getCreditConfigType(), "custom1");
    EXPECT_EQ(currentCreditOptions(), custom1CreditOptions());
    // Index 5 is the sixth entry of the seven-entry custom1 table, with label, machineValue and
    // realValue in that order.
    EXPECT_EQ(currentCreditOptions()[5], (CreditOption{1000, 5000, 1000}));
    awaitTask(setCreditConfig(CreditConfigType::defaultConfig));
    EXPECT_EQ(SettingsHandler::getCreditConfigType(), "defaultConfig");
    EXPECT_EQ(defaultCreditOptions().size(), 6u);
    EXPECT_EQ(custom1CreditOptions().size(), 7u);
}

TEST(CreditOption, TextFormsEqualityAndHash) {
    EXPECT_EQ(toString(CreditConfigType::custom1), "CreditConfigType.custom1");
    EXPECT_EQ(toString(CreditConfigType::defaultConfig), "CreditConfigType.defaultConfig");
    EXPECT_EQ((CreditOption{10, 50, 10}).toString(),
              "CreditOption(label: 10, machineValue: 50, realValue: 10)");
    const std::unordered_set<CreditOption> set(custom1CreditOptions().begin(),
                                               custom1CreditOptions().end());
    // All seven custom1 options are distinct under the hash and equality.
    EXPECT_EQ(set.size(), 7u);
    EXPECT_TRUE(set.contains(CreditOption{200, 1000, 200}));
    // Lookup compares all three fields, so an option differing only in realValue is not found.
    EXPECT_FALSE(set.contains(CreditOption{200, 1000, 201}));
}
