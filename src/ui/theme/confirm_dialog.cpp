/*
 * Builds a modal yes-or-no dialog and offers coroutine helpers that open it, wait for it to finish
 * and read the answer. The button handlers store the answer before closing. ask() and askReason()
 * read that answer after DialogWaiter resumes them, then free the dialog. askReason() adds a text
 * field that keeps yes disabled until it holds text other than blanks. A QPointer guards each
 * read, because the dialog may be destroyed along with its parent while it is awaited.
 */
#include "ui/theme/confirm_dialog.h"

#include "ui/theme/dialog_buttons.h"
#include "ui/theme/dialog_waiter.h"
#include "ui/theme/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

ConfirmDialog::ConfirmDialog(const QString& title, const QString& text, const QString& noText,
                             const QString& yesText, const QColor& yesColour, QWidget* parent,
                             DefaultButton defaultButton)
    : QDialog(parent) {
    setObjectName(QStringLiteral("confirmDialog"));
    setWindowTitle(title);
    setAccessibleName(title);
    setModal(true);
    Theme::fillBackground(this, Theme::surface());

    // Kept so _addReasonField() can later insert the field into this layout.
    auto* layout = m_layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("confirmDialogTitle"));
    heading->setFont(Theme::bodyFont(24, QFont::Bold));
    layout->addWidget(heading);
    auto* body = new QLabel(text, this);
    body->setObjectName(QStringLiteral("confirmDialogText"));
    body->setFont(Theme::bodyFont(18));
    body->setWordWrap(true);
    body->setMinimumWidth(360);
    layout->addWidget(body);

    auto* no = new QPushButton(noText, this);
    no->setObjectName(QStringLiteral("confirmDialogNo"));
    // Neither button is auto-default, so Enter only answers through a default set explicitly
    // below.
    no->setAutoDefault(false);
    Theme::styleTextButton(no, 18);
    connect(no, &QPushButton::clicked, this, [this] {
        // Escape or closing the window rejects without passing here, which leaves m_answer empty,
        // and ask() returns that as none.
        m_answer = false;
        reject();
    });
    auto* yes = m_yes = new QPushButton(yesText, this);
    yes->setObjectName(QStringLiteral("confirmDialogYes"));
    yes->setAutoDefault(false);
    Theme::styleTextButton(yes, 18, yesColour);
    QFont bold = yes->font();
    bold.setBold(true);
    yes->setFont(bold);
    connect(yes, &QPushButton::clicked, this, [this] {
        m_answer = true;
        accept();
    });
    if (defaultButton == DefaultButton::no) {
        no->setDefault(true);
        no->setFocus();
    }
    // No goes first and yes second; the box then orders them by role.
    DialogButtons::addRow(layout, this,
                          {{no, QDialogButtonBox::NoRole}, {yes, QDialogButtonBox::YesRole}});
}

QCoro::Task<std::optional<bool>> ConfirmDialog::ask(QWidget* parent, QString title, QString text,
                                                    QString noText, QString yesText,
                                                    QColor yesColour, DefaultButton defaultButton) {
    // The QPointer becomes null if the dialog is destroyed while the coroutine waits.
    QPointer<ConfirmDialog> dialog =
        new ConfirmDialog(title, text, noText, yesText, yesColour, parent, defaultButton);
    // open() returns at once; the coroutine waits through DialogWaiter instead of running a nested
    // loop as exec() would.
    dialog->open();
    co_await DialogWaiter::finished(dialog);
    if (!dialog)
        co_return std::nullopt;
    const std::optional<bool> answer = dialog->m_answer;
    // deleteLater() lets any events still queued for the dialog be handled before it is freed.
    dialog->deleteLater();
    co_return answer;
}

void ConfirmDialog::_addReasonField() {
    m_reason = new QLineEdit(this);
    m_reason->setObjectName(QStringLiteral("confirmDialogReason"));
    m_reason->setPlaceholderText(QStringLiteral("Motivo"));
    m_reason->setAccessibleName(QStringLiteral("Motivo"));
    m_reason->setFont(Theme::bodyFont(18));
    // Above the buttons.
    m_layout->insertWidget(m_layout->count() - 1, m_reason);
    // Yes stays disabled until the field holds text other than blanks, so an accepted answer
    // always carries a reason.
    m_yes->setEnabled(false);
    connect(m_reason, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_yes->setEnabled(!text.trimmed().isEmpty()); });
    m_reason->setFocus();
}

QCoro::Task<std::optional<QString>> ConfirmDialog::askReason(QWidget* parent, QString title,
                                                             QString text, QString noText,
                                                             QString yesText, QColor yesColour) {
    QPointer<ConfirmDialog> dialog =
        new ConfirmDialog(title, text, noText, yesText, yesColour, parent);
    dialog->_addReasonField();
    dialog->open();
    co_await DialogWaiter::finished(dialog);
    if (!dialog)
        co_return std::nullopt;
    std::optional<QString> reason;
    // The trimmed reason is returned only on yes; no, Escape and closing the window all give none.
    if (dialog->m_answer.value_or(false))
        reason = dialog->m_reason->text().trimmed();
    dialog->deleteLater();
    co_return reason;
}
