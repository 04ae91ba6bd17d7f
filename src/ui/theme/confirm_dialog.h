#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

// A question with two answers: a plain "no" button and a bold, coloured
// "yes" button.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    // The button that starts with the focus and answers Enter: none, or
    // "no" for questions where a hurried Enter must not say yes. A button
    // given the focus answers Enter and Space itself.
    enum class DefaultButton { none, no };

    ConfirmDialog(const QString& title, const QString& text, const QString& noText,
                  const QString& yesText, const QColor& yesColour, QWidget* parent = nullptr,
                  DefaultButton defaultButton = DefaultButton::none);

    // Opens the dialog and waits: true for yes, false for no, none when it
    // was closed any other way or the parent went away.
    static QCoro::Task<std::optional<bool>> ask(QWidget* parent, QString title, QString text,
                                                QString noText, QString yesText, QColor yesColour,
                                                DefaultButton defaultButton = DefaultButton::none);

    // The same question with a required "Motivo" field: the reason given, or
    // none when the answer was not yes.
    static QCoro::Task<std::optional<QString>> askReason(QWidget* parent, QString title,
                                                         QString text, QString noText,
                                                         QString yesText, QColor yesColour);

private:
    void _addReasonField();

    std::optional<bool> m_answer;
    QVBoxLayout* m_layout = nullptr;
    QPushButton* m_yes = nullptr;
    QLineEdit* m_reason = nullptr;
};
