#pragma once

#include "core/models/machine.h"

#include <QSize>
#include <QString>
#include <optional>
#include <vector>

// Typed access to the settings that describe the agency, its machines and its
// branding. Every setter refreshes the settings backup after its write.
class SettingsHandler {
public:
    // Empty when none are configured. Throws RecordFormatError when the stored
    // list is not a JSON array of machines.
    static std::vector<Machine> getMachines();
    static void setMachines(const std::vector<Machine>& machines);

    static std::optional<QString> getConsorcioId();
    static std::optional<QString> getAgenciaId();
    static std::optional<QString> getPreferredLocalIp();
    static std::optional<QString> getCreditConfigType();
    static std::optional<QString> getLogoPath();
    static std::optional<QString> getBranchName();
    static std::optional<QString> getBankName();
    static std::optional<QString> getSupModeActiveMachineIp();

    static void setConsorcioId(const QString& value);
    static void setAgenciaId(const QString& value);
    static void setCreditConfigType(const QString& value);
    static void setBranchName(const QString& value);
    static void setBankName(const QString& value);
    // None removes the logo; an empty text is kept as it is.
    static void setLogoPath(const std::optional<QString>& value);
    // None or an empty text removes the key.
    static void setPreferredLocalIp(const std::optional<QString>& value);
    static void setSupModeActiveMachineIp(const std::optional<QString>& value);

    // Whether a prize a machine reports also sounds; off unless turned on.
    static bool getPrizeSound();
    static void setPrizeSound(bool on);
    // The window's size as the user last chose it; none: fill the screen.
    static std::optional<QSize> getWindowSize();
    static void setWindowSize(const std::optional<QSize>& size);
};
