/*
 * Event filter that turns Return, Enter or Space on an item view into a call of the given function
 * with the view's current index. It is parented to the view, so it is deleted with it.
 */
#include "ui/widgets/credit_sending/key_activation.h"

#include <QAbstractItemView>
#include <QKeyEvent>

KeyActivation::KeyActivation(QAbstractItemView* view, std::function<void(const QModelIndex&)> act)
    : QObject(view)
    , m_view(view)
    , m_act(std::move(act)) {
    view->installEventFilter(this);
}

bool KeyActivation::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            m_act(m_view->currentIndex());
            // Returning true consumes the key, so the view does not handle it as well.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
