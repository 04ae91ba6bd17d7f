#pragma once

#include <QString>

// Pushes what was written to the disk itself, so that it survives a power cut.
namespace FileSync {

// The file's bytes; a file that cannot be opened is left as it is.
void flushFile(const QString& path);
// The folder's entries (POSIX systems only), so that a rename inside it
// survives too, not only the file's bytes.
void flushDirectory(const QString& directory);

} // namespace FileSync
