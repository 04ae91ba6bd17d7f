#include "ui/theme/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>
#include <functional>

namespace {

// Drawn on a 24-unit grid and scaled up, sharp at every size the bars use.
constexpr int canvas = 96;

QIcon paint(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(canvas, canvas);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(canvas / 24.0, canvas / 24.0);
    draw(painter);
    painter.end();
    return QIcon(pixmap);
}

// A chevron pointing left (-1) or right (1).
QIcon chevron(const QColor& colour, int direction) {
    return paint([colour, direction](QPainter& p) {
        p.setPen(QPen(colour, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF points[] = {
            {12 - 3.5 * direction, 5}, {12 + 3.5 * direction, 12}, {12 - 3.5 * direction, 19}};
        p.drawPolyline(points, 3);
    });
}

} // namespace

QIcon Icons::settings(const QColor& colour) {
    return paint([colour](QPainter& p) {
        const QPointF centre(12, 12);
        const int teeth = 8;
        QPainterPath gear;
        for (int i = 0; i < teeth * 4; ++i) {
            // Each tooth: rise, top, fall, valley.
            const qreal angle = (i - 0.5) * M_PI * 2 / (teeth * 4);
            const qreal radius = (i % 4 == 0 || i % 4 == 1) ? 10.5 : 7.8;
            const QPointF point = centre + QPointF(qCos(angle), qSin(angle)) * radius;
            if (i == 0)
                gear.moveTo(point);
            else
                gear.lineTo(point);
        }
        gear.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(centre, 3.4, 3.4);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(gear.subtracted(hole));
    });
}

QIcon Icons::services(const QColor& colour) {
    return paint([colour](QPainter& p) {
        // A wrench lying across the square, open end at the top right.
        p.translate(12, 12);
        p.rotate(-45);
        QPainterPath handle;
        handle.addRoundedRect(QRectF(-10, -2, 14, 4), 2, 2);
        QPainterPath head;
        head.addEllipse(QPointF(5.5, 0), 5.5, 5.5);
        QPainterPath jaw;
        jaw.addRect(QRectF(5.5, -2.2, 6, 4.4));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(handle.united(head).subtracted(jaw));
    });
}

QIcon Icons::minimize(const QColor& colour) {
    return paint([colour](QPainter& p) {
        p.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5, 18), QPointF(19, 18));
    });
}

QIcon Icons::close(const QColor& colour) {
    return paint([colour](QPainter& p) {
        p.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    });
}

QIcon Icons::arrowLeft(const QColor& colour) {
    return chevron(colour, -1);
}

QIcon Icons::arrowRight(const QColor& colour) {
    return chevron(colour, 1);
}

QIcon Icons::clock(const QColor& colour) {
    return paint([colour](QPainter& p) {
        p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        const QPointF hands[] = {{12, 6.5}, {12, 12}, {15.5, 14.5}};
        p.drawPolyline(hands, 3);
    });
}

QIcon Icons::refresh(const QColor& colour) {
    return paint([colour](QPainter& p) {
        p.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap));
        // Most of a circle, open at the top right, with an arrow head on its end.
        p.drawArc(QRectF(4.5, 4.5, 15, 15), 60 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        const QPointF head[] = {{19.5, 3.5}, {19.5, 10}, {13, 10}};
        p.drawPolygon(head, 3);
    });
}

