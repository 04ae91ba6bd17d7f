/*
 * Paints each log record row of a view over LogEntryListModel, reading the time, level, colour,
 * logger, message and details flag through that model's roles. RowDelegate calls paintRow for each
 * row. The layout runs left to right: a level edge, a fixed time column with the level badge under
 * the time, a fixed logger column, and then the message in whatever width is left. An information
 * mark sits at the right edge when the record has details. twoLines fits the message into at most
 * two lines.
 */
#include "ui/screens/widgets/log_entry_delegate.h"

#include "ui/screens/widgets/log_entry_list_model.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QPainter>
#include <QTextLayout>

namespace {

constexpr int edgeWidth = 4;
constexpr int timeColumn = 140;
constexpr int loggerColumn = 150;
constexpr int infoSize = 18;
// The row height fits the layout below: the time spans top+8 to top+24 and the badge spans top+30
// to top+50.
constexpr int logRowHeight = 60;

// At most two lines of the text, the second cut with an ellipsis.
QStringList twoLines(const QString& text, const QFont& font, int width) {
    // Newlines are flattened so the message wraps only at the given width, not at its own line
    // breaks.
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The second line takes all the remaining text from its start, elided to the width, so
        // text that runs past two lines ends in an ellipsis.
        if (lines.size() == 1) {
            lines << QFontMetrics(font).elidedText(flat.mid(line.textStart()), Qt::ElideRight,
                                                   width);
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

} // namespace

LogEntryDelegate::LogEntryDelegate(QObject* parent)
    : RowDelegate({.rowHeight = logRowHeight, .antialiased = true, .bottomLine = QColor()},
                  parent) {}

void LogEntryDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QColor colour = index.data(LogEntryListModel::LevelColourRole).value<QColor>();
    const QRect row = option.rect;
    // darker(104) makes the hovered row about 4% darker than the plain grey.
    painter->fillRect(row, (option.state & QStyle::State_MouseOver) ? Theme::paleGrey().darker(104)
                                                                    : Theme::paleGrey());
    painter->fillRect(QRect(row.left(), row.top(), edgeWidth, row.height()), colour);

    // Content starts 10 px past the 4 px level edge.
    int x = row.left() + edgeWidth + 10;
    // Time above the level badge.
    painter->setFont(Theme::monoFont(12));
    painter->setPen(Theme::mutedText());
    painter->drawText(QRect(x, row.top() + 8, timeColumn - 10, 16),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(LogEntryListModel::TimeRole).toString());
    const QFont badgeFont = Theme::bodyFont(11, QFont::Bold);
    const QString level = index.data(LogEntryListModel::LevelRole).toString();
    // The badge is the level text's width plus 12 px of padding, capped at 124 px so it stays
    // inside the 140 px time column; longer levels are elided when drawn.
    const int badgeWidth =
        std::min(timeColumn - 16, QFontMetrics(badgeFont).horizontalAdvance(level) + 12);
    const QRect badge(x, row.top() + 30, badgeWidth, 20);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    painter->drawRoundedRect(badge, 4, 4);
    painter->setFont(badgeFont);
    painter->setPen(Theme::onPrimary());
    painter->drawText(badge, Qt::AlignCenter,
                      QFontMetrics(badgeFont).elidedText(level, Qt::ElideRight, badge.width() - 4));
    x += timeColumn;

    painter->setFont(Theme::bodyFont(12));
    painter->setPen(Theme::mutedText());
    const QString logger = index.data(LogEntryListModel::LoggerRole).toString();
    painter->drawText(QRect(x, row.top(), loggerColumn, row.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(logger, Qt::ElideRight, loggerColumn - 8));
    // For a row starting at x = 0, the message begins at 4 + 10 + 140 + 150 + 8 = 312.
    x += loggerColumn + 8;

    const bool details = index.data(LogEntryListModel::HasDetailsRole).toBool();
    // Room for the 18 px mark and its 12 px gap is reserved only when the mark is drawn.
    const int right = row.right() - 12 - (details ? infoSize + 12 : 0);
    const QFont messageFont = Theme::bodyFont(14);
    const QStringList lines = twoLines(index.data(LogEntryListModel::MessageRole).toString(),
                                       messageFont, std::max(10, right - x));
    painter->setFont(messageFont);
    painter->setPen(Theme::text());
    const int lineHeight = QFontMetrics(messageFont).lineSpacing();
    // Centres the text block vertically: with two lines it starts one line height above the row
    // centre, and with one line it starts half a line height above.
    int y = row.center().y() - lineHeight * int(lines.size()) / 2;
    for (const QString& line : lines) {
        painter->drawText(QRect(x, y, right - x, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                          line);
        y += lineHeight;
    }

    if (details) {
        const QRect mark(row.right() - 12 - infoSize, row.center().y() - infoSize / 2, infoSize,
                         infoSize);
        Icons::info(Theme::mutedText()).paint(painter, mark);
    }
}
