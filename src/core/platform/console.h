#pragma once

#include <QString>
#include <functional>

// The console channel of start-up messages and log lines (standard output;
// tests capture it). While the event loop runs, lines are gathered and written
// together once control returns to the loop: one write per pass instead of
// one per line, which a busy server logging every request would pay for.
class Console {
public:
    static void print(const QString& line);
    // Writes what is gathered now (before an abort, after a warning).
    static void flush();
    static void setSink(std::function<void(const QString&)> sink);
    static void resetSink();
};
