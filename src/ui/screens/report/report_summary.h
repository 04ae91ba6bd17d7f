#pragma once

#include "core/models/money.h"

#include <QWidget>
#include <array>

class QLabel;

// The report's totals, one line each: sold, paid, net, prizes paid (in
// green), prizes pending and credits in doubt (in orange).
class ReportSummary : public QWidget {
    Q_OBJECT
public:
    static constexpr std::size_t lineCount = 6;

    explicit ReportSummary(QWidget* parent = nullptr);

    void showTotals(const std::array<Money, lineCount>& totals);

private:
    std::array<QLabel*, lineCount> m_values{};
};
