/*
 * Forces written data to disk. On POSIX systems it fsyncs files and folders; on Windows it uses
 * _commit on files, and folders are left alone.
 */
#include "core/platform/file_sync.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>

namespace {

void fsyncPath(const QString& path) {
    // A failure to open is ignored, and so is the result of fsync.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace
#endif

void FileSync::flushFile(const QString& path) {
#ifdef Q_OS_WIN
    QFile file(path);
    // _commit acts on the file's handle, which is opened here for reading and writing.
    if (file.open(QIODevice::ReadWrite))
        _commit(file.handle());
#else
    fsyncPath(path);
#endif
}

void FileSync::flushDirectory([[maybe_unused]] const QString& directory) {
#ifndef Q_OS_WIN
    fsyncPath(directory);
#endif
}
