#pragma once

#include "core/models/credit_option.h"

#include <QCoro/QCoroTask>
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

// Chooses the credit button table in force and shows what each button of the
// chosen table shows, sends to the machine and stores.
class CreditConfigDialog : public QDialog {
    Q_OBJECT
public:
    explicit CreditConfigDialog(QWidget* parent = nullptr);

    // Opens the dialog and waits: true when saved, false otherwise.
    static QCoro::Task<bool> run(QWidget* parent);

    CreditConfigType chosenType() const { return m_chosen; }
    QCoro::Task<void> _saveConfig();

private:
    void showInformation();

    CreditConfigType m_chosen;
    QComboBox* m_types;
    QLabel* m_typeValue;
    QLabel* m_description;
    QLabel* m_options;
    QPushButton* m_save;
    bool m_saving = false;
};
