#pragma once

#include <QString>

// Levels of the hierarchical logger, with the names stored in the log table.
struct LogLevel {
    const char* name;
    int value;

    static const LogLevel ALL;
    static const LogLevel FINEST;
    static const LogLevel FINER;
    static const LogLevel FINE;
    static const LogLevel CONFIG;
    static const LogLevel INFO;
    static const LogLevel WARNING;
    static const LogLevel SEVERE;
    static const LogLevel SHOUT;
    static const LogLevel OFF;

    QString nameText() const { return QString::fromLatin1(name); }
    bool operator==(const LogLevel& other) const { return value == other.value; }
    bool operator<(const LogLevel& other) const { return value < other.value; }
};
