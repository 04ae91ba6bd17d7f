#pragma once

#include "core/enums/screen_types.h"

#include <QObject>

// Which screen the root shell shows. Every navigation between the shell's
// screens goes through changeScreen; there is no history.
class ScreensController : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        ScreenTypes currentScreen READ currentScreen WRITE changeScreen NOTIFY currentScreenChanged)
public:
    explicit ScreensController(QObject* parent = nullptr);

    ScreenTypes currentScreen() const { return m_currentScreen; }
    // Selecting the screen already shown changes nothing.
    void changeScreen(ScreenTypes screen);

signals:
    void currentScreenChanged(ScreenTypes screen);

private:
    ScreenTypes m_currentScreen = ScreenTypes::home;
};
