#pragma once

#include "simulators/board_simulator.h"
#include "support/temp_app_dirs.h"

#include <QString>
#include <gtest/gtest.h>
#include <vector>

// A fresh database, the machine link token, time limits shortened (a 30 s
// limit passes in 1.5 s) and one simulated board for machine "7".
class BoardFixture : public ::testing::Test {
protected:
    static inline const QString token = QStringLiteral("test-token");
    static constexpr double timeScale = 0.05;

    BoardFixture();
    void SetUp() override;

    // Column values of `credits` in id order.
    static std::vector<QString> storedStatuses();
    static std::vector<double> storedAmounts();
    // The `amount` of every credit request the board received, in order.
    std::vector<double> sentAmounts() const;

    TempAppDirs m_dirs;
    BoardSimulator m_board;
};
