/*
 * Ties the PC to an agency in two steps. First the typed code is resolved through
 * AgencySetupService and its details are shown; then, on "Confirmar", the agency is installed and
 * its identifiers are written through SettingsHandler. Both steps run as fire-and-forget
 * coroutines that set the flags (m_validating, m_installing, m_validated, m_validatedCode,
 * m_message, m_agencyData). refresh then rebuilds every widget's state from those flags and
 * resizes the dialog through fitToContent. After each await, m_closed and a QPointer keep a
 * coroutine from touching a dialog that was closed or deleted meanwhile. run opens the dialog,
 * awaits its end and turns m_outcome into the caller's answer.
 */
#include "ui/widgets/agency_setup_dialog.h"

#include "core/platform/async.h"
#include "core/platform/log_record.h"
#include "core/services/agency_setup_service.h"
#include "core/utils/settings_handler.h"
#include "ui/theme/busy_indicator.h"
#include "ui/theme/dialog_buttons.h"
#include "ui/theme/dialog_waiter.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// An empty text counts as missing: a message of "" gives the fallback.
QString nonEmptyOr(const std::optional<QString>& text, const QString& fallback) {
    return text && !text->isEmpty() ? *text : fallback;
}

constexpr int dialogWidth = 500;

// Row names are bold and stay on one line; values wrap within the stretching column.
QLabel* rowLabel(const QString& text, QWidget* parent, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::bodyFont(16, bold ? QFont::Bold : QFont::Normal));
    label->setWordWrap(!bold);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

