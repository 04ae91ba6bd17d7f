/*
 * Loads the installation values from deployment.json once, on first use, into shared state. value
 * returns trimmed text or none, and require throws DeploymentError for a missing value. Tests can
 * replace the values, and reload clears the state so that the next call reads the file again.
 */
#include "core/platform/deployment.h"

#include "core/platform/app_error.h"
#include "core/platform/app_paths.h"
#include "core/platform/logger.h"

#include <QFile>
#include <QSet>
#include <nlohmann/json.hpp>

namespace {

struct State {
    bool loaded = false;
    QMap<QString, QString> values;
    QString source;
    // Keys already logged as missing, so that repeated calls to require log each key only once.
    QSet<QString> reportedMissing;
};

State& state() {
    static State instance;
    return instance;
}

QMap<QString, QString> readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives no values, and nothing is logged.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QMap<QString, QString> values;
    const auto document = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    // With exceptions off, parse returns a discarded value for malformed text. That value is not
    // an object, so bad JSON is logged and gives no values.
    if (!document.is_object()) {
        Logger::get(QStringLiteral("Deployment"))
            .severe(QStringLiteral("deployment.json no es un objeto JSON válido: ") + path);
        return {};
    }
    // Only strings and numbers are kept. Booleans, null, arrays and objects are dropped.
    for (const auto& [key, value] : document.items()) {
        // Numbers (a limit such as maxPrizeAmount) are kept as their JSON text.
        if (value.is_string())
            values.insert(QString::fromStdString(key),
                          QString::fromStdString(value.get<std::string>()));
        else if (value.is_number())
            values.insert(QString::fromStdString(key), QString::fromStdString(value.dump()));
    }
    return values;
}

void ensureLoaded() {
    State& s = state();
    if (s.loaded)
        return;
    // Set before reading, so a missing or broken file is looked for only once until reload.
    s.loaded = true;
    const QString name = QString::fromLatin1(Deployment::fileName);
    // The executable's folder wins over the config folder. The first file that exists is used,
    // even when it turns out to be unreadable or invalid.
    for (const QString& dir : {AppPaths::executableDir(), AppPaths::configDir()}) {
        const QString path = AppPaths::join(dir, name);
        if (QFile::exists(path)) {
            s.source = path;
            s.values = readFile(path);
            return;
        }
    }
}

} // namespace

std::optional<QString> Deployment::value(const QString& key) {
    ensureLoaded();
    // A value made only of whitespace counts as missing.
    const QString text = state().values.value(key).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString Deployment::require(const QString& key) {
    if (auto text = value(key))
        return *text;
    const QString message = QStringLiteral("Falta el valor de despliegue \"%1\" en %2")
                                .arg(key, QString::fromLatin1(fileName));
    // The log is written once per key, but every call still throws.
    if (!state().reportedMissing.contains(key)) {
        state().reportedMissing.insert(key);
        Logger::get(QStringLiteral("Deployment")).severe(message);
    }
    throw DeploymentError(message);
}

QString Deployment::sourcePath() {
    ensureLoaded();
    return state().source;
}

void Deployment::setValuesForTests(const QMap<QString, QString>& values) {
    State& s = state();
    // Marked as loaded so that the file on disk is never read afterwards.
    s.loaded = true;
    s.values = values;
    s.source.clear();
    s.reportedMissing.clear();
}

void Deployment::reload() {
    state() = State{};
}
