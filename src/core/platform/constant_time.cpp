/*
 * Compares two byte strings over the full length of the longer one, so the running time does not
 * depend on where they differ.
 */
#include "core/platform/constant_time.h"

#include <algorithm>

bool ConstantTime::equal(const QByteArray& given, const QByteArray& expected) {
    const qsizetype length = std::max(given.size(), expected.size());
    // A length mismatch fails up front. Without this, "ab" would equal "ab" followed by a zero
    // byte, because the shorter text is padded with zeros.
    unsigned difference = given.size() == expected.size() ? 0u : 1u;
    for (qsizetype i = 0; i < length; ++i) {
        const auto a = static_cast<unsigned char>(i < given.size() ? given[i] : 0);
        const auto b = static_cast<unsigned char>(i < expected.size() ? expected[i] : 0);
        difference |= static_cast<unsigned>(a ^ b);
    }
    return difference == 0;
}
