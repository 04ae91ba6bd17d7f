/*
 * A modal dialog that lets the user pick the default or the first custom credit table, shows what
 * each button of the chosen table displays, sends to the machine and stores in the cloud, and
 * saves the choice. The constructor builds a combo box, an information panel and Cancel/Save
 * buttons, starting on currentCreditConfig(). Each combo change updates m_chosen and redraws the
 * panel through showInformation. run opens the dialog and waits for it to finish. Save starts
 * _saveConfig without waiting; m_saving and the disabled button stop a second save while one runs,
 * and a QPointer guards every step after the await.
 */
#include "ui/widgets/credit_config_dialog.h"

#include "core/models/money.h"
#include "core/platform/async.h"
#include "core/platform/log_record.h"
#include "ui/theme/dialog_buttons.h"
#include "ui/theme/dialog_waiter.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Builds one text line per option of the chosen table: label, machine value and cloud value, each
// converted from units through Money. Only the custom1 lines name the three columns; any other
// type uses the default table. Lines are joined by newlines with none at the end, so an empty
// table gives an empty string.
QString optionLines(CreditConfigType type) {
    QStringList lines;
    if (type == CreditConfigType::custom1) {
        for (const CreditOption& option : custom1CreditOptions())
            lines << QStringLiteral("  • Botón: %1 → Máquina: %2 → Nube: %3")
                         .arg(Money::fromUnits(option.label).text(),
                              Money::fromUnits(option.machineValue).text(),
                              Money::fromUnits(option.realValue).text());
    } else {
        for (const CreditOption& option : defaultCreditOptions())
            lines << QStringLiteral("  • %1 → %2 → %3")
                         .arg(Money::fromUnits(option.label).text(),
                              Money::fromUnits(option.machineValue).text(),
                              Money::fromUnits(option.realValue).text());
    }
    return lines.join(QLatin1Char('\n'));
}

// The new label belongs to the given parent, which deletes it.
QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::bodyFont(16, QFont::Bold));
    return label;
}

} // namespace

CreditConfigDialog::CreditConfigDialog(QWidget* parent)
    : QDialog(parent)
    , m_chosen(currentCreditConfig()) {
    setObjectName(QStringLiteral("creditConfigDialog"));
    setWindowTitle(QStringLiteral("Configuración de Créditos"));
    setAccessibleName(QStringLiteral("Configuración de Créditos"));
    setModal(true);
    Theme::fillBackground(this, Theme::surface());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("Configuración de Créditos"), this);
    title->setFont(Theme::titleFont(32));
    Theme::setTextColour(title, Theme::accentDark());
    layout->addWidget(title);

    auto* prompt =
        new QLabel(QStringLiteral("Seleccione el tipo de configuración de créditos:"), this);
    prompt->setFont(Theme::bodyFont(16));
    layout->addWidget(prompt);

    m_types = new QComboBox(this);
    m_types->setObjectName(QStringLiteral("creditConfigTypes"));
    m_types->setAccessibleName(QStringLiteral("Tipo de configuración de créditos"));
    m_types->setFont(Theme::bodyFont(16));
    m_types->addItem(QStringLiteral("Configuración por Defecto"),
                     static_cast<int>(CreditConfigType::defaultConfig));
    m_types->addItem(QStringLiteral("Configuración Personalizada 1"),
                     static_cast<int>(CreditConfigType::custom1));
    // Selects the item whose stored int matches m_chosen. This runs before the connect below, so
    // the lambda does not see this first selection.
    m_types->setCurrentIndex(m_types->findData(static_cast<int>(m_chosen)));
    connect(m_types, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 arrives when the combo has no current item; ignoring it keeps the last valid
        // type in m_chosen.
        if (index < 0)
            return;
        // Each item's data holds the enum as an int, so it is cast back here.
        m_chosen = static_cast<CreditConfigType>(m_types->itemData(index).toInt());
        showInformation();
    });
    prompt->setBuddy(m_types);
    layout->addWidget(m_types);

    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("creditConfigInfo"));
    // Lets a plain QWidget paint a style-sheet background.
    box->setAttribute(Qt::WA_StyledBackground);
    Theme::stylePanel(box, Theme::infoBackground());
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(16, 16, 16, 16);
    boxLayout->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("Información de la Configuración"), box);
    heading->setFont(Theme::bodyFont(18, QFont::Bold));
    boxLayout->addWidget(heading);
    auto* rows = new QGridLayout();
    rows->setHorizontalSpacing(12);
    // Column 1 holds the values and takes all spare width; column 0 keeps only the width of the
    // bold captions.
    rows->setColumnStretch(1, 1);
    m_typeValue = new QLabel(box);
    m_typeValue->setObjectName(QStringLiteral("creditConfigTypeValue"));
    m_typeValue->setFont(Theme::bodyFont(16));
    m_description = new QLabel(box);
    m_description->setObjectName(QStringLiteral("creditConfigDescription"));
    m_description->setFont(Theme::bodyFont(16));
    m_description->setWordWrap(true);
    // A word-wrapped label can shrink, so this keeps the description at least 420 px wide.
    m_description->setMinimumWidth(420);
    rows->addWidget(boldLabel(QStringLiteral("Tipo:"), box), 0, 0, Qt::AlignTop);
    rows->addWidget(m_typeValue, 0, 1);
    rows->addWidget(boldLabel(QStringLiteral("Descripción:"), box), 1, 0, Qt::AlignTop);
    rows->addWidget(m_description, 1, 1);
    boxLayout->addLayout(rows);
    boxLayout->addWidget(boldLabel(QStringLiteral("Opciones disponibles:"), box));
    m_options = new QLabel(box);
    m_options->setObjectName(QStringLiteral("creditConfigOptions"));
    m_options->setFont(Theme::bodyFont(16));
    m_options->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for the longer table, so switching tables never cuts a line off.
    const int longest = int(std::max(defaultCreditOptions().size(), custom1CreditOptions().size()));
    // For example, with 4 default options and 3 custom ones, the height is 4 line spacings plus 4
    // px.
    m_options->setMinimumHeight(m_options->fontMetrics().lineSpacing() * longest + 4);
    boxLayout->addWidget(m_options);
    layout->addWidget(box);

    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("creditConfigCancel"));
    // With auto-default off, focusing a button does not make it the one that Enter presses.
    cancel->setAutoDefault(false);
    Theme::styleTextButton(cancel, 18, Theme::captionText());
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_save = new QPushButton(QStringLiteral("Guardar"), this);
    m_save->setObjectName(QStringLiteral("creditConfigSave"));
    m_save->setAutoDefault(false);
    Theme::stylePrimaryButton(m_save, 18);
    // The click handler returns at once while the save task runs on its own.
    connect(m_save, &QPushButton::clicked, this, [this] { Async::fireAndForget(_saveConfig()); });
    DialogButtons::addRow(
        layout, this,
        {{cancel, QDialogButtonBox::RejectRole}, {m_save, QDialogButtonBox::YesRole}});

    // Fills the panel for the first time, because the initial selection happened before the combo
    // was connected.
    showInformation();
}

