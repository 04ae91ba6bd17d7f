#pragma once

#include "ui/theme/row_delegate.h"

// One machine of the configuration-mode chooser: a radio mark, the name in
// bold above "IP: ...", the "ACTIVO" badge, and the picked or active tint.
class SupModeMachineDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 64;

    explicit SupModeMachineDelegate(QObject* parent = nullptr);

protected:
    void paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const override;
};
