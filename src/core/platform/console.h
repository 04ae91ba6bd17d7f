#pragma once

#include <QString>
#include <functional>

// The console channel of start-up messages and log lines (standard output;
// tests capture it).
class Console {
public:
    static void print(const QString& line);
    static void setSink(std::function<void(const QString&)> sink);
    static void resetSink();
};
