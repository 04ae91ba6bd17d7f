#pragma once

#include <QColor>
#include <QIcon>

// The program's own icons (assets/icons, one SVG file each), so every PC shows
// the same shapes without an icon theme; each is drawn in the colour asked for.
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
    // A straight arrow pointing left: back to the previous page.
    static QIcon arrowBack(const QColor& colour);
    // The administrative actions.
    static QIcon agency(const QColor& colour);
    static QIcon credits(const QColor& colour);
    static QIcon deleteForever(const QColor& colour);
    static QIcon configMode(const QColor& colour);
    static QIcon cards(const QColor& colour);
    static QIcon logs(const QColor& colour);
    // A bin drawn in outline.
    static QIcon deleteOutline(const QColor& colour);
    static QIcon info(const QColor& colour);
    static QIcon document(const QColor& colour);
    static QIcon edit(const QColor& colour);
    static QIcon deleteBin(const QColor& colour);
    // Three linked nodes: a machine on the network.
    static QIcon network(const QColor& colour);
    static QIcon trophy(const QColor& colour);
    static QIcon print(const QColor& colour);
    static QIcon share(const QColor& colour);
    static QIcon checkCircle(const QColor& colour);
    static QIcon errorCircle(const QColor& colour);
    static QIcon warning(const QColor& colour);
    // Two arrows chasing each other round.
    static QIcon sync(const QColor& colour);
    static QIcon plus(const QColor& colour);
    static QIcon send(const QColor& colour);
    static QIcon money(const QColor& colour);
    // Waiting for something: a clock face with dots.
    static QIcon pending(const QColor& colour);
    static QIcon receipt(const QColor& colour);
    static QIcon payment(const QColor& colour);
    static QIcon trendingUp(const QColor& colour);
    // A broom: clear.
    static QIcon cleaning(const QColor& colour);
    // A bell: a sound when something arrives.
    static QIcon bell(const QColor& colour);
};
