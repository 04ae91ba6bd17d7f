#pragma once

#include <QStringList>

class QWidget;

// What screen readers and UI automation would find without a name: every
// visible interactive control (button, field, box, list entry) under the
// widget, and the widget itself, whose accessible name is empty. Each entry
// names the control's class and object name.
QStringList namelessControls(QWidget* root);

// The accessible name the platform interface reports for the widget.
QString accessibleNameOf(QWidget* widget);