AgencySetupDialog::AgencySetupDialog(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("agencySetupDialog"));
    setWindowTitle(QStringLiteral("Setup de Agencia"));
    setAccessibleName(QStringLiteral("Setup de Agencia"));
    setModal(true);
    // The fixed width is also the width fitToContent measures heights at.
    setFixedWidth(dialogWidth);
    Theme::fillBackground(this, Theme::surface());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Content taller than the window scrolls. The horizontal bar stays off because the width is
    // fixed.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    // Kept so fitToContent can measure the content's layout.
    m_content = content;
    Theme::fillBackground(content, Theme::surface());
    scroll->setWidget(content);

    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto* title = new QLabel(QStringLiteral("Setup de Agencia"), content);
    title->setObjectName(QStringLiteral("agencySetupTitle"));
    title->setFont(Theme::titleFont(32));
    Theme::setTextColour(title, Theme::accentDark());
    layout->addWidget(title);

    auto* codeLabel = new QLabel(QStringLiteral("Código"), content);
    codeLabel->setFont(Theme::bodyFont(16));
    m_code = new QLineEdit(content);
    m_code->setObjectName(QStringLiteral("agencyCodeField"));
    m_code->setAccessibleName(QStringLiteral("Código"));
    m_code->setPlaceholderText(QStringLiteral("Código de agencia"));
    m_code->setFont(Theme::bodyFont(18));
    m_code->setInputMethodHints(Qt::ImhDigitsOnly);
    // Only digits can be typed. An empty field is still allowed, so _validateCode gives its own
    // message for it.
    m_code->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_code));
    Theme::stylePaddedInput(m_code);
    codeLabel->setBuddy(m_code);
    layout->addWidget(codeLabel);
    layout->addWidget(m_code);

    m_validate = new QPushButton(QStringLiteral("Validar"), content);
    m_validate->setObjectName(QStringLiteral("agencyValidateButton"));
    m_validate->setAutoDefault(false);
    Theme::stylePrimaryButton(m_validate, 18);
    connect(m_validate, &QPushButton::clicked, this,
            [this] { Async::fireAndForget(_validateCode()); });
    // The field is disabled while busy, so Enter cannot start a second request during one.
    connect(m_code, &QLineEdit::returnPressed, m_validate, &QPushButton::click);
    // Only the code that was validated can be installed: any other text
    // takes the details away until it is validated in turn.
    connect(m_code, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The comparison trims the text. If "123" was validated, typing "123 " keeps the details,
        // while "1234" drops them.
        if (!m_validated || text.trimmed() == m_validatedCode)
            return;
        m_agencyData.reset();
        m_validated = false;
        m_validatedCode.clear();
        refresh();
    });
    layout->addWidget(m_validate);
    // Takes the place of "Validar" while a request runs (see refresh).
    m_busy = new BusyIndicator(36, Theme::primary(), content);
    m_busy->setObjectName(QStringLiteral("agencyBusy"));
    layout->addWidget(m_busy, 0, Qt::AlignHCenter);

    m_messageBox = new QLabel(content);
    m_messageBox->setObjectName(QStringLiteral("agencyMessage"));
    m_messageBox->setWordWrap(true);
    m_messageBox->setFont(Theme::bodyFont(16));
    m_messageBox->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The message box is always styled as an error, because every message set here reports a
    // failure.
    Theme::styleTextBox(m_messageBox, Theme::errorBackground(), 8, 12, Theme::errorText());
    layout->addWidget(m_messageBox);

    m_agencyBox = new QWidget(content);
    m_agencyBox->setObjectName(QStringLiteral("agencyInfoBox"));
    // Without WA_StyledBackground, a plain QWidget does not paint the style sheet's background
    // that stylePanel sets.
    m_agencyBox->setAttribute(Qt::WA_StyledBackground);
    Theme::stylePanel(m_agencyBox, Theme::infoBackground());
    auto* boxLayout = new QVBoxLayout(m_agencyBox);
    boxLayout->setContentsMargins(16, 16, 16, 16);
    boxLayout->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Información de la Agencia"), m_agencyBox);
    heading->setFont(Theme::bodyFont(18, QFont::Bold));
    boxLayout->addWidget(heading);
    m_agencyRows = new QGridLayout();
    m_agencyRows->setHorizontalSpacing(12);
    m_agencyRows->setVerticalSpacing(6);
    // Column 1 takes the spare width, so values wrap there rather than widening the dialog.
    m_agencyRows->setColumnStretch(1, 1);
    boxLayout->addLayout(m_agencyRows);
    layout->addWidget(m_agencyBox);

    m_cancel = new QPushButton(QStringLiteral("Cancelar"), content);
    m_cancel->setObjectName(QStringLiteral("agencyCancelButton"));
    m_cancel->setAutoDefault(false);
    Theme::styleTextButton(m_cancel, 18, Theme::captionText());
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Only "Cancelar" sets false. Other closes leave m_outcome empty, which run reports as
        // none.
        m_outcome = false;
        reject();
    });
    m_confirm = new QPushButton(QStringLiteral("Confirmar"), content);
    m_confirm->setObjectName(QStringLiteral("agencyConfirmButton"));
    m_confirm->setAutoDefault(false);
    Theme::stylePrimaryButton(m_confirm, 18);
    connect(m_confirm, &QPushButton::clicked, this,
            [this] { Async::fireAndForget(_confirmInstall()); });
    // The buttons sit inside the info box, so they are visible only while a validated agency is
    // shown.
    DialogButtons::addRow(
        boxLayout, m_agencyBox,
        {{m_cancel, QDialogButtonBox::RejectRole}, {m_confirm, QDialogButtonBox::YesRole}});
    layout->addStretch();

    // Starts with the busy indicator, message and info box hidden.
    refresh();
}

QCoro::Task<std::optional<bool>> AgencySetupDialog::run(QWidget* parent) {
    // A QPointer goes null if the parent deletes the dialog during the wait.
    QPointer<AgencySetupDialog> dialog = new AgencySetupDialog(parent);
    dialog->open();
    dialog->m_code->setFocus();
    co_await DialogWaiter::finished(dialog);
    // The dialog was deleted along with its parent: there is no outcome to read.
    if (!dialog)
        co_return std::nullopt;
    const std::optional<bool> outcome = dialog->m_outcome;
    // The dialog does not delete itself on close; run frees it after reading the outcome.
    dialog->deleteLater();
    co_return outcome;
}

