#pragma once

#include <QStyledItemDelegate>

// One log record: a light grey row with a left edge in the level colour, the
// time above the level badge, the logger's name, two lines of the message,
// and an information mark when the record carries an error or a stack trace.
class LogEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 60;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
