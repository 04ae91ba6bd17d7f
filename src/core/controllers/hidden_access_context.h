#pragma once

#include <QObject>
#include <QString>
#include <functional>

// The screen side of the access gesture: the screen whose logo was tapped
// opens the access-code dialog and shows the outcome. The controller keeps
// no widget of its own; when the screen goes away, so does its context.
class HiddenAccessContext : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the access-code dialog without waiting for it. Exactly one of
    // the two is called later: entered with the submitted text, or cancelled.
    // Throws when the dialog cannot be shown.
    virtual void showPasswordDialog(std::function<void(const QString&)> entered,
                                    std::function<void()> cancelled) = 0;
    // A floating message at the bottom of the screen. Throws when it cannot
    // be shown.
    virtual void showMessage(const QString& text, bool success, int durationMs) = 0;
};
