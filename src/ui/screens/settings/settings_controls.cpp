/*
 * Makes the settings screen's text fields and primary buttons, each with an object name for lookup
 * and a Theme style so all its panels share one look.
 */
#include "ui/screens/settings/settings_controls.h"

#include "ui/theme/theme.h"

#include <QLineEdit>
#include <QPushButton>

QLineEdit* SettingsControls::textInput(const QString& hint, const char* name, QWidget* parent) {
    auto* input = new QLineEdit(parent);
    input->setObjectName(QString::fromLatin1(name));
    input->setPlaceholderText(hint);
    // The hint is also the accessible name, which stays after typing hides the placeholder.
    input->setAccessibleName(hint);
    input->setFixedWidth(inputWidth);
    Theme::styleTextInput(input, 30);
    return input;
}

QPushButton* SettingsControls::primaryButton(const QString& text, const char* name,
                                             QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    Theme::stylePrimaryButton(button, 25);
    return button;
}
