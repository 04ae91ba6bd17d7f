#pragma once

#include <QDateTime>
#include <QString>

// One verified backup file.
struct BackupFile {
    QString path;
    QDateTime time; // from its name, local time
    qint64 size = 0;
};
