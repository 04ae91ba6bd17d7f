#pragma once

#include "ui/theme/scrim_dialog.h"

#include <functional>

class QLineEdit;

// Asks for the administrative access code. "Aceptar" (or Enter) hands the
// text over exactly as typed; "Cancelar" or Escape hands nothing. It covers
// its window: a further tap on the logo lands on it, not on the screen
// below, and the field keeps the focus.
class AccessCodeDialog : public ScrimDialog {
    Q_OBJECT
public:
    // Opens modally over the parent's window without blocking the caller;
    // frees itself when closed. Exactly one of the two is called.
    static AccessCodeDialog* ask(QWidget* parent, std::function<void(const QString&)> entered,
                                 std::function<void()> cancelled);

private:
    AccessCodeDialog(QWidget* parent, std::function<void(const QString&)> entered,
                     std::function<void()> cancelled);
    void submit();
    void reject() override;

    QLineEdit* m_field;
    std::function<void(const QString&)> m_entered;
    std::function<void()> m_cancelled;
    bool m_answered = false;
};
