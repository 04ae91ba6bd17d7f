#pragma once

#include <QString>

// One IPv4 address of this PC and the interface that carries it.
struct LocalNetworkAddress {
    QString interfaceName;
    // Dotted IPv4 text.
    QString address;

    bool operator==(const LocalNetworkAddress&) const = default;
};
