#include "ui/widgets/delete_all_transactions_dialog.h"

#include "core/services/audit_trail.h"

#include "ui/theme/dialog_buttons.h"
#include "ui/theme/dialog_waiter.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// m_word is created in the initializer list with the card as parent, so it exists before the body
// runs; confirm() and _confirmWord() rely on it being non-null.
DeleteAllTransactionsDialog::DeleteAllTransactionsDialog(QWidget* parent)
    : ScrimDialog(parent, true)
    , m_word(new QLineEdit(card())) {
    const QString titleText = QStringLiteral("Borrado TOTAL de Transacciones");
    setObjectName(QStringLiteral("deleteAllTransactionsDialog"));
    setWindowTitle(titleText);
    setAccessibleName(titleText);
    setModal(true);
    QWidget* card = this->card();
    QVBoxLayout* layout = cardLayout();

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    auto* icon = new QLabel(card);
    icon->setPixmap(Icons::warning(Theme::error()).pixmap(40, 40));
    header->addWidget(icon);
    auto* title = new QLabel(titleText, card);
    title->setFont(Theme::bodyFont(25, QFont::Bold));
    Theme::setTextColour(title, Theme::error());
    header->addWidget(title, 1);
    layout->addLayout(header);
    layout->addSpacing(16);

    auto* text = new QLabel(
        QStringLiteral(
            "Esto borra TODAS las transacciones de esta PC (créditos y premios), no solo "
            "las de prueba.\n\nSi esta banca ya está operando, NO use esta opción.\n\n"
            "Los registros sincronizados se borrarán primero del servidor; si el "
            "servidor no responde, no se borrará nada.\n\nEsta acción NO se puede "
            "deshacer.\n\nEscriba BORRAR para confirmar:"),
        card);
    text->setObjectName(QStringLiteral("deleteAllText"));
    text->setFont(Theme::bodyFont(20));
    text->setWordWrap(true);
    text->setMinimumWidth(560);
    layout->addWidget(text);
    layout->addSpacing(12);

    m_word->setObjectName(QStringLiteral("deleteAllWord"));
    m_word->setAccessibleName(QStringLiteral("Escriba BORRAR para confirmar"));
    m_word->setPlaceholderText(QStringLiteral("BORRAR"));
    m_word->setFont(Theme::bodyFont(20));
    Theme::stylePaddedInput(m_word);
    layout->addWidget(m_word);
    m_wrongWord = new QLabel(card);
    m_wrongWord->setObjectName(QStringLiteral("deleteAllWrongWord"));
    m_wrongWord->setFont(Theme::bodyFont(18));
    m_wrongWord->setWordWrap(true);
    Theme::setTextColour(m_wrongWord, Theme::error());
    m_wrongWord->hide();
    layout->addWidget(m_wrongWord);
    // textEdited fires only on user edits, not on setText or selectAll, so the error line stays
    // visible until the next keystroke.
    connect(m_word, &QLineEdit::textEdited, m_wrongWord, &QWidget::hide);
    layout->addSpacing(16);

    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), card);
    cancel->setObjectName(QStringLiteral("deleteAllCancel"));
    // Neither button is auto-default, so Enter in the word field presses neither of them.
    cancel->setAutoDefault(false);
    Theme::styleTextButton(cancel, 20, Theme::mutedText());
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* erase = new QPushButton(QStringLiteral("BORRAR TODO"), card);
    erase->setObjectName(QStringLiteral("deleteAllConfirm"));
    erase->setAutoDefault(false);
    Theme::styleTextButton(erase, 20, Theme::error());
    QFont bold = erase->font();
    bold.setBold(true);
    erase->setFont(bold);
    // The destructive button does not accept directly: every press goes through the word check in
    // _confirmWord().
    connect(erase, &QPushButton::clicked, this, &DeleteAllTransactionsDialog::_confirmWord);
    DialogButtons::addRow(
        layout, card,
        {{cancel, QDialogButtonBox::RejectRole}, {erase, QDialogButtonBox::DestructiveRole}});
}

QCoro::Task<bool> DeleteAllTransactionsDialog::confirm(QWidget* parent) {
    // A QPointer because the dialog can be destroyed while the coroutine is suspended, and the
    // code after the await must not touch a dangling pointer.
    QPointer<DeleteAllTransactionsDialog> dialog = new DeleteAllTransactionsDialog(parent);
    dialog->open();
    dialog->m_word->setFocus();
    // An empty result compares unequal to QDialog::Accepted, so it yields false like a rejection.
    const std::optional<int> result = co_await DialogWaiter::finished(dialog);
    // The dialog has no delete-on-close attribute, so it is freed here, and only if it still
    // exists.
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

bool DeleteAllTransactionsDialog::isConfirmationWord(const QString& text) {
    return text.trimmed().toUpper() == QStringLiteral("BORRAR");
}

void DeleteAllTransactionsDialog::_confirmWord() {
    if (isConfirmationWord(m_word->text())) {
        accept();
        return;
    }
    // Said, not swallowed: a typo must not read as a deletion that ran.
    AuditTrail::refused(QStringLiteral("Borrado total de transacciones"),
                        QStringLiteral("palabra de confirmación incorrecta"));
    // The text says outright that nothing was deleted, so a failed attempt is not mistaken for one
    // that ran.
    m_wrongWord->setText(QStringLiteral("La palabra no coincide: escriba BORRAR para confirmar. "
                                        "No se borró nada."));
    m_wrongWord->show();
    // Selecting the wrong word means the next keystrokes replace it instead of adding to it.
    m_word->selectAll();
    m_word->setFocus();
}
