/*
 * Keeps the settings object in a process-wide State that is read from the file on first use and
 * replaced only after a successful write. Reads go through entries(), which loads lazily. Every
 * setter builds a changed copy, writes it whole with writeAtomically, and only then puts it in
 * memory. A missing file means no entries; a file that is unreadable as JSON or is not an object
 * is logged and treated as empty; a file that cannot be opened throws SettingsError.
 */
#include "core/platform/settings_store.h"

#include "core/platform/app_paths.h"
#include "core/platform/json.h"
#include "core/platform/logger.h"

#include <QFile>
#include <QSaveFile>

namespace {

struct State {
    bool loaded = false;
    Json entries = Json::object();
};

State& state() {
    static State instance;
    return instance;
}

Logger& settingsStoreLogger() {
    return Logger::get(QStringLiteral("SettingsStore"));
}

Json load(const QString& path) {
    QFile file(path);
    // A missing file is the first run's case: no settings yet.
    if (!file.exists())
        return Json::object();
    if (!file.open(QIODevice::ReadOnly))
        throw SettingsError(QStringLiteral("No se pudo leer la configuración %1: %2")
                                .arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // With exceptions off (the last argument), malformed text parses to a value that is not an
    // object, so it takes the branch below instead of throwing.
    Json document =
        Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!document.is_object()) {
        // The file guard takes any JSON value as sound; only an object holds entries.
        settingsStoreLogger().warning(
            QStringLiteral("La configuración %1 no es un objeto JSON: se parte sin valores")
                .arg(path));
        return Json::object();
    }
    return document;
}

const Json& entries() {
    State& s = state();
    // If load throws, loaded stays false, so the next access tries the file again.
    if (!s.loaded) {
        s.entries = load(SettingsStore::path());
        s.loaded = true;
    }
    return s.entries;
}

// Memory follows the file: a change that cannot be written is not kept.
void change(const QString& key, const std::optional<Json>& value) {
    // A whole copy, so that a failed write leaves the entries in memory untouched.
    Json next = entries();
    if (value)
        next[toStd(key)] = *value;
    else
        next.erase(toStd(key));
    // Throws before the assignment below when the write fails; e.g. setting "a" to true on {}
    // writes {"a": true} and only then stores it.
    SettingsStore::writeAtomically(SettingsStore::path(),
                                   QByteArray::fromStdString(next.dump(2) + '\n'));
    state().entries = std::move(next);
}

// The pointer goes into the stored object and is valid until the next change replaces that object.
const Json* find(const QString& key) {
    const Json& all = entries();
    const auto it = all.find(toStd(key));
    return it == all.end() ? nullptr : &*it;
}

} // namespace

QString SettingsStore::path() {
    return AppPaths::join(AppPaths::dataDir(), QString::fromLatin1(fileName));
}

bool SettingsStore::contains(const QString& key) {
    return find(key) != nullptr;
}

std::optional<QString> SettingsStore::getString(const QString& key) {
    const Json* value = find(key);
    // A key holding a number or a boolean reads as absent, not as its text.
    if (!value || !value->is_string())
        return std::nullopt;
    return fromStd(value->get<std::string>());
}

std::optional<bool> SettingsStore::getBool(const QString& key) {
    const Json* value = find(key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

void SettingsStore::setString(const QString& key, const QString& value) {
    change(key, Json(toStd(value)));
}

void SettingsStore::setBool(const QString& key, bool value) {
    change(key, Json(value));
}

void SettingsStore::remove(const QString& key) {
    // Skipping absent keys avoids rewriting the file when nothing changes.
    if (contains(key))
        change(key, std::nullopt);
}

void SettingsStore::writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // Every step must succeed; QSaveFile drops its temporary file unless commit() is reached, so a
    // short write or a failed commit leaves the old file as it was.
    const bool written =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    if (!written)
        throw SettingsError(
            QStringLiteral("No se pudo escribir %1: %2").arg(path, file.errorString()));
}

void SettingsStore::resetForTests() {
    // Also clears loaded, so the next access reads the file again.
    state() = State{};
}
