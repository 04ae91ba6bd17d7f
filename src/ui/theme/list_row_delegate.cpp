/*
 * Paints a list entry inside a padded area: an optional icon, on a filled circle when the model
 * gives a badge colour, then a title and any detail lines as one block centred vertically.
 * sizeHint uses the same fonts and constants to measure. setUpTable installs the delegate on a
 * table and sets the table up for these rows.
 */
#include "ui/theme/list_row_delegate.h"

#include "ui/theme/theme.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QTableView>

namespace {

constexpr int padding = 10;
constexpr int iconSize = 24;
constexpr int badgeSize = 40;
constexpr int gap = 14;

QFont titleFont() {
    return Theme::bodyFont(16, QFont::Medium);
}

QFont detailFont() {
    return Theme::bodyFont(14);
}

} // namespace

ListRowDelegate::ListRowDelegate(QObject* parent)
    : RowDelegate({.antialiased = true, .styledBackground = true, .bottomLine = QColor()}, parent) {
}

void ListRowDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const QRect area = option.rect.adjusted(padding, padding, -padding, -padding);
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QVariant badge = index.data(BadgeColourRole);
    const QString title = index.data(Qt::DisplayRole).toString();
    const QStringList details = index.data(DetailRole).toStringList();

    int textLeft = area.left();
    if (!icon.isNull()) {
        const int box = badge.isValid() ? badgeSize : iconSize;
        // Centred vertically, one pixel lower. With an area from y 10 to 69 the centre is 39, so a
        // 40-pixel badge box starts at 39 - 20 + 1 = 20.
        QRect iconBox(area.left(), area.center().y() - box / 2 + 1, box, box);
        if (title.isEmpty() && details.isEmpty())
            iconBox.moveCenter(area.center());
        if (badge.isValid()) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(badge.value<QColor>());
            painter->drawEllipse(iconBox);
        }
        // The 24-pixel glyph sits centred in the box, one pixel right and down. A 40-pixel box at
        // (10,20) has its centre at (29,39), which puts the glyph at (18,28).
        const QRect glyph(iconBox.center() - QPoint(iconSize / 2 - 1, iconSize / 2 - 1),
                          QSize(iconSize, iconSize));
        icon.paint(painter, glyph);
        // Text begins gap pixels after the icon box, whether or not a badge was drawn.
        textLeft = iconBox.right() + gap;
    }

    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics detailMetrics(detailFont());
    // Height of the whole text block, used to centre title and details together.
    const int textHeight = (title.isEmpty() ? 0 : titleMetrics.height()) +
                           int(details.size()) * detailMetrics.height();
    int y = area.center().y() - textHeight / 2;
    // Width available to the text, from its left edge to the area's right edge. Both title and
    // details are elided to it.
    const int width = area.right() - textLeft;
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (!title.isEmpty()) {
        painter->setFont(titleFont());
        painter->setPen(foreground.isValid() ? foreground.value<QColor>() : Theme::text());
        painter->drawText(QRect(textLeft, y, width, titleMetrics.height()), Qt::AlignVCenter,
                          titleMetrics.elidedText(title, Qt::ElideRight, width));
        y += titleMetrics.height();
    }
    painter->setFont(detailFont());
    // Details use the model's foreground only when there is no title; under a title they are
    // always muted.
    painter->setPen(title.isEmpty() && foreground.isValid() ? foreground.value<QColor>()
                                                            : Theme::mutedText());
    for (const QString& line : details) {
        painter->drawText(QRect(textLeft, y, width, detailMetrics.height()), Qt::AlignVCenter,
                          detailMetrics.elidedText(line, Qt::ElideRight, width));
        y += detailMetrics.height();
    }
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const QString title = index.data(Qt::DisplayRole).toString();
    const QStringList details = index.data(DetailRole).toStringList();
    const int textHeight = (title.isEmpty() ? 0 : QFontMetrics(titleFont()).height()) +
                           int(details.size()) * QFontMetrics(detailFont()).height();
    const int iconHeight = index.data(BadgeColourRole).isValid() ? badgeSize : iconSize;
    const int textWidth = QFontMetrics(titleFont()).horizontalAdvance(title);
    // The width always counts a badge-sized icon column and only the title's advance, so detail
    // lines never widen the hint.
    return {padding * 2 + badgeSize + gap + textWidth, padding * 2 + qMax(textHeight, iconHeight)};
}

void ListRowDelegate::setUpTable(QTableView* view, int rowHeight) {
    view->setItemDelegate(new ListRowDelegate(view));
    view->setShowGrid(false);
    // Tab moves focus out of the table instead of from cell to cell.
    view->setTabKeyNavigation(false);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    // Fixed sections make every row rowHeight tall, whatever sizeHint returns.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(rowHeight);
}
