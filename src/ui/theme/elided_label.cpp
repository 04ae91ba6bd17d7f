/*
 * Paints a label's text on one line, cut with a trailing ellipsis at the contents width. text()
 * keeps the full string, and the tooltip is refreshed when the text or the size changes.
 */
#include "ui/theme/elided_label.h"

#include <QPainter>

ElidedLabel::ElidedLabel(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

// Only this setter refreshes the tooltip; a plain setText() leaves it as it was until the next
// resize.
void ElidedLabel::setFullText(const QString& text) {
    setText(text);
    updateToolTip();
}

bool ElidedLabel::isElided() const {
    // Compares the text's full advance with the contents width, so the margins count against it.
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for a few letters and the ellipsis; the layout decides the rest.
    const QMargins margins = contentsMargins();
    // Room for three wide letters and the ellipsis plus the margins, while keeping QLabel's own
    // height.
    return {fontMetrics().horizontalAdvance(QStringLiteral("MMM…")) + margins.left() +
                margins.right(),
            QLabel::minimumSizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateToolTip();
}

void ElidedLabel::updateToolTip() {
    setToolTip(isElided() ? text() : QString());
}
