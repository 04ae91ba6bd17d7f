#pragma once

#include <QStringList>

// The fonts compiled into the program, so every PC draws the same letters:
// the screens' Bangers and Roboto Condensed, and Liberation Sans (Helvetica's
// metrics) for the printed report. Needs the application object.
class BundledFonts {
public:
    static QString reportFamily() { return QStringLiteral("Liberation Sans"); }

    // Registers every bundled face once; later calls only repeat the answer.
    // Returns the resource paths of the faces that could not be loaded.
    static QStringList registerAll();
};
