#include "ui/theme/scroll_safe_combo_box.h"

#include <QWheelEvent>

void ScrollSafeComboBox::wheelEvent(QWheelEvent* event) {
    // Ignored events go on to the parent, which scrolls.
    event->ignore();
}
