#pragma once

#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

// The settings screen's own controls, one look for all its panels.
class SettingsControls {
public:
    static constexpr int inputWidth = 300;

    // A fixed-width field whose hint is also its accessible name.
    static QLineEdit* textInput(const QString& hint, const char* name, QWidget* parent);
    static QPushButton* primaryButton(const QString& text, const char* name, QWidget* parent);
};
