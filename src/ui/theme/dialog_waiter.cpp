/*
 * Turns a dialog's end into something a coroutine can await. DialogEnd connects to both the
 * finished and destroyed signals of the dialog, and the first one to fire resumes the waiting
 * coroutine through a queued call.
 */
#include "ui/theme/dialog_waiter.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <coroutine>

namespace {

// Resumed exactly once: by finished() or by destroyed(), whichever comes first.
class DialogEnd {
public:
    explicit DialogEnd(QDialog* dialog)
        : m_dialog(dialog) {}

    // A dialog that is already gone does not suspend the coroutine, and await_resume() gives an
    // empty result.
    bool await_ready() const noexcept { return m_dialog.isNull(); }

    void await_suspend(std::coroutine_handle<> waiting) {
        m_waiting = waiting;
        m_finished =
            QObject::connect(m_dialog, &QDialog::finished, [this](int code) { end(code); });
        m_destroyed =
            QObject::connect(m_dialog, &QObject::destroyed, [this] { end(std::nullopt); });
    }

    std::optional<int> await_resume() const { return m_result; }

private:
    // Both connections are cut on the first signal, so the other signal cannot resume the
    // coroutine a second time. Queuing the resume lets done() or the destruction finish before the
    // caller runs.
    void end(std::optional<int> code) {
        QObject::disconnect(m_finished);
        QObject::disconnect(m_destroyed);
        m_result = code;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiting = m_waiting] { waiting.resume(); },
            Qt::QueuedConnection);
    }

    QPointer<QDialog> m_dialog;
    std::optional<int> m_result;
    std::coroutine_handle<> m_waiting;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
};

} // namespace

QCoro::Task<std::optional<int>> DialogWaiter::finished(QDialog* dialog) {
    co_return co_await DialogEnd(dialog);
}
