#pragma once

#include "ui/theme/row_delegate.h"

// One log record: a light grey row with a left edge in the level colour, the
// time above the level badge, the logger's name, two lines of the message,
// and an information mark when the record carries an error or a stack trace.
class LogEntryDelegate : public RowDelegate {
    Q_OBJECT
public:
    explicit LogEntryDelegate(QObject* parent = nullptr);

protected:
    void paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const override;
};
