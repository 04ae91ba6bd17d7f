/*
 * Paints each machine row of the configuration-mode list from the model's roles: a tint for the
 * picked row or else the active one, a radio circle filled when picked, an ACTIVO pill at the
 * right when active, and the name above the address in the space that remains.
 */
#include "ui/widgets/sup_mode_machine_delegate.h"

#include "ui/theme/theme.h"
#include "ui/widgets/machine_list_model.h"

#include <QPainter>

SupModeMachineDelegate::SupModeMachineDelegate(QObject* parent)
    : RowDelegate({.rowHeight = rowHeight, .antialiased = true, .bottomLine = Theme::divider()},
                  parent) {}

void SupModeMachineDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const bool picked = index.data(MachineListModel::PickedRole).toBool();
    const bool active = index.data(MachineListModel::ActiveRole).toBool();
    const QRect row = option.rect;

    QColor tint = Theme::primary();
    tint.setAlphaF(0.1);
    // Picked wins over active: a row that is both gets only the primary tint.
    if (picked)
        painter->fillRect(row, tint);
    else if (active)
        painter->fillRect(row, Theme::successBackground());

    // The radio mark.
    const QPointF centre(row.left() + 26, row.center().y());
    painter->setPen(QPen(picked ? Theme::primary() : Theme::mutedText(), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(centre, 9, 9);
    if (picked) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::primary());
        painter->drawEllipse(centre, 5, 5);
    }

    // right is the text's right edge; a badge takes space from it. Example: a badge text 60 px
    // wide gives a 76-px pill ending 12 px from the row's edge, and the text stops 8 px before the
    // pill.
    int right = row.right() - 12;
    if (active) {
        const QFont badgeFont = Theme::bodyFont(12, QFont::Bold);
        const QString badge = QStringLiteral("ACTIVO");
        const int width = QFontMetrics(badgeFont).horizontalAdvance(badge) + 16;
        const QRect badgeRect(right - width, row.center().y() - 11, width, 22);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Theme::success());
        painter->drawRoundedRect(badgeRect, 11, 11);
        painter->setPen(Theme::onPrimary());
        painter->setFont(badgeFont);
        painter->drawText(badgeRect, Qt::AlignCenter, badge);
        right = badgeRect.left() - 8;
    }

    // The text starts 48 px in, clear of the radio mark at 26 px with radius 9, and is split in
    // halves: the name in the top half, elided to the width, the address in the bottom half, drawn
    // without eliding.
    const QRect text(row.left() + 48, row.top() + 8, right - row.left() - 48, row.height() - 16);
    painter->setPen(Theme::text());
    painter->setFont(Theme::bodyFont(18, QFont::Bold));
    const QString name = index.data(MachineListModel::NameRole).toString();
    painter->drawText(text.adjusted(0, 0, 0, -text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(name, Qt::ElideRight, text.width()));
    painter->setPen(Theme::mutedText());
    painter->setFont(Theme::bodyFont(14));
    painter->drawText(text.adjusted(0, text.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      QStringLiteral("IP: ") + index.data(MachineListModel::IpRole).toString());
}
