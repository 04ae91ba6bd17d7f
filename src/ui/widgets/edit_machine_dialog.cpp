/*
 * Builds the "Editar Máquina" card with name and IP fields and keeps its Guardar button in step
 * with both. Every text change in either field reruns _validateIp. That method checks the address
 * form and asks MachineAlias whether another machine already uses the address. It enables Guardar
 * only when the address passes and the name is not blank. Saving passes the raw texts to the
 * callback, then accepts. The dialog frees itself on close, so the pointer from ask() is good only
 * until then.
 */
#include "ui/widgets/edit_machine_dialog.h"

#include "core/utils/machine_alias.h"
#include "ui/screens/settings/add_machine_panel.h"
#include "ui/theme/dialog_buttons.h"
#include "ui/theme/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The label serves as both the placeholder and the accessible name, and the field is kept at least
// 360 px wide.
QLineEdit* outlinedInput(const QString& label, const QString& text, const char* name,
                         QWidget* parent) {
    auto* input = new QLineEdit(text, parent);
    input->setObjectName(QString::fromLatin1(name));
    input->setPlaceholderText(label);
    input->setAccessibleName(label);
    Theme::styleTextInput(input, 18);
    input->setMinimumWidth(360);
    return input;
}

QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Theme::bodyFont(14));
    Theme::setTextColour(label, Theme::captionText());
    return label;
}

} // namespace

EditMachineDialog* EditMachineDialog::ask(QWidget* parent, const Machine& machine,
                                          std::vector<Machine> machines, Saved saved) {
    // The constructor is private, so ask() is the only way to create this dialog.
    auto* dialog = new EditMachineDialog(parent, machine, std::move(machines), std::move(saved));
    dialog->open();
    // Focus is set after open() so that the name field holds it once the card is shown.
    dialog->m_name->setFocus();
    return dialog;
}

EditMachineDialog::EditMachineDialog(QWidget* parent, const Machine& machine,
                                     std::vector<Machine> machines, Saved saved)
    : ScrimDialog(parent, true)
    , m_id(machine.id)
    , m_machines(std::move(machines))
    , m_saved(std::move(saved)) {
    setObjectName(QStringLiteral("editMachineDialog"));
    setWindowTitle(QStringLiteral("Editar Máquina"));
    setAccessibleName(QStringLiteral("Editar Máquina"));
    // Once closed, the object is deleted; callers must not keep the pointer from ask().
    setAttribute(Qt::WA_DeleteOnClose);
    QVBoxLayout* layout = cardLayout();

    auto* title = new QLabel(QStringLiteral("Editar Máquina"), card());
    title->setFont(Theme::bodyFont(24, QFont::Bold));
    layout->addWidget(title);
    layout->addSpacing(20);

    layout->addWidget(fieldLabel(QStringLiteral("Nombre"), card()));
    m_name = outlinedInput(QStringLiteral("Nombre"), machine.name, "editMachineName", card());
    layout->addWidget(m_name);
    layout->addSpacing(16);

    layout->addWidget(fieldLabel(QStringLiteral("Dirección IP"), card()));
    // No input filter here: the address is judged as typed.
    m_ip = outlinedInput(QStringLiteral("Dirección IP"), machine.ipAddr.value_or(QString()),
                         "editMachineIp", card());
    layout->addWidget(m_ip);
    // The starting text is replaced at once by the _validateIp call at the end of the constructor.
    m_ipError = new QLabel(QStringLiteral("IP inválida"), card());
    m_ipError->setObjectName(QStringLiteral("editMachineIpError"));
    m_ipError->setFont(Theme::bodyFont(14));
    m_ipError->setWordWrap(true);
    Theme::setTextColour(m_ipError, Theme::error());
    layout->addWidget(m_ipError);
    layout->addSpacing(20);

    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), card());
    cancel->setObjectName(QStringLiteral("editMachineCancel"));
    cancel->setAutoDefault(false);
    Theme::styleTextButton(cancel, 16);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_save = new QPushButton(QStringLiteral("Guardar"), card());
    m_save->setObjectName(QStringLiteral("editMachineSave"));
    m_save->setAutoDefault(false);
    Theme::stylePrimaryButton(m_save, 16);
    QFont bold = m_save->font();
    bold.setBold(true);
    m_save->setFont(bold);
    // The enabled state is checked again so that texts are passed on only while validation allows
    // them. An empty callback is skipped, but the dialog still accepts.
    connect(m_save, &QPushButton::clicked, this, [this] {
        if (!m_save->isEnabled())
            return;
        if (m_saved)
            m_saved(m_name->text(), m_ip->text());
        accept();
    });

    // The extra argument widens the gap above the button row by 8 px beyond the layout's own
    // spacing.
    DialogButtons::addRow(
        layout, card(),
        {{cancel, QDialogButtonBox::RejectRole}, {m_save, QDialogButtonBox::YesRole}},
        layout->spacing() + 8);

    connect(m_ip, &QLineEdit::textChanged, this, &EditMachineDialog::_validateIp);
    // A name change reruns the address check because Guardar depends on both fields.
    connect(m_name, &QLineEdit::textChanged, this, [this] { _validateIp(m_ip->text()); });
    // Sets the error line and the button state for the starting texts before the card is first
    // seen.
    _validateIp(m_ip->text());
}

void EditMachineDialog::_validateIp(const QString& text) {
    // An empty address counts as well-formed, so clearing the field is allowed. Only text in a
    // well-formed address is looked up for an owner.
    const bool wellFormed = text.isEmpty() || AddMachinePanel::isValidIpv4(text);
    // Its own address is no conflict: the machine keeps it.
    const auto owner = wellFormed ? MachineAlias::ownerOf(text, m_machines, m_id) : std::nullopt;
    const bool valid = wellFormed && !owner;
    // The line keeps its place, so the card does not jump while typing.
    m_ipError->setText(!wellFormed ? QStringLiteral("IP inválida")
                       : owner     ? AddMachinePanel::addressTakenText(text, *owner)
                                   : QString());
    // A machine needs a name to be told apart from the others.
    m_save->setEnabled(valid && !m_name->text().trimmed().isEmpty());
}
