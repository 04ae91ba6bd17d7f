#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <memory>

// The call stack at one point of the program. Taking it is cheap; naming its
// functions (and files and lines, where debug information exists) is not, so
// that is done once, when the text is first read, on a thread of its own.
// Copies share the frames.
class StackTrace {
public:
    static constexpr int maxFrames = 32;

    StackTrace() = default;
    // The caller's stack, leaving out the given number of its innermost frames.
    static StackTrace capture(int skip = 0);

    // Starts reading what naming needs, off the event loop (once per run);
    // ready when the future is. The first trace read on the event loop
    // starts it too.
    static QFuture<QString> prepareNaming();

    enum class Naming {
        // Read on the event loop before naming is prepared:
        // "#0 0x... name in library (+0x...)", at once.
        unlessTheEventLoopWouldWait,
        // Waits for the names (the program is ending anyway).
        always,
    };

    bool isEmpty() const;
    // One line per frame: "#0 function at file:line". The first reading
    // decides the text of every copy.
    QString text(Naming naming = Naming::unlessTheEventLoopWouldWait) const;

private:
    struct Data;
    std::shared_ptr<Data> m_data;
};
