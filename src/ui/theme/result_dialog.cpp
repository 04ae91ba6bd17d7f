/*
 * Builds a modal outcome dialog with a coloured bold title, a wrapped selectable text and a single
 * accept button. The three static entry points differ only in title, title colour and button text,
 * and all of them end in the six-argument constructor. Each dialog is shown with open(), which
 * returns at once, and it deletes itself on close. The returned pointer therefore stays valid only
 * until the operator dismisses the dialog.
 */
#include "ui/theme/result_dialog.h"

#include "ui/theme/dialog_buttons.h"
#include "ui/theme/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ResultDialog* ResultDialog::showResult(QWidget* parent, bool success, const QString& text) {
    auto* dialog = new ResultDialog(parent, success, text);
    dialog->open();
    return dialog;
}

ResultDialog* ResultDialog::showError(QWidget* parent, const QString& text) {
    // An error is showResult with success false, which gives the title "Error" in the error
    // colour.
    return showResult(parent, false, text);
}

ResultDialog* ResultDialog::showMessage(QWidget* parent, const QString& title, const QString& text,
                                        const QString& buttonText) {
    // Recorded as a success, but the title takes the primary colour instead of the success colour.
    auto* dialog = new ResultDialog(parent, true, title, Theme::primary(), text, buttonText);
    dialog->open();
    return dialog;
}

ResultDialog::ResultDialog(QWidget* parent, bool success, const QString& text)
    : ResultDialog(parent, success, success ? QStringLiteral("Éxito") : QStringLiteral("Error"),
                   success ? Theme::success() : Theme::error(), text, QStringLiteral("Aceptar")) {}

ResultDialog::ResultDialog(QWidget* parent, bool success, const QString& title,
                           const QColor& titleColour, const QString& text,
                           const QString& buttonText)
    : QDialog(parent)
    , m_success(success)
    , m_title(new QLabel(title, this))
    , m_text(new QLabel(text, this)) {
    setObjectName(QStringLiteral("resultDialog"));
    // The window title repeats the title label's text.
    setWindowTitle(m_title->text());
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    // Paints the surface colour behind the whole dialog.
    Theme::fillBackground(this, Theme::surface());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);

    m_title->setObjectName(QStringLiteral("resultDialogTitle"));
    m_title->setFont(Theme::bodyFont(25, QFont::Bold));
    Theme::setTextColour(m_title, titleColour);
    layout->addWidget(m_title);

    m_text->setObjectName(QStringLiteral("resultDialogText"));
    m_text->setFont(Theme::bodyFont(20));
    m_text->setWordWrap(true);
    // Selectable with the mouse, so the message can be copied, but it cannot be edited.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Held between 360 and 560 pixels wide, so a long text wraps onto more lines instead of
    // widening the dialog.
    m_text->setMinimumWidth(360);
    m_text->setMaximumWidth(560);
    layout->addWidget(m_text);

    auto* accept = new QPushButton(buttonText, this);
    accept->setObjectName(QStringLiteral("resultDialogAccept"));
    accept->setDefault(true);
    Theme::styleTextButton(accept, 20);
    // Accepting closes the dialog, and WA_DeleteOnClose then frees it.
    connect(accept, &QPushButton::clicked, this, &QDialog::accept);
    // Puts the button into the layout as a row, with the accept role.
    DialogButtons::addRow(layout, this, {{accept, QDialogButtonBox::AcceptRole}});
}

QString ResultDialog::title() const {
    return m_title->text();
}

QString ResultDialog::text() const {
    return m_text->text();
}