QIcon Icons::healing(const QColor& colour) {
    return paint([colour](QPainter& p) {
        p.translate(12, 12);
        p.rotate(-45);
        QPainterPath plaster;
        plaster.addRoundedRect(QRectF(-11, -4.5, 22, 9), 4.5, 4.5);
        QPainterPath pad;
        for (int x = -1; x <= 1; x += 2) {
            for (int y = -1; y <= 1; y += 2)
                pad.addEllipse(QPointF(x * 1.6, y * 1.6), 0.9, 0.9);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(plaster.subtracted(pad));
    });
}

QIcon Icons::arrowBack(const QColor& colour) {
    return paint([colour](QPainter& p) {
        p.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        const QPointF head[] = {{11, 6}, {5, 12}, {11, 18}};
        p.drawPolyline(head, 3);
    });
}

QIcon Icons::agency(const QColor& colour) {
    return paint([colour](QPainter& p) {
        // A shop front: awning, walls and a door.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRect(QRectF(3, 4, 18, 3));
        QPainterPath walls;
        walls.addRect(QRectF(4, 9, 16, 11));
        QPainterPath door;
        door.addRect(QRectF(7, 12, 4, 8));
        QPainterPath window;
        window.addRect(QRectF(13, 12, 5, 4));
        p.drawPath(walls.subtracted(door).subtracted(window));
    });
}

QIcon Icons::credits(const QColor& colour) {
    return paint([colour](QPainter& p) {
        // A bank note with a coin-like centre.
        QPainterPath note;
        note.addRoundedRect(QRectF(2, 6, 20, 12), 1.5, 1.5);
        QPainterPath centre;
        centre.addEllipse(QPointF(12, 12), 3.2, 3.2);
        QPainterPath ring;
        ring.addEllipse(QPointF(12, 12), 1.6, 1.6);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(note.subtracted(centre).united(ring));
    });
}

QIcon Icons::deleteForever(const QColor& colour) {
    return paint([colour](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRect(QRectF(5, 4, 14, 2.2));
        p.drawRect(QRectF(9.5, 2.5, 5, 2));
        QPainterPath can;
        can.addRoundedRect(QRectF(6, 7.5, 12, 14), 1.5, 1.5);
        p.drawPath(can);
        // A cross cut out of the can.
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.drawLine(QPointF(9.5, 11.5), QPointF(14.5, 17.5));
        p.drawLine(QPointF(14.5, 11.5), QPointF(9.5, 17.5));
    });
}

QIcon Icons::configMode(const QColor& colour) {
    return paint([colour](QPainter& p) {
        // Three sliders.
        p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(4, 6 + i * 6), QPointF(20, 6 + i * 6));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(15, 6), 2.6, 2.6);
        p.drawEllipse(QPointF(8, 12), 2.6, 2.6);
        p.drawEllipse(QPointF(13, 18), 2.6, 2.6);
    });
}

QIcon Icons::cards(const QColor& colour) {
    return paint([colour](QPainter& p) {
        // A card with its stripe, another behind it.
        p.setPen(QPen(colour, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(5, 3.5, 16, 11), 1.5, 1.5);
        QPainterPath card;
        card.addRoundedRect(QRectF(2.5, 8.5, 16, 11), 1.5, 1.5);
        QPainterPath stripe;
        stripe.addRect(QRectF(2.5, 11, 16, 2.4));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(card.subtracted(stripe));
    });
}

QIcon Icons::logs(const QColor& colour) {
    return paint([colour](QPainter& p) {
        QPainterPath sheet;
        sheet.addRoundedRect(QRectF(4, 3, 16, 18), 2, 2);
        QPainterPath lines;
        for (int i = 0; i < 4; ++i)
            lines.addRect(QRectF(7, 6.5 + i * 3.5, i == 3 ? 6 : 10, 1.6));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(sheet.subtracted(lines));
    });
}

QIcon Icons::deleteOutline(const QColor& colour) {
    return paint([colour](QPainter& p) {
        p.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(4.5, 6), QPointF(19.5, 6));
        p.drawLine(QPointF(9.5, 6), QPointF(10, 3.5));
        p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
        p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6));
        p.drawRoundedRect(QRectF(6.5, 6, 11, 14.5), 1.5, 1.5);
        p.drawLine(QPointF(10.2, 9.5), QPointF(10.2, 17));
        p.drawLine(QPointF(13.8, 9.5), QPointF(13.8, 17));
    });
}

QIcon Icons::info(const QColor& colour) {
    return paint([colour](QPainter& p) {
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 9.5, 9.5);
        QPainterPath mark;
        mark.addEllipse(QPointF(12, 7.5), 1.4, 1.4);
        mark.addRect(QRectF(10.8, 10.5, 2.4, 7));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(disc.subtracted(mark));
    });
}

QIcon Icons::document(const QColor& colour) {
    return paint([colour](QPainter& p) {
        // A sheet with a folded corner and two lines of text.
        QPainterPath sheet;
        sheet.moveTo(5, 2.5);
        sheet.lineTo(14, 2.5);
        sheet.lineTo(19.5, 8);
        sheet.lineTo(19.5, 21.5);
        sheet.lineTo(5, 21.5);
        sheet.closeSubpath();
        QPainterPath cut;
        cut.addRect(QRectF(8, 13, 8.5, 1.6));
        cut.addRect(QRectF(8, 16.5, 8.5, 1.6));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(sheet.subtracted(cut));
    });
}

