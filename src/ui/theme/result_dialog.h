#pragma once

#include <QDialog>

class QLabel;

// The outcome of an action: "Éxito" in green or "Error" in red, a text and
// one "Aceptar" button.
class ResultDialog : public QDialog {
    Q_OBJECT
public:
    // Both open modally without blocking the caller and free themselves
    // when closed.
    static ResultDialog* showResult(QWidget* parent, bool success, const QString& text);
    static ResultDialog* showError(QWidget* parent, const QString& text);
    // A report that is neither success nor failure: its own title and button.
    static ResultDialog* showMessage(QWidget* parent, const QString& title, const QString& text,
                                     const QString& buttonText);

    bool success() const { return m_success; }
    QString title() const;
    QString text() const;

private:
    ResultDialog(QWidget* parent, bool success, const QString& text);
    ResultDialog(QWidget* parent, bool success, const QString& title, const QColor& titleColour,
                 const QString& text, const QString& buttonText);

    bool m_success;
    QLabel* m_title;
    QLabel* m_text;
};
