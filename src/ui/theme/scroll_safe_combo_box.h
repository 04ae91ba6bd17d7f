#pragma once

#include <QComboBox>

// A drop-down that lets the wheel scroll the page around it: on a scrolling
// screen the wheel must never change a choice (a credit's destination, the
// address announced to the boards) while the operator only meant to scroll.
class ScrollSafeComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

protected:
    void wheelEvent(QWheelEvent* event) override;
};