QIcon Icons::edit(const QColor& colour) {
    return paint([colour](QPainter& p) {
        // A pencil lying from bottom left to top right.
        p.translate(12, 12);
        p.rotate(-45);
        QPainterPath pencil;
        pencil.moveTo(-9, 0);
        pencil.lineTo(-5.5, -2.6);
        pencil.lineTo(8, -2.6);
        pencil.lineTo(8, 2.6);
        pencil.lineTo(-5.5, 2.6);
        pencil.closeSubpath();
        QPainterPath collar;
        collar.addRect(QRectF(4.6, -2.8, 0.9, 5.6));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(pencil.subtracted(collar));
    });
}

QIcon Icons::deleteBin(const QColor& colour) {
    return paint([colour](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        // Lid with its handle, then the can with three grooves.
        p.drawRoundedRect(QRectF(4, 5, 16, 2.4), 1, 1);
        p.drawRoundedRect(QRectF(9.5, 3, 5, 2.5), 1, 1);
        QPainterPath can;
        can.moveTo(5.8, 8.6);
        can.lineTo(18.2, 8.6);
        can.lineTo(17, 21);
        can.lineTo(7, 21);
        can.closeSubpath();
        QPainterPath grooves;
        for (qreal x : {9.0, 11.4, 13.8})
            grooves.addRoundedRect(QRectF(x, 11, 1.2, 7.5), 0.6, 0.6);
        p.drawPath(can.subtracted(grooves));
    });
}

QIcon Icons::network(const QColor& colour) {
    return paint([colour](QPainter& p) {
        p.setPen(QPen(colour, 1.8));
        p.drawLine(QPointF(12, 7), QPointF(12, 12));
        p.drawLine(QPointF(5, 17), QPointF(5, 12));
        p.drawLine(QPointF(19, 17), QPointF(19, 12));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(8.5, 2, 7, 5.5), 1, 1);
        p.drawRoundedRect(QRectF(1.5, 16.5, 7, 5.5), 1, 1);
        p.drawRoundedRect(QRectF(15.5, 16.5, 7, 5.5), 1, 1);
    });
}

QIcon Icons::trophy(const QColor& colour) {
    return paint([colour](QPainter& p) {
        p.setPen(QPen(colour, 1.8));
        p.setBrush(Qt::NoBrush);
        // The handles.
        p.drawArc(QRectF(2.5, 4.5, 6, 7), 90 * 16, 180 * 16);
        p.drawArc(QRectF(15.5, 4.5, 6, 7), -90 * 16, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        QPainterPath cup;
        cup.moveTo(6, 3);
        cup.lineTo(18, 3);
        cup.lineTo(18, 8);
        cup.cubicTo(18, 12.5, 15, 15, 12, 15);
        cup.cubicTo(9, 15, 6, 12.5, 6, 8);
        cup.closeSubpath();
        p.drawPath(cup);
        p.drawRect(QRectF(11, 14.5, 2, 4));
        p.drawRoundedRect(QRectF(7, 18.5, 10, 3), 1, 1);
    });
}

QIcon Icons::checkCircle(const QColor& colour) {
    return paint([colour](QPainter& p) {
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 10, 10);
        QPainterPathStroker stroker;
        stroker.setWidth(2.4);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        QPainterPath tick;
        tick.moveTo(7, 12.5);
        tick.lineTo(10.5, 16);
        tick.lineTo(17, 8.5);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(disc.subtracted(stroker.createStroke(tick)));
    });
}

QIcon Icons::errorCircle(const QColor& colour) {
    return paint([colour](QPainter& p) {
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 10, 10);
        QPainterPath mark;
        mark.addRoundedRect(QRectF(10.8, 6, 2.4, 8), 1.2, 1.2);
        mark.addEllipse(QPointF(12, 17), 1.4, 1.4);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(disc.subtracted(mark));
    });
}

QIcon Icons::warning(const QColor& colour) {
    return paint([colour](QPainter& p) {
        QPainterPath triangle;
        triangle.moveTo(12, 2);
        triangle.lineTo(23, 21);
        triangle.lineTo(1, 21);
        triangle.closeSubpath();
        QPainterPath mark;
        mark.addRoundedRect(QRectF(10.9, 8, 2.2, 7), 1.1, 1.1);
        mark.addEllipse(QPointF(12, 17.8), 1.3, 1.3);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(triangle.subtracted(mark));
    });
}

QIcon Icons::sync(const QColor& colour) {
    return paint([colour](QPainter& p) {
        p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(4, 4, 16, 16), 20 * 16, 150 * 16);
        p.drawArc(QRectF(4, 4, 16, 16), 200 * 16, 150 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        const QPointF top[] = {{21.5, 9}, {16, 9.5}, {19.5, 14}};
        p.drawPolygon(top, 3);
        const QPointF bottom[] = {{2.5, 15}, {8, 14.5}, {4.5, 10}};
        p.drawPolygon(bottom, 3);
    });
}

