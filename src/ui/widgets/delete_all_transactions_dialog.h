#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

class QLineEdit;

// Asks the administrator to type BORRAR before every credit and prize of this
// PC (and of the backend) is erased.
class DeleteAllTransactionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeleteAllTransactionsDialog(QWidget* parent = nullptr);

    // Opens the dialog and waits: true only when "BORRAR TODO" was pressed
    // with the confirmation word typed.
    static QCoro::Task<bool> confirm(QWidget* parent);

    // Blanks around and letter case do not matter.
    static bool isConfirmationWord(const QString& text);

private:
    QLineEdit* m_word;
};
