#pragma once

#include "core/platform/app_error.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The settings file could not be read or written.
class SettingsError : public AppError {
public:
    using AppError::AppError;
};

// The program's key-value settings: one JSON object in settings.json in the
// application data directory, one member per key (texts as JSON strings,
// flags as JSON booleans), so a technician can read and mend it by hand.
// Loaded once on first use; every change is on disk before the call returns,
// replacing the file atomically so a crash never leaves half a file.
class SettingsStore {
public:
    static constexpr const char* fileName = "settings.json";

    static QString path();

    static bool contains(const QString& key);
    // None when the key is absent or holds a value of another type.
    static std::optional<QString> getString(const QString& key);
    static std::optional<bool> getBool(const QString& key);

    // These throw SettingsError when the file cannot be written; the entries
    // in memory then stay as they were.
    static void setString(const QString& key, const QString& value);
    static void setBool(const QString& key, bool value);
    static void remove(const QString& key);

    // Replaces a file the way the store does: a temporary file renamed over
    // the old one. Throws SettingsError.
    static void writeAtomically(const QString& path, const QByteArray& bytes);

    // Forgets the entries in memory; the next use loads the file again.
    static void resetForTests();
};
