#pragma once

#include <QStyledItemDelegate>

// One machine of the configuration-mode chooser: a radio mark, the name in
// bold above "IP: ...", the "ACTIVO" badge, and the picked or active tint.
class SupModeMachineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 64;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
