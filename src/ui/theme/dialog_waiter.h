#pragma once

#include <QCoro/QCoroTask>
#include <optional>

class QDialog;

// Lets a coroutine wait for a dialog it opened.
class DialogWaiter {
public:
    // The dialog's result code once it finishes, or none when it is destroyed
    // first (its screen went away). Resumes from the event loop, never from
    // inside the dialog's own done(), so the caller may free the dialog.
    static QCoro::Task<std::optional<int>> finished(QDialog* dialog);
};
