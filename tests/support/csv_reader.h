#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The rows of a CSV file as Python's csv module reads it (UTF-8 behind its
// byte order mark): a reader of its own, not ours. None when python3 is not
// installed.
std::optional<std::vector<QStringList>> readCsvWithPython(const QString& path);
