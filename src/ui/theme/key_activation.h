#pragma once

#include <QModelIndex>
#include <QObject>
#include <functional>

class QAbstractItemView;
class QKeyEvent;

// Enter and Space act on what has the keyboard focus, as a click would.
// A view: Enter or Space on its current cell calls the given action.
// Buttons, once installed on the application: on every screen and dialog,
// Enter presses the focused button when the button does not take the key
// itself (a dialog would otherwise hand it to its default button, which
// answers Enter only while the focus is on no button). Space is the button's
// own. A held Enter presses once.
class KeyActivation : public QObject {
    Q_OBJECT
public:
    KeyActivation(QAbstractItemView* view, std::function<void(const QModelIndex&)> act);

    // Presses focused buttons in every window from now on; once is enough.
    static void install(QObject* application);
    // Return or the keypad's Enter, with no modifier.
    static bool isEnter(const QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KeyActivation(QObject* application);
    bool _activateCell(QEvent* event);
    static bool _pressFocusedButton(QObject* watched, QEvent* event);

    QAbstractItemView* m_view = nullptr;
    std::function<void(const QModelIndex&)> m_act;
};
