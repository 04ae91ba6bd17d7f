/*
 * Swallows user input across the whole application for as long as an instance exists. The
 * constructor installs it as an event filter on the application object and the destructor removes
 * it, so its lifetime alone is the hold.
 */
#include "app/input_hold.h"

#include <QCoreApplication>
#include <QEvent>

InputHold::InputHold(QObject* parent)
    : QObject(parent) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

InputHold::~InputHold() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool InputHold::isInput(int eventType) {
    switch (eventType) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

bool InputHold::eventFilter(QObject* watched, QEvent* event) {
    // Returning true stops the event before any widget receives it. Every other type, paint and
    // timers included, goes on to the default handling.
    if (isInput(event->type()))
        return true;
    return QObject::eventFilter(watched, event);
}
