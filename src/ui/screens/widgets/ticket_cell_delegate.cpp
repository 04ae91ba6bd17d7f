/*
 * Paints each ticket-table cell from the model's cell kind, display text and foreground colour,
 * using the medium weight for category and prize cells. One layout helper centres a text beside a
 * square, which is either a status mark or the space for the pay button. payButtonRect calls that
 * helper with the same font and arguments as the unpaid-prize case, so the button the table lays
 * over the cell lands in the gap the painter left. amountColumnWidth returns the width at which
 * that layout shows an amount whole. Other text too wide for its area is shrunk down to a floor,
 * then elided.
 */
#include "ui/screens/widgets/ticket_cell_delegate.h"

#include "ui/screens/widgets/ticket_table_model.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QPainter>

namespace {

using CellKind = TicketTableModel::CellKind;

// Kept free on the left and right of every cell before text or square is placed.
constexpr int padding = 6;
constexpr int markGap = 4;
constexpr int buttonGap = 6;
// The smallest fraction of the font's pixel size a too-wide text is shrunk to before it is elided.
constexpr qreal minimumScale = 0.7;

// Lays text and a square beside it centred in the cell; the text gives way
// when both do not fit. Returns the text's and the square's rectangles.
std::pair<QRect, QRect> layOut(const QRect& cell, int textWidth, int square, int gap,
                               bool squareFirst) {
    const QRect inner = cell.adjusted(padding, 0, -padding, 0);
    // Room left for the text once the square and gap are taken, clamped so a narrow cell gives
    // zero rather than a negative width.
    const int room = qMax(0, inner.width() - square - gap);
    // The extra pixel matches the one amountColumnWidth adds. Example: cell 200 wide gives inner
    // 188; square 28 and gap 6 leave room 154; a text of 80 shows at 81, and left = inner.left() +
    // (188 - 115) / 2, which is 36 in.
    const int shown = qMin(textWidth + 1, room);
    const int left = inner.left() + (inner.width() - (shown + gap + square)) / 2;
    // Only the square is centred vertically; the text rectangle spans the whole cell height and is
    // centred by the draw flags.
    const int top = cell.top() + (cell.height() - square) / 2;
    // Status cells put their mark before the text; prize cells put it after.
    if (squareFirst)
        return {QRect(left + square + gap, cell.top(), shown, cell.height()),
                QRect(left, top, square, square)};
    return {QRect(left, cell.top(), shown, cell.height()),
            QRect(left + shown + gap, top, square, square)};
}

} // namespace

TicketCellDelegate::TicketCellDelegate(QObject* parent)
    : RowDelegate({.bottomLine = Theme::divider()}, parent)
    , m_font(Theme::bodyFont(18))
    , m_mediumFont(Theme::bodyFont(18, QFont::Medium))
    , m_metrics(m_font)
    , m_mediumMetrics(m_mediumFont)
    , m_paidMark(Icons::checkCircle(Theme::success()))
    , m_deliveredMark(Icons::checkCircle(Theme::success()))
    , m_failedMark(Icons::errorCircle(Theme::error()))
    , m_inDoubtMark(Icons::pending(Theme::warning())) {}

// Uses the medium metrics and buttonGap, as paintRow does for an unpaid prize, so both compute the
// same rectangle.
QRect TicketCellDelegate::payButtonRect(const QRect& cell, const QString& amount) const {
    return layOut(cell, m_mediumMetrics.horizontalAdvance(amount), payButtonSize, buttonGap, false)
        .second;
}

int TicketCellDelegate::amountColumnWidth(const QString& amount) const {
    // Example: an amount measuring 90 gives 12 + 90 + 1 + 6 + 28 = 137. In a cell of that width,
    // inner is 125 and room is 91, so the amount gets its full 91 and is never shrunk.
    return 2 * padding + m_mediumMetrics.horizontalAdvance(amount) + 1 + buttonGap + payButtonSize;
}

void TicketCellDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const QRect cell = option.rect;
    const auto kind = static_cast<CellKind>(index.data(TicketTableModel::cellKindRole).toInt());
    const QString text = index.data(Qt::DisplayRole).toString();
    const QColor colour = index.data(Qt::ForegroundRole).value<QColor>();
    // These three kinds are drawn in the medium-weight font, and their text is measured with its
    // metrics.
    const bool medium =
        kind == CellKind::category || kind == CellKind::prizePaid || kind == CellKind::prizeUnpaid;
    const QFontMetrics& metrics = medium ? m_mediumMetrics : m_metrics;
    // A model of another type leaves amount false, so its cells take the shrink-and-elide path.
    const auto* model = qobject_cast<const TicketTableModel*>(index.model());
    // An amount is read whole and at one size: its column is made wide enough.
    const bool amount = model && TicketTableModel::isAmount(model->columnAt(index.column()));

    // The row the keyboard is on, while the table has the focus.
    if (isKeyboardRow(option, index)) {
        // A translucent wash (alpha 40 of 255) so the cell's text stays readable under the
        // highlight.
        QColor tint = Theme::focusAccent();
        tint.setAlpha(40);
        painter->fillRect(cell, tint);
    }
    painter->setFont(medium ? m_mediumFont : m_font);
    painter->setPen(colour);
    auto drawText = [&](const QRect& area, Qt::Alignment alignment) {
        const int needed = metrics.horizontalAdvance(text);
        // An amount is drawn whole even when it overflows, relying on its column width;
        // TextDontClip lets it run past the area rather than be cut.
        if (amount || needed <= area.width()) {
            // Not through elidedText: its finer measure can cut a text that fits.
            painter->drawText(area, alignment | Qt::AlignVCenter | Qt::TextDontClip, text);
            return;
        }
        // A narrow window: the text shrinks before it is cut, so a time keeps its AM/PM.
        const QFont original = painter->font();
        QFont smaller = original;
        // Example: area 90 and needed 100 give a scale of 0.9, so pixel size 18 becomes 16; area
        // 50 gives 0.5, which is floored to 0.7.
        const qreal scale = qMax(minimumScale, static_cast<qreal>(area.width()) / needed);
        smaller.setPixelSize(qMax(1, static_cast<int>(original.pixelSize() * scale)));
        painter->setFont(smaller);
        // Elided with the smaller font's metrics, since the text may still be too wide at the
        // floor scale.
        painter->drawText(area, alignment | Qt::AlignVCenter,
                          QFontMetrics(smaller).elidedText(text, Qt::ElideRight, area.width()));
        // Restored so the next drawText call in this cell starts from the cell's own font.
        painter->setFont(original);
    };

    switch (kind) {
    case CellKind::prizePaid: {
        const auto [textRect, mark] =
            layOut(cell, metrics.horizontalAdvance(text), iconSize, buttonGap, false);
        drawText(textRect, Qt::AlignLeft);
        m_paidMark.paint(painter, mark);
        break;
    }
    // The button's square is still reserved, so the text sits where payButtonRect places the
    // button after it.
    case CellKind::prizeUnpaid: {
        // The button itself is a widget over the cell.
        const auto [textRect, button] =
            layOut(cell, metrics.horizontalAdvance(text), payButtonSize, buttonGap, false);
        drawText(textRect, Qt::AlignLeft);
        break;
    }
    case CellKind::statusDelivered:
    case CellKind::statusInDoubt:
    case CellKind::statusFailed: {
        const auto [textRect, mark] =
            layOut(cell, metrics.horizontalAdvance(text), iconSize, markGap, true);
        // Any status other than delivered or failed shows the in-doubt mark.
        const QIcon& icon = kind == CellKind::statusDelivered ? m_deliveredMark
                            : kind == CellKind::statusFailed  ? m_failedMark
                                                              : m_inDoubtMark;
        icon.paint(painter, mark);
        drawText(textRect, Qt::AlignLeft);
        break;
    }
    case CellKind::plain:
    case CellKind::category:
        // Plain and category cells have no square: the text is centred in the padded cell.
        drawText(cell.adjusted(padding, 0, -padding, 0), Qt::AlignHCenter);
        break;
    }
}
