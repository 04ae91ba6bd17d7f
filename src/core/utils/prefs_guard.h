#pragma once

#include <QString>
#include <optional>

// Keeps the settings file usable: sets a damaged file aside and restores the
// last good copy from settings.json.bak, which follows every change made
// through SettingsHandler. Its state is those files; nothing in memory.
class PrefsGuard {
public:
    // The repair message when the file was damaged, otherwise none. Runs at
    // start-up before the settings store is first used. Never fails.
    static std::optional<QString> ensureHealthy();
    // Copies a sound settings file over the backup. Never fails.
    static void backup();
    // The repair message, or the healthy message after refreshing the backup.
    static QString repairNow();

    static QString _prefsFile();
    static QString _bakFile();
    // Not blank, no NUL character, and parses as JSON (any JSON value).
    static bool _isValid(const QString& text);
};
