/*
 * Limits log lines per peer and reason with a separate time window for each pair. It counts the
 * lines it holds back and reports that count on the next line it lets through.
 */
#include "core/services/peer_log_budget.h"

#include "core/platform/clock.h"

PeerLogBudget::PeerLogBudget(int perWindow, std::chrono::milliseconds window)
    : m_perWindow(perWindow)
    , m_windowMs(window.count()) {}

std::optional<QString> PeerLogBudget::admit(const QString& peer, QStringView kind) {
    const qint64 now = Clock::msecsSinceEpoch();
    QString key;
    key.reserve(peer.size() + kind.size() + 1);
    key += peer;
    key += QLatin1Char('|');
    key += kind;
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        // Eviction is tried only when a new key is about to be added, so lookups of keys already
        // known never pay for it.
        if (m_entries.size() >= maxEntries)
            forgetEnded(now);
        it = m_entries.insert(key, Entry{now, 0, 0});
    }
    Entry& entry = it.value();
    // A window starts at the first line after the previous window ended, not on a fixed grid.
    if (now - entry.windowStart >= m_windowMs) {
        entry.windowStart = now;
        entry.written = 0;
    }
    if (entry.written >= m_perWindow) {
        ++entry.leftOut;
        return std::nullopt;
    }
    ++entry.written;
    // leftOut survives a window reset. Example: with perWindow 2, three lines in one window write
    // two and hold back one; the first line of the next window then gets " (y 1 más desde el aviso
    // anterior)".
    const int leftOut = std::exchange(entry.leftOut, 0);
    if (leftOut == 0)
        return QString();
    return QStringLiteral(" (y %1 más desde el aviso anterior)").arg(leftOut);
}

void PeerLogBudget::forgetEnded(qint64 now) {
    m_entries.removeIf(
        [this, now](const auto& entry) { return now - entry.value().windowStart >= m_windowMs; });
    // Every reason is in its window: a flood of addresses; start afresh.
    if (m_entries.size() >= maxEntries)
        m_entries.clear();
}
