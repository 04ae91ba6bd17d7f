#pragma once

#include "ui/theme/row_delegate.h"

class QTableView;

// Draws one list entry the way the panels show them: an icon (on a round
// badge when the model gives a badge colour), a title and grey detail lines.
// An entry with only an icon shows it centred, as an icon button would be.
class ListRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    enum Role {
        // QStringList: the grey lines under the title.
        DetailRole = Qt::UserRole + 100,
        // QColor: the badge behind the icon; none draws the icon bare.
        BadgeColourRole,
    };

    explicit ListRowDelegate(QObject* parent = nullptr);

    // A table of entries with action cells, drawn by this delegate: no grid,
    // no headers, no selection, rows of one height; Tab leaves the table and
    // the arrows move between cells.
    static void setUpTable(QTableView* view, int rowHeight);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const override;
};
