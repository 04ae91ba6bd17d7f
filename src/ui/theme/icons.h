#pragma once

#include <QColor>
#include <QIcon>

// Icons drawn in code, so every PC shows the same shapes without an icon theme.
class Icons {
public:
    static QIcon settings(const QColor& colour);
    static QIcon services(const QColor& colour);
    static QIcon minimize(const QColor& colour);
    static QIcon close(const QColor& colour);
    static QIcon clock(const QColor& colour);
    static QIcon refresh(const QColor& colour);
    // A sticking plaster: something was mended.
    static QIcon healing(const QColor& colour);
    static QIcon arrowLeft(const QColor& colour);
    static QIcon arrowRight(const QColor& colour);
    static QIcon print(const QColor& colour);
    static QIcon share(const QColor& colour);
    // A tick in a filled circle: done, delivered, paid.
    static QIcon checkCircle(const QColor& colour);
    // An exclamation mark in a filled circle: failed.
    static QIcon errorCircle(const QColor& colour);
    // A banknote: pay out.
    static QIcon money(const QColor& colour);
    // A paper plane: send.
    static QIcon send(const QColor& colour);
    // A broom: clear.
    static QIcon cleaning(const QColor& colour);
};
