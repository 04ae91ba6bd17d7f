#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>

// A question with two answers: a plain "no" button and a bold, coloured
// "yes" button.
class ConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ConfirmDialog(const QString& title, const QString& text, const QString& noText,
                  const QString& yesText, const QColor& yesColour, QWidget* parent = nullptr);

    // Opens the dialog and waits: true for yes, false for no, none when it
    // was closed any other way or the parent went away.
    static QCoro::Task<std::optional<bool>> ask(QWidget* parent, QString title, QString text,
                                                QString noText, QString yesText, QColor yesColour);

private:
    std::optional<bool> m_answer;
};
