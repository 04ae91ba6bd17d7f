#pragma once

#include <QDialogButtonBox>
#include <initializer_list>
#include <utility>

class QBoxLayout;
class QPushButton;

// The button row at the foot of our dialogs: Qt's button box holding buttons
// the dialog made and styled. The theme's style lays every box out the same
// way on every desktop: buttons of the action role on the left, then the
// dismissive ones (reject, no, destructive), then the affirmative ones.
class DialogButtons {
public:
    using Entry = std::pair<QPushButton*, QDialogButtonBox::ButtonRole>;

    // A box with the buttons in that order within each role, added to the
    // dialog's layout with the layout's own spacing between the buttons.
    // An affirmative button that is not the dialog's default takes the yes
    // role: the box makes an accept-role button the default when shown.
    static QDialogButtonBox* addRow(QBoxLayout* layout, QWidget* parent,
                                    std::initializer_list<Entry> buttons, int spacing = -1);
};
