#pragma once

#include <QStringList>

class QWidget;

// What screen readers and UI automation would find without a name: every
// visible interactive control (button, field, box, list entry) and item view
// under the widget, and the widget itself, whose accessible name is empty;
// and, in those item views, every row with no readable text and every cell
// that paints an icon without a text for it. Each entry names the control's
// class and object name (and the row and column of an item).
QStringList namelessControls(QWidget* root);

// The accessible name the platform interface reports for the widget.
QString accessibleNameOf(QWidget* widget);

// Controls that Tab should reach (buttons, fields, boxes, item views that
// take the focus from Tab) but that Tab, pressed round the whole widget from
// the first of them, never does: a view that keeps Tab for itself, a control
// left out of the order. The widget's window must be able to take the focus.
QStringList unreachedByTab(QWidget* root);
