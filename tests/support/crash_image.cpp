/*
 * Copies the database file and its write-ahead log into a temporary folder. Later it closes the
 * database and puts those copies back, reproducing what a killed process leaves on disk.
 */
#include "support/crash_image.h"

#include "core/services/database_service.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The shared memory index is rebuilt from the log on opening: not part of it.
const char* const imageSuffixes[] = {"", "-wal"};

} // namespace

QString CrashImage::copyOf(const QString& file) const {
    return m_dir.filePath(QFileInfo(file).fileName());
}

void CrashImage::take(const QString& databasePath) {
    for (const char* suffix : imageSuffixes) {
        const QString file = databasePath + QLatin1String(suffix);
        // The old copy is removed first because QFile::copy does not overwrite. A log that is
        // absent now therefore leaves no stale copy from an earlier take.
        QFile::remove(copyOf(file));
        if (QFile::exists(file)) {
            EXPECT_TRUE(QFile::copy(file, copyOf(file))) << file.toStdString();
        }
    }
}

void CrashImage::restore(const QString& databasePath) const {
    DatabaseService::close();
    // The -shm index is deleted as well, so opening the restored files rebuilds it from the
    // restored log.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(databasePath + QLatin1String(suffix));
    for (const char* suffix : imageSuffixes) {
        const QString file = databasePath + QLatin1String(suffix);
        // A file with no copy stays deleted, as it was at the moment of the take.
        if (QFile::exists(copyOf(file))) {
            EXPECT_TRUE(QFile::copy(copyOf(file), file)) << file.toStdString();
        }
    }
}
