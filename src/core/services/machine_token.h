#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The check of the bearer token a machine sends with each call.
class MachineToken {
public:
    // True exactly when the authorization header is "Bearer " + machineLinkToken.
    // No database access; compared in constant time.
    static bool validateToken(const std::optional<QString>& authorization);
    // The same on the header's bytes as received.
    static bool validateTokenHeader(const std::optional<QByteArray>& authorization);
};
