/*
 * Switches the shown screen and signals each real change; choosing the current screen emits
 * nothing.
 */
#include "core/controllers/screens_controller.h"

ScreensController::ScreensController(QObject* parent)
    : QObject(parent) {}

void ScreensController::changeScreen(ScreenTypes screen) {
    if (screen == m_currentScreen)
        return;
    m_currentScreen = screen;
    emit currentScreenChanged(screen);
}
