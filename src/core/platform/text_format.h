#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// How numbers, times and maps read in messages, stored rows and wire bodies.
namespace TextFormat {

// A real as the messages show it: 100.0, 250.5, 0.1.
QString real(double value);

// Local time without zone designator, with milliseconds: 2024-05-01T14:03:27.123
QString isoLocal(const QDateTime& time);
// UTC with milliseconds and Z: 2024-05-01T18:03:27.123Z
QString isoUtc(const QDateTime& time);
// The same with the microseconds beyond the milliseconds (0-999), written as
// three more digits when not 0: 2024-05-01T18:03:27.123456Z
QString isoLocal(const QDateTime& time, int microseconds);
QString isoUtc(const QDateTime& time, int microseconds);
// Accepts date-only, "T" or blank separator, any number of fraction digits,
// and an optional Z or +hh:mm offset; a time without zone is local.
// hasZone, when given, tells whether the text carried a zone designator;
// microseconds receives the fraction's digits four to six (a time holds
// milliseconds only).
std::optional<QDateTime> parseIso(const QString& text, bool* hasZone = nullptr,
                                  int* microseconds = nullptr);

// Console form of a time: 2024-05-01 14:03:27.123
QString consoleTime(const QDateTime& time);

// {name: value, name: value}
QString mapText(const QList<QPair<QString, QString>>& entries);

// Text from outside made safe for one log line: control characters (line
// breaks, NUL, escape sequences) are written as \n, \r, \t or \uXXXX, and a
// backslash as two, so a peer can neither split nor forge a line.
QString escapeControls(QStringView text);

} // namespace TextFormat
