/*
 * Tests LocalIpResolver with an injected interface list in place of the system's. enumerateIpv4
 * keeps only usable IPv4 addresses, and resolveEffectiveLocalIp returns the preferred address from
 * SettingsHandler while some interface still has it, otherwise the first enumerated address.
 */
#include "core/utils/local_ip_resolver.h"
#include "core/utils/settings_handler.h"
#include "support/temp_app_dirs.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using Interface = LocalIpResolver::Interface;

Interface nic(const QString& name, const QStringList& addresses) {
    Interface entry{name, {}};
    for (const QString& address : addresses)
        entry.addresses << QHostAddress(address);
    return entry;
}

// The lambda holds its own copy of the list, so the source stays valid after this call returns.
void useInterfaces(std::vector<Interface> interfaces) {
    LocalIpResolver::setInterfaceSource([interfaces] { return interfaces; });
}

} // namespace

TEST(LocalIpResolver, KeepsUsableIpv4AddressesInSystemOrderOnce) {
    TempAppDirs dirs;
    useInterfaces({nic("lo", {"127.0.0.1", "127.0.1.1", "::1"}),
                   nic("Ethernet", {"169.254.10.20", "fe80::1", "192.168.1.50", "10.0.0.7"}),
                   nic("Wi-Fi", {"192.168.1.50", "2001:db8::5", "172.16.0.9"})});
    const std::vector<LocalNetworkAddress> expected = {
        {"Ethernet", "192.168.1.50"}, {"Ethernet", "10.0.0.7"}, {"Wi-Fi", "172.16.0.9"}};
    EXPECT_EQ(LocalIpResolver::enumerateIpv4(), expected);
}

TEST(LocalIpResolver, PreferredAddressOnlyWhileAnInterfaceHasIt) {
    TempAppDirs dirs;
    useInterfaces({nic("Ethernet", {"192.168.1.50"}), nic("Wi-Fi", {"172.16.0.9"})});
    struct Case {
        std::optional<QString> preferred;
        const char* effective;
    };
    const Case cases[] = {
        {std::nullopt, "192.168.1.50"},
        {"172.16.0.9", "172.16.0.9"},
        // No interface has it any more.
        {"10.9.9.9", "192.168.1.50"},
        {"127.0.0.1", "192.168.1.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred.value_or("none").toStdString());
        SettingsHandler::setPreferredLocalIp(c.preferred);
        EXPECT_EQ(LocalIpResolver::resolveEffectiveLocalIp(), QString(c.effective));
    }
}

TEST(LocalIpResolver, NoUsableAddressGivesNone) {
    TempAppDirs dirs;
    SettingsHandler::setPreferredLocalIp("127.0.0.1");
    useInterfaces({nic("lo", {"127.0.0.1"}), nic("Ethernet", {"169.254.3.4", "fe80::2"})});
    EXPECT_TRUE(LocalIpResolver::enumerateIpv4().empty());
    EXPECT_EQ(LocalIpResolver::resolveEffectiveLocalIp(), std::nullopt);

    // A throwing source is caught: both calls give nothing instead of passing the error on.
    LocalIpResolver::setInterfaceSource(
        []() -> std::vector<Interface> { throw std::runtime_error("sin interfaces"); });
    EXPECT_TRUE(LocalIpResolver::enumerateIpv4().empty());
    EXPECT_EQ(LocalIpResolver::resolveEffectiveLocalIp(), std::nullopt);
}