void AgencySetupDialog::done(int result) {
    // Tells coroutines still awaiting the backend not to update a closed dialog.
    m_closed = true;
    QDialog::done(result);
}

void AgencySetupDialog::reject() {
    // This also blocks Escape and the window's close during installation.
    if (m_installing)
        return;
    QDialog::reject();
}

QCoro::Task<void> AgencySetupDialog::_validateCode() {
    const QString code = m_code->text().trimmed();
    if (code.isEmpty()) {
        m_message = QStringLiteral("Por favor ingrese un código");
        m_agencyData.reset();
        m_validated = false;
        refresh();
        co_return;
    }
    // Earlier details and messages are cleared before the call, and refresh shows the busy
    // indicator.
    m_validating = true;
    m_message.reset();
    m_agencyData.reset();
    m_validated = false;
    refresh();

    // The dialog can be deleted while the request is awaited; members are touched only after
    // checking self.
    QPointer<AgencySetupDialog> self(this);
    try {
        const AgencyAnswer answer =
            AgencyAnswer::fromResult(co_await AgencySetupService::resolveAgencia(code));
        if (!self || m_closed)
            co_return;
        const AgencyAnswer::Agency& agency = answer.data;
        // The checks run in order: a failed call, then an agency already installed, then an
        // inactive one. Only an active agency that is not yet installed is accepted.
        if (!answer.success)
            m_message = nonEmptyOr(answer.message, QStringLiteral("Error al validar código"));
        else if (agency.isInstalled)
            m_message = nonEmptyOr(
                agency.message,
                QStringLiteral("Esta agencia ya está instalada y no puede reutilizarse"));
        else if (!agency.isActive)
            m_message = QStringLiteral("Esta agencia no está activa");
        else {
            m_agencyData = agency;
            m_validated = true;
            // The code is stored with its details so a later install asks for that code and not
            // the field's text.
            m_validatedCode = code;
        }
    } catch (const std::exception& error) {
        if (!self || m_closed)
            co_return;
        // An exception clears any details, so "Confirmar" stays disabled.
        m_message = QStringLiteral("Error inesperado: ") + ErrorInfo::screenTextOf(error);
        m_agencyData.reset();
        m_validated = false;
    }
    // Reached after success, a refusal or an exception, unless the dialog closed meanwhile.
    m_validating = false;
    refresh();
}

QCoro::Task<void> AgencySetupDialog::_confirmInstall() {
    // Stops a second click, or a click without validated details, from starting another install.
    if (!isValidated() || m_installing)
        co_return;
    // Copied because the text-change handler can clear m_validatedCode during the await.
    const QString code = m_validatedCode;
    m_installing = true;
    m_message.reset();
    refresh();

    QPointer<AgencySetupDialog> self(this);
    try {
        const AgencyAnswer answer =
            AgencyAnswer::fromResult(co_await AgencySetupService::installAgencia(code));
        if (!self || m_closed)
            co_return;
        if (answer.success) {
            // The identifiers come from the validated details, not from the
            // code typed since.
            std::optional<QString> agencyId = m_agencyData->agenciaCode;
            // Falls back to the code in the install answer when the validated details have none.
            if (!agencyId)
                agencyId = answer.data.code;
            const std::optional<QString> consortiumId = m_agencyData->consorcioCode;
            if (agencyId)
                SettingsHandler::setAgenciaId(*agencyId);
            if (consortiumId)
                SettingsHandler::setConsorcioId(*consortiumId);
            m_outcome = true;
            // The parent is taken before accept(), so the success bar goes on the screen that
            // stays after the dialog closes.
            QWidget* host = parentWidget();
            accept();
            if (host)
                MessageBar::showMessage(host, QStringLiteral("Agencia configurada correctamente"),
                                        Theme::success(), 3000);
            // m_installing is left true on success; the dialog is already closed.
            co_return;
        }
        // On a refusal the dialog stays open with the message, and the details are kept for a
        // retry.
        m_message = nonEmptyOr(answer.message, QStringLiteral("Error al instalar agencia"));
    } catch (const std::exception& error) {
        if (!self || m_closed)
            co_return;
        m_message = QStringLiteral("Error inesperado: ") + ErrorInfo::screenTextOf(error);
    }
    // Re-enables the buttons after a failure so the user can retry or cancel.
    m_installing = false;
    refresh();
}

