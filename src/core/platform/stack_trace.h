#pragma once

#include <QList>
#include <QString>
#include <memory>

// The call stack at one point of the program. Taking it is cheap; naming its
// functions (and files and lines, where debug information exists) is not, so
// that is done once, when the text is first read. Copies share the frames.
class StackTrace {
public:
    static constexpr int maxFrames = 32;

    StackTrace() = default;
    // The caller's stack, leaving out the given number of its innermost frames.
    static StackTrace capture(int skip = 0);

    bool isEmpty() const;
    // One line per frame: "#0 function at file:line".
    QString text() const;

private:
    struct Data;
    std::shared_ptr<Data> m_data;
};
