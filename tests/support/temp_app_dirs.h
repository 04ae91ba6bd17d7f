#pragma once

#include <QString>
#include <QTemporaryDir>

// Points the platform's directories (data, config, temp) into a fresh
// temporary folder for the life of the fixture; the machine-facing server
// binds any free port instead of 8081. Settings are read afresh, and when the
// fixture ends the registry is emptied and the services are back to a fresh
// process's state, so the cases of one test binary also pass when they run in
// one process.
class TempAppDirs {
public:
    TempAppDirs();
    ~TempAppDirs();

    QString root() const { return m_dir.path(); }
    QString dataDir() const;
    QString configDir() const;
    QString databasePath() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
};
