/*
 * Shows a password prompt on a ScrimDialog card and reports the answer through one of two
 * callbacks. ask builds the dialog, opens it without blocking and puts the focus in the field.
 * Enter and "Aceptar" both lead to submit, while "Cancelar" and Escape lead to reject. The
 * m_answered flag, shared by both paths, lets only the first answer reach a callback, so a second
 * Enter or a later reject calls nothing more.
 */
#include "ui/widgets/access_code_dialog.h"

#include "ui/theme/dialog_buttons.h"
#include "ui/theme/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

AccessCodeDialog* AccessCodeDialog::ask(QWidget* parent,
                                        std::function<void(const QString&)> entered,
                                        std::function<void()> cancelled) {
    // open() returns at once. The dialog frees itself on close through WA_DeleteOnClose, so the
    // returned pointer is good only until then.
    auto* dialog = new AccessCodeDialog(parent, std::move(entered), std::move(cancelled));
    dialog->open();
    // The focus is set after open(), so the field holds it once the dialog is shown.
    dialog->m_field->setFocus();
    return dialog;
}

AccessCodeDialog::AccessCodeDialog(QWidget* parent, std::function<void(const QString&)> entered,
                                   std::function<void()> cancelled)
    : ScrimDialog(parent, false)
    , m_field(new QLineEdit(card()))
    , m_entered(std::move(entered))
    , m_cancelled(std::move(cancelled)) {
    setObjectName(QStringLiteral("accessCodeDialog"));
    setWindowTitle(QStringLiteral("Acceso Administrativo"));
    setAccessibleName(windowTitle());
    // The caller must not keep the pointer past closing, because closing deletes the dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    QVBoxLayout* layout = cardLayout();

    auto* title = new QLabel(QStringLiteral("Acceso Administrativo"), card());
    title->setFont(Theme::bodyFont(24, QFont::Bold));
    layout->addWidget(title);
    layout->addSpacing(16);

    auto* prompt = new QLabel(QStringLiteral("Ingrese la contraseña:"), card());
    prompt->setFont(Theme::bodyFont(18));
    layout->addWidget(prompt);
    layout->addSpacing(10);

    m_field->setObjectName(QStringLiteral("accessCodeField"));
    m_field->setPlaceholderText(QStringLiteral("Contraseña"));
    m_field->setAccessibleName(QStringLiteral("Contraseña"));
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setFont(Theme::bodyFont(16));
    m_field->setMinimumWidth(320);
    // The mask character is the bullet, whatever the style's own.
    Theme::stylePaddedInput(m_field, true);
    connect(m_field, &QLineEdit::returnPressed, this, &AccessCodeDialog::submit);
    layout->addWidget(m_field);
    layout->addSpacing(16);

    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), card());
    cancel->setObjectName(QStringLiteral("accessCodeCancel"));
    // Neither button may act as the dialog's default button, so Enter in the field reaches only
    // returnPressed and submit.
    cancel->setAutoDefault(false);
    Theme::styleTextButton(cancel, 16);
    connect(cancel, &QPushButton::clicked, this, &AccessCodeDialog::reject);

    auto* accept = new QPushButton(QStringLiteral("Aceptar"), card());
    accept->setObjectName(QStringLiteral("accessCodeAccept"));
    accept->setAutoDefault(false);
    Theme::styleTextButton(accept, 16);
    connect(accept, &QPushButton::clicked, this, &AccessCodeDialog::submit);

    // The roles set the row's order: the dismissive "Cancelar" comes before the affirmative
    // "Aceptar".
    DialogButtons::addRow(
        layout, card(),
        {{cancel, QDialogButtonBox::RejectRole}, {accept, QDialogButtonBox::YesRole}});
}

void AccessCodeDialog::submit() {
    // Enter and a click can both arrive; only the first is handled.
    if (m_answered)
        return;
    m_answered = true;
    // The text is copied, then the field is cleared, so the code does not stay in the widget once
    // it has been handed over.
    const QString text = m_field->text();
    m_field->clear();
    if (m_entered)
        m_entered(text);
    // Closing through accept() rather than reject() keeps the cancelled callback from running
    // after entered.
    accept();
}

void AccessCodeDialog::reject() {
    // Escape, "Cancelar" or a reject after submit land here; the callback runs only if nothing was
    // answered yet.
    if (!m_answered) {
        m_answered = true;
        if (m_cancelled)
            m_cancelled();
    }
    QDialog::reject();
}
