#include "ui/theme/key_activation.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>

namespace {

const char* const applicationFilterName = "buttonKeyActivation";

} // namespace

KeyActivation::KeyActivation(QAbstractItemView* view, std::function<void(const QModelIndex&)> act)
    : QObject(view)
    , m_view(view)
    , m_act(std::move(act)) {
    view->installEventFilter(this);
}

KeyActivation::KeyActivation(QObject* application)
    : QObject(application) {
    setObjectName(QString::fromLatin1(applicationFilterName));
    application->installEventFilter(this);
}

void KeyActivation::install(QObject* application) {
    if (!application->findChild<KeyActivation*>(QString::fromLatin1(applicationFilterName),
                                                Qt::FindDirectChildrenOnly))
        new KeyActivation(application);
}

bool KeyActivation::isEnter(const QKeyEvent* event) {
    const int key = event->key();
    return (key == Qt::Key_Return || key == Qt::Key_Enter) &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool KeyActivation::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    if (m_view)
        return watched == m_view && _activateCell(event);
    return _pressFocusedButton(watched, event);
}

bool KeyActivation::_activateCell(QEvent* event) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (!isEnter(key) && key->key() != Qt::Key_Space)
        return false;
    if (!key->isAutoRepeat())
        m_act(m_view->currentIndex());
    return true;
}

bool KeyActivation::_pressFocusedButton(QObject* watched, QEvent* event) {
    const auto* key = static_cast<QKeyEvent*>(event);
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    if (!button || !isEnter(key))
        return false;
    // One press, one action: a held key must not answer the question its
    // first press opened.
    if (key->isAutoRepeat())
        return true;
    // The button, or a filter of its own, had the key first; it comes here
    // again on its way up to the window only when nothing took it.
    if (watched == button || !watched->isWidgetType() ||
        !static_cast<QWidget*>(watched)->isAncestorOf(button))
        return false;
    if (button->isEnabled() && button->isVisible())
        button->click();
    return true;
}
