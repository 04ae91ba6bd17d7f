#include "ui/theme/focus_return.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <algorithm>

namespace {

FocusReturn* s_focusReturn = nullptr;

QDialog* dialogOf(QObject* watched) {
    auto* dialog = qobject_cast<QDialog*>(watched);
    return dialog && dialog->isWindow() ? dialog : nullptr;
}

} // namespace

FocusReturn::FocusReturn(QObject* parent)
    : QObject(parent) {}

void FocusReturn::install(QObject* application) {
    if (s_focusReturn)
        return;
    s_focusReturn = new FocusReturn(application);
    application->installEventFilter(s_focusReturn);
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (QDialog* dialog = dialogOf(watched))
            _remember(dialog);
    } else if (event->type() == QEvent::Hide) {
        if (QDialog* dialog = dialogOf(watched))
            _giveBack(dialog);
    }
    return false;
}

void FocusReturn::_remember(QDialog* dialog) {
    std::erase_if(m_openers, [dialog](const auto& entry) {
        return entry.first.isNull() || entry.first == dialog;
    });
    // The focus is still where the dialog was opened from; when it was lost
    // already, the control its window had last.
    QWidget* opener = QApplication::focusWidget();
    if (!opener && dialog->parentWidget())
        opener = dialog->parentWidget()->window()->focusWidget();
    if (opener && !dialog->isAncestorOf(opener))
        m_openers.emplace_back(dialog, opener);
}

void FocusReturn::_giveBack(QDialog* dialog) {
    const auto entry = std::find_if(m_openers.begin(), m_openers.end(),
                                    [dialog](const auto& item) { return item.first == dialog; });
    if (entry == m_openers.end())
        return;
    const QPointer<QWidget> opener = entry->second;
    m_openers.erase(entry);
    // Once the closing has settled: the window system may move the focus meanwhile.
    QTimer::singleShot(0, this, [opener] { _restore(opener); });
}

void FocusReturn::_restore(QPointer<QWidget> opener) {
    if (!opener)
        return;
    QWidget* window = opener->window();
    // Another dialog is open now (opened from this one's answer): it keeps the focus.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window)
        return;
    // The window's own focus child: the opener, unless a control of the
    // window took the focus on purpose while the dialog was closing.
    QWidget* target = window->focusWidget();
    if (!target || !target->isVisible() || !target->isEnabled())
        target = opener;
    if (!target->isVisible() || !target->isEnabled())
        return;
    if (QApplication::activeWindow() != window)
        window->activateWindow();
    if (QApplication::focusWidget() != target)
        target->setFocus(Qt::OtherFocusReason);
}
