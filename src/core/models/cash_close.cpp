/*
 * Totals each amount column over a shift's lines. Each sum starts at zero, so a shift with no
 * lines sums to zero.
 */
#include "core/models/cash_close.h"

#include <numeric>

namespace {

// field points to one of CashCloseLine's cents members. The accumulator is qint64 from the start,
// so the sum stays 64-bit.
template <typename Field> qint64 sumOf(const std::vector<CashCloseLine>& lines, Field field) {
    return std::accumulate(
        lines.begin(), lines.end(), qint64{0},
        [field](qint64 sum, const CashCloseLine& line) { return sum + line.*field; });
}

} // namespace

qint64 CashCloseFigures::soldCents() const {
    return sumOf(lines, &CashCloseLine::soldCents);
}

qint64 CashCloseFigures::paidCents() const {
    return sumOf(lines, &CashCloseLine::paidCents);
}

qint64 CashCloseFigures::pendingCents() const {
    return sumOf(lines, &CashCloseLine::pendingCents);
}

qint64 CashCloseFigures::inDoubtCents() const {
    return sumOf(lines, &CashCloseLine::inDoubtCents);
}
