#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// The frame every row of the program's lists and tables shares: the painter
// kept clean around the row's own drawing (antialiased when the row asks for
// it), the view's selection and focus background when the row wants it, the
// thin line under the row, and a fixed height as wide as the view. Each
// delegate draws its content in paintRow.
class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Frame {
        // 0 leaves the height to the subclass or the default.
        int rowHeight = 0;
        bool antialiased = false;
        // The view's own selection and focus background under the content.
        bool styledBackground = false;
        // The line along the bottom of every row; none when invalid.
        QColor bottomLine;
    };

    explicit RowDelegate(Frame frame, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const final;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // Draws the row's content; the painter's state is restored afterwards.
    virtual void paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const = 0;

    // Whether the keyboard is on this row of a view that has the focus.
    static bool isKeyboardRow(const QStyleOptionViewItem& option, const QModelIndex& index);

private:
    void paintStyledBackground(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const;

    Frame m_frame;
};
