#include "app/guarded_application.h"

#include "core/platform/async.h"

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // The event counts as not handled; whatever was half done stays so.
        Async::reportUnhandled(std::current_exception());
        return false;
    }
}
