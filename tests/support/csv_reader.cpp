/*
 * Reads a CSV file by running python3's csv module in a child process and parsing the JSON list of
 * rows it prints into string lists.
 */
#include "support/csv_reader.h"

#include "core/platform/json.h"

#include <QProcess>
#include <QStandardPaths>

std::optional<std::vector<QStringList>> readCsvWithPython(const QString& path) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // No python3 on the PATH gives nullopt, so the caller can tell "cannot check" apart from "read
    // nothing".
    if (python.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(python, {QStringLiteral("-c"),
                           QStringLiteral("import csv, json, sys\n"
                                          "with open(sys.argv[1], encoding='utf-8-sig', "
                                          "newline='') as f:\n"
                                          "    print(json.dumps(list(csv.reader(f))))"),
                           path});
    // A run still going after 30 s, or one that exits non-zero, gives an empty row list rather
    // than nullopt, so a test expecting rows fails.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::vector<QStringList>{};
    // Parsing without exceptions: unparseable output becomes a value that is not an array, and the
    // loop then runs over an empty one.
    const Json rows = Json::parse(process.readAllStandardOutput().toStdString(), nullptr, false);
    std::vector<QStringList> read;
    for (const Json& row : rows.is_array() ? rows : Json::array()) {
        QStringList fields;
        for (const Json& field : row)
            fields << QString::fromStdString(field.get<std::string>());
        read.push_back(fields);
    }
    return read;
}
