#include "ui/theme/dialog_buttons.h"

#include <QBoxLayout>
#include <QPushButton>

QDialogButtonBox* DialogButtons::addRow(QBoxLayout* layout, QWidget* parent,
                                        std::initializer_list<Entry> buttons, int spacing) {
    auto* box = new QDialogButtonBox(parent);
    // Laying the buttons out shows them all: hide one only after this.
    for (const auto& [button, role] : buttons)
        box->addButton(button, role);
    box->layout()->setSpacing(spacing >= 0 ? spacing : layout->spacing());
    layout->addWidget(box);
    return box;
}
