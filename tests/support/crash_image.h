#pragma once

#include <QString>
#include <QTemporaryDir>

// The database files as they are on disk at one moment, which is all a
// process killed then leaves behind; put back in place, they are what the
// program finds when it starts again.
class CrashImage {
public:
    // Replaces any image taken before.
    void take(const QString& databasePath);
    // Closes the database and puts the image in its place; the next use
    // opens it as the program would after the kill.
    void restore(const QString& databasePath) const;

private:
    QString copyOf(const QString& file) const;

    QTemporaryDir m_dir;
};
