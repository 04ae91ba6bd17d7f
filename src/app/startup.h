#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class MyApp;
class QWidget;

// The program's start-up order. Every step that can fail is guarded by
// itself, so one failing service never stops the program.
class Startup {
public:
    using AsyncStep = std::function<QCoro::Task<void>()>;

    // Runs the whole sequence; ends when the window is shown.
    static QCoro::Task<void> run();

    // Awaits a step; prints the success message (when not empty) or the
    // error prefix followed by the failure, and never fails outwards.
    static QCoro::Task<void> guarded(QString successMessage, QString errorPrefix, AsyncStep step);
    // The same for a step that is only started.
    static void guardedStart(const QString& successMessage, const QString& errorPrefix,
                             const std::function<void()>& start);

    // The window the sequence showed (the application root or the fallback).
    static QWidget* window();

    // Test seam: replaces the locale loading step.
    static void setLocaleLoader(std::function<void()> loader);
    // The real locale step and no window, as before the first run.
    static void resetForTests();

private:
    static QCoro::Task<void> runCritical(std::optional<QString> repairMessage);
    static MyApp* showWindow(const std::optional<QString>& repairMessage);
    static void loadLocaleData();
    static void showFallback(const QString& error);
};
