#pragma once

#include "ui/theme/row_delegate.h"
#include <QFont>
#include <QFontMetrics>
#include <QIcon>

// Draws the cells of a ticket table: centred text in the model's colour and
// weight, the check or error mark of a status, the mark after a paid prize,
// and a light line under every row. The pay button of an unpaid prize is a
// real button the table lays over the cell, at payButtonRect.
class TicketCellDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int payButtonSize = 28;
    static constexpr int iconSize = 20;

    explicit TicketCellDelegate(QObject* parent = nullptr);

    // Where the pay button of an unpaid prize sits inside its cell: after
    // the amount, the pair centred in the cell.
    QRect payButtonRect(const QRect& cell, const QString& amount) const;
    // The width of an amount column that shows the amount whole, in its
    // full size, with room for a pay button after it.
    int amountColumnWidth(const QString& amount) const;

protected:
    void paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const override;

private:
    QFont m_font;
    QFont m_mediumFont;
    QFontMetrics m_metrics;
    QFontMetrics m_mediumMetrics;
    QIcon m_paidMark;
    QIcon m_deliveredMark;
    QIcon m_failedMark;
    QIcon m_inDoubtMark;
};
