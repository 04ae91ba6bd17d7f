/*
 * Paints one line of text. When the text is wider than the widget, it is left aligned and its pen
 * fades to transparent across the last quarter of the width.
 */
#include "ui/theme/fading_line.h"

#include <QLinearGradient>
#include <QPainter>

FadingLine::FadingLine(const QString& text, const QFont& font, QWidget* parent,
                       Qt::Alignment fitting)
    : QWidget(parent)
    , m_text(text)
    , m_fitting(fitting) {
    setFont(font);
    setFixedHeight(fontMetrics().height());
    // The ignored horizontal policy lets layouts make the widget narrower than its text, and that
    // is when the fade is drawn.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setToolTip(text);
    setAccessibleName(text);
}

void FadingLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor colour = palette().color(QPalette::WindowText);
    if (fontMetrics().horizontalAdvance(m_text) <= width()) {
        painter.setPen(colour);
        painter.drawText(rect(), m_fitting | Qt::AlignVCenter, m_text);
        return;
    }
    QColor clear = colour;
    clear.setAlpha(0);
    // Example: at 200 px wide, the fade runs from x 150 to x 200.
    QLinearGradient fade(width() * 0.75, 0, width(), 0);
    fade.setColorAt(0, colour);
    fade.setColorAt(1, clear);
    painter.setPen(QPen(QBrush(fade), 1));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}
