#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

class QDialog;

// When a dialog closes, the keyboard focus goes back to the control that had
// it when the dialog opened, and that control's window becomes the active
// one again: with a window manager, which would hand the window its focus
// back anyway, and without one (a kiosk), where the focus would otherwise be
// lost until a click. A control that took the focus on purpose while the
// dialog closed keeps it.
class FocusReturn : public QObject {
    Q_OBJECT
public:
    // Follows every dialog of the application from now on; once is enough.
    static void install(QObject* application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusReturn(QObject* parent);
    void _remember(QDialog* dialog);
    void _giveBack(QDialog* dialog);
    static void _restore(QPointer<QWidget> opener);

    // Each open dialog with the control that had the focus before it.
    std::vector<std::pair<QPointer<QDialog>, QPointer<QWidget>>> m_openers;
};
