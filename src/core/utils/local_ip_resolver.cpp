/*
 * Lists the PC's usable IPv4 addresses and picks the one the boards should call. The interfaces
 * come from the operating system or from a source set for tests. The operator's saved address is
 * preferred when it is listed exactly. The source is a file-level function object shared by every
 * call until it is replaced.
 */
#include "core/utils/local_ip_resolver.h"

#include "core/utils/settings_handler.h"

#include <QNetworkInterface>
#include <QSet>

namespace {

// This is empty by default, and an empty source makes enumerateIpv4 read the system's interfaces.
LocalIpResolver::InterfaceSource interfaceSource;

std::vector<LocalIpResolver::Interface> systemInterfaces() {
    std::vector<LocalIpResolver::Interface> interfaces;
    for (const QNetworkInterface& system : QNetworkInterface::allInterfaces()) {
        // A board cannot reach an address on an interface that is down.
        if (!system.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        LocalIpResolver::Interface entry{system.humanReadableName(), {}};
        // Every address of an interface that is up is kept here; filtering by family and kind
        // happens in enumerateIpv4.
        for (const QNetworkAddressEntry& address : system.addressEntries())
            entry.addresses << address.ip();
        interfaces.push_back(std::move(entry));
    }
    return interfaces;
}

bool usable(const QHostAddress& address) {
    // Keeps IPv4 only, dropping 127.x loopback and 169.254.x link-local addresses.
    return address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() &&
           !address.isLinkLocal();
}

} // namespace

std::vector<LocalNetworkAddress> LocalIpResolver::enumerateIpv4() {
    try {
        const auto interfaces = interfaceSource ? interfaceSource() : systemInterfaces();
        std::vector<LocalNetworkAddress> found;
        QSet<QString> taken;
        for (const Interface& nic : interfaces) {
            for (const QHostAddress& address : nic.addresses) {
                if (!usable(address))
                    continue;
                const QString text = address.toString();
                // An address carried by two interfaces is listed once, under the first interface
                // that carries it.
                if (taken.contains(text))
                    continue;
                taken.insert(text);
                found.push_back({nic.name, text});
            }
        }
        return found;
    } catch (...) {
        // Any exception from the source gives an empty list, which resolveEffectiveLocalIp treats
        // as having no usable address.
        return {};
    }
}

std::optional<QString> LocalIpResolver::resolveEffectiveLocalIp() {
    const auto addresses = enumerateIpv4();
    if (addresses.empty())
        return std::nullopt;
    const auto preferred = SettingsHandler::getPreferredLocalIp();
    if (preferred && !preferred->isEmpty()) {
        for (const LocalNetworkAddress& entry : addresses) {
            if (entry.address == *preferred)
                return entry.address;
        }
    }
    return addresses.front().address;
}

void LocalIpResolver::setInterfaceSource(InterfaceSource source) {
    // An empty function restores the system source, since enumerateIpv4 tests the source for
    // emptiness.
    interfaceSource = std::move(source);
}
