#pragma once

#include "core/utils/local_network_address.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// Decides which of the PC's IPv4 addresses the boards should call: the
// operator's preferred one while an interface still has it, else the first
// one found.
class LocalIpResolver {
public:
    // One network interface as the operating system lists it.
    struct Interface {
        QString name;
        QList<QHostAddress> addresses;
    };
    using InterfaceSource = std::function<std::vector<Interface>()>;

    // Interfaces in the system's order, their addresses in order; loopback,
    // link-local, non-IPv4 and repeated addresses left out. Empty on any error.
    static std::vector<LocalNetworkAddress> enumerateIpv4();
    // None when the PC has no usable address.
    static std::optional<QString> resolveEffectiveLocalIp();

    // Test seam: replaces the system's interface list (none restores it).
    static void setInterfaceSource(InterfaceSource source);
};