void AgencySetupDialog::refresh() {
    // Either request locks the code field and swaps "Validar" for the busy indicator.
    const bool busy = m_validating || m_installing;
    m_code->setEnabled(!busy);
    m_validate->setVisible(!busy);
    m_busy->setVisible(busy);
    m_messageBox->setVisible(m_message.has_value());
    m_messageBox->setText(m_message.value_or(QString()));
    m_agencyBox->setVisible(isValidated());
    if (isValidated())
        fillAgencyBox();
    m_cancel->setEnabled(!m_installing);
    // "Confirmar" needs validated details and no install in progress.
    m_confirm->setEnabled(!m_installing && isValidated());
    fitToContent();
    // Rows just shown take their final size only once laid out: fit again then.
    QMetaObject::invokeMethod(this, &AgencySetupDialog::fitToContent, Qt::QueuedConnection);
}

void AgencySetupDialog::fitToContent() {
    // As tall as the content, up to the window; beyond that it scrolls.
    QLayout* content = m_content->layout();
    // New rows measure with their own fonts only once polished.
    m_content->ensurePolished();
    content->invalidate();
    content->activate();
    // With word-wrapped labels the height depends on the width, so it is measured at dialogWidth.
    const int wanted = content->hasHeightForWidth() ? content->totalHeightForWidth(dialogWidth)
                                                    : content->totalSizeHint().height();
    const int limit = parentWidget() ? parentWidget()->window()->height() - 40 : wanted;
    // The height is the content plus 4, capped at the window's height minus 40, with a floor of
    // 120. With content 700 in a 600-high window it is 560 and scrolls; with content 50 it is 120.
    // Without a parent the cap is the content height itself.
    resize(dialogWidth, std::max(120, std::min(wanted + 4, limit)));
}

void AgencySetupDialog::fillAgencyBox() {
    // Each refresh rebuilds the rows, so the old items and their labels are removed and deleted
    // first.
    while (QLayoutItem* item = m_agencyRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const AgencyAnswer::Agency& data = *m_agencyData;
    const QString none = QStringLiteral("N/A");
    std::vector<std::pair<QString, QString>> rows;
    rows.emplace_back(QStringLiteral("Agencia:"), data.agenciaName.value_or(none));
    // The address row appears only when there is an address; the other rows are always shown, with
    // "N/A" for missing names or codes.
    if (data.agenciaAddress)
        rows.emplace_back(QStringLiteral("Dirección:"), *data.agenciaAddress);
    rows.emplace_back(QStringLiteral("Consorcio:"),
                      data.consorcioName.value_or(none) + QStringLiteral(" (") +
                          data.consorcioCode.value_or(none) + QStringLiteral(")"));
    rows.emplace_back(QStringLiteral("Estado:"),
                      data.isActive ? QStringLiteral("Activa") : QStringLiteral("Inactiva"));
    int row = 0;
    for (const auto& [label, value] : rows) {
        auto* name = rowLabel(label, m_agencyBox, true);
        auto* shown = rowLabel(value, m_agencyBox, false);
        // Names are numbered in row order, so without an address "agencyValue1" holds the
        // consortium.
        shown->setObjectName(QStringLiteral("agencyValue") + QString::number(row));
        m_agencyRows->addWidget(name, row, 0, Qt::AlignTop);
        m_agencyRows->addWidget(shown, row, 1);
        ++row;
    }
}
