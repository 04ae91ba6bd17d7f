#pragma once

#include "ui/theme/scrim_dialog.h"

#include <QCoro/QCoroTask>

class QLabel;
class QLineEdit;

// Asks the administrator to type BORRAR before every credit and prize of this
// PC (and of the backend) is erased. A tap outside the card cancels.
class DeleteAllTransactionsDialog : public ScrimDialog {
    Q_OBJECT
public:
    explicit DeleteAllTransactionsDialog(QWidget* parent = nullptr);

    // Opens the dialog and waits: true only when "BORRAR TODO" was pressed
    // with the confirmation word typed.
    static QCoro::Task<bool> confirm(QWidget* parent);

    // Blanks around and letter case do not matter.
    static bool isConfirmationWord(const QString& text);

    // "BORRAR TODO": closes with the right word; with any other it stays
    // open and says so.
    void _confirmWord();

private:
    QLineEdit* m_word;
    QLabel* m_wrongWord = nullptr;
};
