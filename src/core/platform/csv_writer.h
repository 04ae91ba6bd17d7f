#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text for spreadsheets, as RFC 4180 has it: fields separated by commas, a
// field in double quotes when it holds a comma, a quote, a line break or
// blanks at its ends (a quote inside doubled), each line ended by CR LF. The
// file starts with the UTF-8 byte order mark, by which Excel knows to read
// the accents as UTF-8.
class CsvWriter {
public:
    static QByteArray byteOrderMark() { return QByteArrayLiteral("\xEF\xBB\xBF"); }
    // One field as the file holds it.
    static QString field(const QString& value);
    // The fields of one row, with its line end, in UTF-8.
    static QByteArray line(const QStringList& values);
    // A text a spreadsheet would run as a formula (starting with =, +, -, @,
    // a tab or a carriage return: a machine name, an id a board reported)
    // keeps an apostrophe in front, so it stays text. Amounts are not texts.
    static QString text(const QString& value);
};
