#pragma once

#include <QString>

// The screens the root shell can show, in their fixed order.
enum class ScreenTypes { home, report, machine, settings, services };

// "ScreenTypes." followed by the value's name.
inline QString screenTypesText(ScreenTypes screen) {
    switch (screen) {
    case ScreenTypes::home:
        return QStringLiteral("ScreenTypes.home");
    case ScreenTypes::report:
        return QStringLiteral("ScreenTypes.report");
    case ScreenTypes::machine:
        return QStringLiteral("ScreenTypes.machine");
    case ScreenTypes::settings:
        return QStringLiteral("ScreenTypes.settings");
    case ScreenTypes::services:
        return QStringLiteral("ScreenTypes.services");
    }
    return QStringLiteral("ScreenTypes.?");
}
