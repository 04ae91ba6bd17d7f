/*
 * Formats spreadsheet rows. field quotes a value only when it needs quoting, line joins the fields
 * of one row, and text defuses leading formula characters.
 */
#include "core/platform/csv_writer.h"

QString CsvWriter::field(const QString& value) {
    // For example, a,b becomes "a,b", and say "hi" becomes "say ""hi""". A value with a leading or
    // trailing blank is quoted as well.
    const bool quoted = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
                        value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) ||
                        (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!quoted)
        return value;
    QString inner = value;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QByteArray CsvWriter::line(const QStringList& values) {
    QStringList fields;
    fields.reserve(values.size());
    for (const QString& value : values)
        fields << field(value);
    return (fields.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
}

QString CsvWriter::text(const QString& value) {
    // For example, =SUM(A1) becomes '=SUM(A1), and -5 as text becomes '-5.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!value.isEmpty() && formulaStarts.contains(value.front()))
        return QLatin1Char('\'') + value;
    return value;
}
