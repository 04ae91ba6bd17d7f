#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A PDF's text as a person's PDF tool reads it (pdftotext, layout kept): one
// entry per printed line, trailing blanks cut, blank lines left out.
QStringList pdfTextLines(const QByteArray& pdf);
// The same text with all blanks collapsed to single spaces.
QString pdfText(const QByteArray& pdf);
