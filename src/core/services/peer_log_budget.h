#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <optional>

// How many lines one address may cause for one reason: at most perWindow per
// window, the rest counted and told by the next line that is written. A peer
// that varies its requests then costs as many lines as it sends kinds of
// fault, not as many as it sends requests.
class PeerLogBudget {
public:
    PeerLogBudget(int perWindow, std::chrono::milliseconds window);

    // The text to append to the line (empty when nothing was left out since
    // the last one), or none when the line is to be left out.
    std::optional<QString> admit(const QString& peer, QStringView kind);

    // Reasons followed at once; beyond it, those whose window has ended are
    // forgotten (their untold counts with them), so memory stays bounded.
    static constexpr qsizetype maxEntries = 1024;

private:
    struct Entry {
        qint64 windowStart = 0;
        int written = 0;
        int leftOut = 0;
    };

    void forgetEnded(qint64 now);

    int m_perWindow;
    qint64 m_windowMs;
    QHash<QString, Entry> m_entries;
};
