/*
 * Reads a whole file as bytes, giving nullopt when it cannot be opened, and writes bytes whole,
 * throwing when opening fails or fewer bytes than given are written.
 */
#include "support/test_files.h"

#include <QFile>
#include <stdexcept>

std::optional<QByteArray> fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}
