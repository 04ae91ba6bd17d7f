#pragma once

#include <QApplication>

// The application object. A failure that escapes a slot, a timer or an event
// handler would otherwise end the program without a line in the log: here it
// is logged as an uncaught error, with its stack, and the event loop goes on.
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
