/*
 * Writes the PDF into a temporary folder and runs pdftotext with layout kept and output on stdout.
 * It then splits the text into non-empty lines with trailing blanks removed.
 */
#include "support/pdf_text.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

QStringList pdfTextLines(const QByteArray& pdf) {
    QTemporaryDir dir;
    const QString path = dir.filePath("document.pdf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {QStringLiteral("<could not write the PDF>")};
    file.close();
    QProcess process;
    process.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(15000) || process.exitCode() != 0)
        return {QStringLiteral("<pdftotext failed: %1>").arg(process.errorString())};
    // Static, so the pattern is compiled once. It also strips a trailing carriage return or form
    // feed.
    static const QRegularExpression trailingBlanks(QStringLiteral("\\s+$"));
    QStringList lines;
    for (QString line : QString::fromUtf8(process.readAllStandardOutput()).split('\n')) {
        line.remove(trailingBlanks);
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

QString pdfText(const QByteArray& pdf) {
    // Lines "Total   12" and "Pago" become "Total 12 Pago".
    return pdfTextLines(pdf).join(QLatin1Char(' ')).simplified();
}
