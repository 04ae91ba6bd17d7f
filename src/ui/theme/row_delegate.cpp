/*
 * A base item delegate whose final paint() wraps the subclass's paintRow in a fixed order of
 * steps. First comes the optional styled selection background, then a saved painter with optional
 * antialiasing. After that come the row content and the optional bottom line, and finally a
 * restore. The Frame given at construction switches each step on or off and fixes the height that
 * sizeHint reports.
 */
#include "ui/theme/row_delegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

RowDelegate::RowDelegate(Frame frame, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_frame(frame) {}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    if (m_frame.styledBackground)
        paintStyledBackground(painter, option, index);
    // Saved after the background, so the antialiasing, anything paintRow changes and the
    // bottom-line pen are all undone by restore().
    painter->save();
    if (m_frame.antialiased)
        painter->setRenderHint(QPainter::Antialiasing);
    paintRow(painter, option, index);
    if (m_frame.bottomLine.isValid()) {
        painter->setPen(m_frame.bottomLine);
        // Drawn after paintRow, so the line stays on top of the row's content.
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    }
    painter->restore();
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // A fixed height takes the option's width; for example, rowHeight 48 in a 600-pixel-wide
    // option gives 600x48.
    if (m_frame.rowHeight > 0)
        return {option.rect.width(), m_frame.rowHeight};
    return QStyledItemDelegate::sizeHint(option, index);
}

bool RowDelegate::isKeyboardRow(const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // Compares rows only, so any column of the current row counts as the keyboard row.
    return view && view->hasFocus() && view->currentIndex().row() == index.row();
}

void RowDelegate::paintStyledBackground(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // Selection and focus only; the content is the subclass's.
    base.text.clear();
    base.icon = QIcon();
    const QWidget* view = option.widget;
    // Falls back to the application style when the option names no widget.
    QStyle* style = view ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, view);
}
