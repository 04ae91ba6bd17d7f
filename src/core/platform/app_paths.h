#pragma once

#include <QString>

// The program's directories, from the platform's directory service.
// Linux: data ~/.local/share/Veltrana/VeltranaPOS, config ~/.config/Veltrana/VeltranaPOS.
// Windows: %APPDATA%\Veltrana\VeltranaPOS for both.
class AppPaths {
public:
    static void setApplicationIdentity();

    // Created on first request.
    static QString dataDir();
    static QString configDir();
    static QString tempDir();
    static QString executableDir();

    // Joins with the platform's separator.
    static QString join(const QString& directory, const QString& name);
};
