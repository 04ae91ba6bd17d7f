/*
 * Checks the settings file on disk and repairs it from its .bak copy. read loads a file's bytes
 * and judges them with a strict UTF-8 decode plus _isValid. ensureHealthy renames a damaged file
 * aside and rewrites it from the backup when that copy passes the same check. backup copies the
 * current file over the .bak only when it passes. repairNow refreshes the backup only when the
 * file needed no repair. Errors thrown while handling files are caught and logged inside each
 * method, so they never reach the caller.
 */
#include "core/utils/prefs_guard.h"

#include "core/platform/app_error.h"
#include "core/platform/clock.h"
#include "core/platform/json.h"
#include "core/platform/logger.h"
#include "core/platform/settings_store.h"

#include <QFile>
#include <QStringDecoder>

namespace {

Logger& prefsGuardLogger() {
    return Logger::get(QStringLiteral("PrefsGuard"));
}

// The bytes are kept beside the verdict so a good backup is written back exactly as it was read.
struct Content {
    QByteArray bytes;
    bool valid = false;
};

// Bytes that are not UTF-8 are damaged content like any other: the store
// could not read them either.
Content read(const QString& path) {
    QFile file(path);
    // A file that cannot be opened throws instead of counting as invalid, so callers stop in their
    // catch blocks without setting aside or overwriting anything.
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("No se pudo leer %1: %2").arg(path, file.errorString()));
    Content content{file.readAll(), false};
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(content.bytes);
    // hasError is set by any invalid UTF-8 sequence, so such bytes fail before the JSON check
    // runs.
    content.valid = !decoder.hasError() && PrefsGuard::_isValid(text);
    return content;
}

} // namespace

QString PrefsGuard::_prefsFile() {
    return SettingsStore::path();
}

QString PrefsGuard::_bakFile() {
    return _prefsFile() + QStringLiteral(".bak");
}

bool PrefsGuard::_isValid(const QString& text) {
    // Whitespace-only text or an embedded NUL is rejected before the parser sees it.
    if (text.trimmed().isEmpty() || text.contains(QChar(0)))
        return false;
    return Json::accept(toStd(text));
}

std::optional<QString> PrefsGuard::ensureHealthy() {
    try {
        const QString prefs = _prefsFile();
        // A missing file is not damage: on a first run there is nothing to repair.
        if (!QFile::exists(prefs) || read(prefs).valid)
            return std::nullopt;
        prefsGuardLogger().severe(
            QStringLiteral("Archivo de configuración corrupto, iniciando reparación"));
        // The millisecond suffix gives each set-aside copy its own name, so an earlier damaged
        // file is never overwritten.
        const QString setAside =
            prefs + QStringLiteral(".corrupt-") + QString::number(Clock::msecsSinceEpoch());
        QFile damaged(prefs);
        // The damaged file must be moved before anything is restored; if the rename fails, the
        // exception reaches the catch below and the file stays where it was.
        if (!damaged.rename(setAside))
            throw AppError(QStringLiteral("No se pudo apartar %1 como %2: %3")
                               .arg(prefs, setAside, damaged.errorString()));
        const QString bak = _bakFile();
        // A backup that is missing or itself invalid ends in the same message, with the damaged
        // file already moved, so the app starts with no settings file.
        if (QFile::exists(bak)) {
            const Content saved = read(bak);
            if (saved.valid) {
                SettingsStore::writeAtomically(prefs, saved.bytes);
                prefsGuardLogger().info(
                    QStringLiteral("Configuración restaurada desde el respaldo"));
                return QStringLiteral(
                    "La configuración estaba dañada y fue restaurada desde el respaldo.");
            }
        }
        prefsGuardLogger().warning(
            QStringLiteral("Sin respaldo válido: la app arranca sin configuración"));
        return QStringLiteral("La configuración estaba dañada y no había respaldo. Debe configurar "
                              "la agencia nuevamente en Ajustes.");
    } catch (const std::exception& error) {
        prefsGuardLogger().severe(QStringLiteral("Error en ensureHealthy: ") +
                                      QString::fromUtf8(error.what()),
                                  ErrorInfo::from(error));
        // On any error the caller is told nothing was repaired, and start-up goes on.
        return std::nullopt;
    }
}

void PrefsGuard::backup() {
    try {
        const QString prefs = _prefsFile();
        if (!QFile::exists(prefs))
            return;
        const Content current = read(prefs);
        // A damaged file never overwrites the last good copy.
        if (!current.valid)
            return;
        SettingsStore::writeAtomically(_bakFile(), current.bytes);
    } catch (const std::exception& error) {
        prefsGuardLogger().warning(QStringLiteral("No se pudo respaldar la configuración: ") +
                                       QString::fromUtf8(error.what()),
                                   ErrorInfo::from(error));
    }
}

// After a repair the backup is left alone; only a file that was already sound is copied over it.
QString PrefsGuard::repairNow() {
    if (auto message = ensureHealthy())
        return *message;
    backup();
    return QStringLiteral("La configuración está en buen estado. Respaldo actualizado.");
}