QIcon Icons::plus(const QColor& colour) {
    return paint([colour](QPainter& p) {
        p.setPen(QPen(colour, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    });
}

QIcon Icons::send(const QColor& colour) {
    return paint([colour](QPainter& p) {
        QPainterPath plane;
        plane.moveTo(2, 3);
        plane.lineTo(22, 12);
        plane.lineTo(2, 21);
        plane.lineTo(4.5, 13.5);
        plane.lineTo(14, 12);
        plane.lineTo(4.5, 10.5);
        plane.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(plane);
    });
}

QIcon Icons::money(const QColor& colour) {
    return paint([colour](QPainter& p) {
        QPainterPath note;
        note.addRoundedRect(QRectF(1.5, 6, 21, 12), 1.5, 1.5);
        QPainterPath inner;
        inner.addEllipse(QPointF(12, 12), 3.2, 3.2);
        inner.addEllipse(QPointF(5, 12), 1.2, 1.2);
        inner.addEllipse(QPointF(19, 12), 1.2, 1.2);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(note.subtracted(inner));
    });
}

QIcon Icons::pending(const QColor& colour) {
    return paint([colour](QPainter& p) {
        p.setPen(QPen(colour, 2.2));
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (qreal x : {7.0, 12.0, 17.0})
            p.drawEllipse(QPointF(x, 12), 1.6, 1.6);
    });
}

QIcon Icons::receipt(const QColor& colour) {
    return paint([colour](QPainter& p) {
        QPainterPath paper;
        paper.moveTo(4, 2);
        paper.lineTo(20, 2);
        paper.lineTo(20, 22);
        for (int i = 0; i < 4; ++i) {
            paper.lineTo(18 - i * 4, 20);
            paper.lineTo(16 - i * 4, 22);
        }
        paper.closeSubpath();
        QPainterPath lines;
        for (qreal y : {7.0, 11.0, 15.0})
            lines.addRect(QRectF(7, y - 0.9, 10, 1.8));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(paper.subtracted(lines));
    });
}

QIcon Icons::payment(const QColor& colour) {
    return paint([colour](QPainter& p) {
        QPainterPath card;
        card.addRoundedRect(QRectF(1.5, 4.5, 21, 15), 2, 2);
        QPainterPath cut;
        cut.addRect(QRectF(1.5, 8, 21, 2.5));
        cut.addRoundedRect(QRectF(4.5, 14, 6, 2.2), 1, 1);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(card.subtracted(cut));
    });
}

QIcon Icons::trendingUp(const QColor& colour) {
    return paint([colour](QPainter& p) {
        p.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF line[] = {{2, 18}, {9, 11}, {13, 15}, {20, 8}};
        p.drawPolyline(line, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        const QPointF head[] = {{22.5, 5.5}, {22.5, 12.5}, {15.5, 5.5}};
        p.drawPolygon(head, 3);
    });
}

QIcon Icons::cleaning(const QColor& colour) {
    return paint([colour](QPainter& p) {
        p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(19, 3), QPointF(12.5, 11.5));
        // The head: a fan of bristles at the handle's end.
        QPainterPath head;
        head.moveTo(8.5, 10);
        head.lineTo(15, 15);
        head.lineTo(11.5, 21);
        head.lineTo(3, 21);
        head.lineTo(4, 15.5);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(head);
    });
}

QIcon Icons::print(const QColor& colour) {
    return paint([colour](QPainter& p) {
        // Paper in at the top, the printer's body, the sheet coming out below.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        QPainterPath body;
        body.addRoundedRect(QRectF(2.5, 8, 19, 9), 2, 2);
        QPainterPath slot;
        slot.addRect(QRectF(6.5, 13.5, 11, 4));
        p.drawPath(body.subtracted(slot));
        p.drawRect(QRectF(6.5, 3, 11, 4));
        p.setPen(QPen(colour, 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(7.4, 14.4, 9.2, 6.2));
    });
}

QIcon Icons::share(const QColor& colour) {
    return paint([colour](QPainter& p) {
        // Three nodes joined by two links.
        const QPointF top(18, 5.5), middle(6, 12), bottom(18, 18.5);
        p.setPen(QPen(colour, 2));
        p.drawLine(middle, top);
        p.drawLine(middle, bottom);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        for (const QPointF& node : {top, middle, bottom})
            p.drawEllipse(node, 3.2, 3.2);
    });
}
