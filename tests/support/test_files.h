#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Whole-file reads and writes for tests that look at files byte for byte.
std::optional<QByteArray> fileBytes(const QString& path);
// Throws when the file cannot be written.
void writeFile(const QString& path, const QByteArray& bytes);
