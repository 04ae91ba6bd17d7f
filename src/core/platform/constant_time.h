#pragma once

#include <QByteArray>

// Comparison of secrets (tokens, access codes).
class ConstantTime {
public:
    // Runs over the whole length of both texts whatever they hold, so the time
    // taken tells a caller nothing about how much of a guess was right.
    static bool equal(const QByteArray& given, const QByteArray& expected);
};
