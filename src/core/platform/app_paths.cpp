/*
 * Gives the program's standard directories through QStandardPaths and QCoreApplication, in native
 * separators. The application identity must be set first, because the per-application locations
 * are built from it.
 */
#include "core/platform/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

// Must run before dataDir or configDir: the writable locations are made from the organization and
// application names set here. The version comes from a compile-time macro.
void AppPaths::setApplicationIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrana"));
    QCoreApplication::setApplicationName(QStringLiteral("VeltranaPOS"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELTRANA_VERSION));
}

// Creates the folder on every call. mkpath also succeeds when the folder already exists, so
// repeated requests cost only a check.
static QString ensured(QStandardPaths::StandardLocation location) {
    const QString path = QStandardPaths::writableLocation(location);
    QDir().mkpath(path);
    return QDir::toNativeSeparators(path);
}

QString AppPaths::dataDir() {
    return ensured(QStandardPaths::AppDataLocation);
}

QString AppPaths::configDir() {
    return ensured(QStandardPaths::AppConfigLocation);
}

// Unlike dataDir and configDir, this folder and the executable's folder are not created here.
QString AppPaths::tempDir() {
    return QDir::toNativeSeparators(QDir::tempPath());
}

QString AppPaths::executableDir() {
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

// QDir::separator is the native one, so on Windows joining "C:\data" and "pos.db" gives
// "C:\data\pos.db".
QString AppPaths::join(const QString& directory, const QString& name) {
    return directory + QDir::separator() + name;
}