// The QPointer becomes null if the dialog is destroyed while waiting. deleteLater is then skipped,
// and any result other than Accepted, empty included, reports false.
QCoro::Task<bool> CreditConfigDialog::run(QWidget* parent) {
    QPointer<CreditConfigDialog> dialog = new CreditConfigDialog(parent);
    dialog->open();
    const std::optional<int> result = co_await DialogWaiter::finished(dialog);
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

void CreditConfigDialog::showInformation() {
    // Any type other than custom1 shows the default texts.
    const bool custom = m_chosen == CreditConfigType::custom1;
    m_typeValue->setText(custom ? QStringLiteral("Personalizada 1")
                                : QStringLiteral("Por Defecto"));
    m_description->setText(
        custom ? QStringLiteral("Los valores mostrados pueden diferir de los enviados a la "
                                "máquina, pero el valor guardado en la nube es igual al mostrado.")
               : QStringLiteral("Los valores mostrados, enviados a la máquina y guardados en la "
                                "nube son iguales."));
    m_options->setText(optionLines(m_chosen));
    // Re-fits the dialog after the texts change length.
    adjustSize();
}

QCoro::Task<void> CreditConfigDialog::_saveConfig() {
    // A second call while a save is in progress does nothing.
    if (m_saving)
        co_return;
    m_saving = true;
    m_save->setEnabled(false);
    // Checked after the await: the dialog can be destroyed during it, and touching members through
    // this would then be invalid.
    QPointer<CreditConfigDialog> self(this);
    try {
        co_await setCreditConfig(m_chosen);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        // The table applies already; the dialog stays open for another try.
        MessageBar::showMessage(
            this,
            QStringLiteral("No se pudo guardar la configuración de créditos: ") +
                ErrorInfo::screenTextOf(error),
            Theme::error(), 5000);
        // Only a failed save re-enables Save; a successful one closes the dialog instead.
        m_saving = false;
        m_save->setEnabled(true);
        co_return;
    }
    if (!self)
        co_return;
    // The parent is taken before accept(), because run() deletes the dialog once it has finished.
    // The success message goes on the parent, since the dialog is closing. With no parent, no
    // message is shown.
    QWidget* host = parentWidget();
    accept();
    if (host)
        MessageBar::showMessage(host,
                                QStringLiteral("Configuración de créditos guardada correctamente"),
                                Theme::success(), 3000);
}
