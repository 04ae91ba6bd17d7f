/*
 * Builds the add-machine column and keeps the "Añadir" button in step with the two inputs. Each
 * address change runs _validateIp, which sets m_ipValid and the error line and then calls
 * _updateAddButton. Name changes also call _updateAddButton, which picks at most one reason for a
 * disabled button. _submit checks the same conditions again before emitting machineEntered,
 * because Enter in the address field reaches it whatever the button's state. setMachines checks
 * the current address again against the new list.
 */
#include "ui/screens/settings/add_machine_panel.h"

#include "core/utils/machine_alias.h"
#include "ui/screens/settings/settings_controls.h"
#include "ui/theme/fitted_picture.h"
#include "ui/theme/theme.h"
#include "ui/widgets/ip_input_formatter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

AddMachinePanel::AddMachinePanel(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("addMachineColumn"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 16, 0);
    layout->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("Añadir Máquina"), this);
    title->setObjectName(QStringLiteral("addMachineTitle"));
    title->setFont(Theme::titleFont(40));
    Theme::setTextColour(title, Theme::primary());
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(30);

    auto* picture = new FittedPicture(QPixmap(Theme::machinePicturePath()),
                                      QSize(pictureSize, pictureSize), this);
    picture->setObjectName(QStringLiteral("addMachinePicture"));
    picture->setFixedSize(pictureSize, pictureSize);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addSpacing(15);

    buildInputs();
    layout->addWidget(m_newName, 0, Qt::AlignHCenter);
    layout->addSpacing(15);
    layout->addWidget(m_newIp, 0, Qt::AlignHCenter);
    layout->addWidget(m_ipError, 0, Qt::AlignHCenter);
    layout->addSpacing(30);
    layout->addWidget(m_addButton, 0, Qt::AlignHCenter);
    layout->addWidget(m_addReason, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addStretch();
    // Validating empty text at start fills the reason line and disables the button before anything
    // is typed.
    _validateIp(QString());
}

void AddMachinePanel::buildInputs() {
    m_newName = SettingsControls::textInput(QStringLiteral("Nombre"), "newMachineName", this);
    m_newIp = SettingsControls::textInput(QStringLiteral("Dirección IP"), "newMachineIp", this);
    m_newIp->setValidator(new IpInputFormatter(m_newIp));
    connect(m_newIp, &QLineEdit::textChanged, this, &AddMachinePanel::_validateIp);
    m_ipError = new QLabel(this);
    m_ipError->setObjectName(QStringLiteral("newMachineIpError"));
    m_ipError->setFont(Theme::bodyFont(16));
    m_ipError->setFixedWidth(SettingsControls::inputWidth);
    // The taken-address text names the machine: it may need two lines.
    m_ipError->setWordWrap(true);
    // Its line stays reserved, so the button does not jump while typing.
    m_ipError->setMinimumHeight(m_ipError->fontMetrics().height());
    Theme::setTextColour(m_ipError, Theme::error());

    m_addButton =
        SettingsControls::primaryButton(QStringLiteral("Añadir"), "addMachineButton", this);
    // Why "Añadir" is greyed, said beside it rather than left to guess.
    m_addReason = new QLabel(this);
    m_addReason->setObjectName(QStringLiteral("addMachineReason"));
    m_addReason->setFont(Theme::bodyFont(14));
    // Like the error line, the reason line keeps one text line reserved even when empty.
    m_addReason->setMinimumHeight(m_addReason->fontMetrics().height());
    Theme::setTextColour(m_addReason, Theme::hintText());
    connect(m_newName, &QLineEdit::textChanged, this, &AddMachinePanel::_updateAddButton);
    connect(m_addButton, &QAbstractButton::clicked, this, &AddMachinePanel::_submit);
    // Enter submits only from the address field; Enter in the name field does nothing here.
    connect(m_newIp, &QLineEdit::returnPressed, this, &AddMachinePanel::_submit);
}

bool AddMachinePanel::isValidIpv4(const QString& text) {
    // The pattern is static, so it is compiled once. Each octet is 250–255, 200–249, or one to
    // three digits with an optional leading 0 or 1. So "010" and "255" pass, while "256" fails
    // because no alternative can consume all three digits before the dot or the end.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$)"));
    // The regex match is taken on the whole text so its captured length can be compared below.
    const QRegularExpressionMatch match = pattern.match(text);
    // "$" also matches before a final line break; nothing may follow the address.
    return match.hasMatch() && match.capturedLength() == text.size();
}

QString AddMachinePanel::addressTakenText(const QString& ip, const Machine& owner) {
    // %1 is the typed address and %2 the owning machine's title.
    return QStringLiteral("La IP %1 ya es de la %2").arg(ip, owner.title());
}

void AddMachinePanel::clearInputs() {
    m_newName->clear();
    m_newIp->clear();
    _validateIp(QString());
}

void AddMachinePanel::setMachines(std::vector<Machine> machines) {
    m_machines = std::move(machines);
    _validateIp(m_newIp->text());
}

void AddMachinePanel::_submit() {
    const QString ip = m_newIp->text();
    const QString name = m_newName->text();
    // The name must be non-empty after trimming, but it is emitted as typed. The address has
    // already passed _validateIp through m_ipValid.
    if (!m_ipValid || ip.isEmpty() || name.trimmed().isEmpty())
        return;
    emit machineEntered(name, ip);
}

void AddMachinePanel::_validateIp(const QString& text) {
    // Empty text counts as well formed, so an empty field shows no error line; emptiness is
    // reported as a reason instead. The owner lookup runs only on a well-formed address.
    const bool wellFormed = text.isEmpty() || isValidIpv4(text);
    const auto owner = wellFormed ? MachineAlias::ownerOf(text, m_machines) : std::nullopt;
    // m_ipValid is true for an empty field, which is why _submit and _updateAddButton check for an
    // empty address separately.
    m_ipValid = wellFormed && !owner;
    m_ipError->setText(!wellFormed ? QStringLiteral("Dirección IP inválida")
                       : owner     ? addressTakenText(text, *owner)
                                   : QString());
    _updateAddButton();
}

void AddMachinePanel::_updateAddButton() {
    // A machine without a name cannot be told apart later (configuration
    // mode, card updates, tickets all show it).
    QString reason;
    // The checks run in order: name, then an empty address, then an invalid one. With both fields
    // empty, only the name reason is shown.
    if (m_newName->text().trimmed().isEmpty())
        reason = QStringLiteral("Escriba el nombre de la máquina");
    else if (m_newIp->text().isEmpty())
        reason = QStringLiteral("Escriba la dirección IP de la máquina");
    else if (!m_ipValid)
        reason = QStringLiteral("Corrija la dirección IP");
    m_addButton->setEnabled(reason.isEmpty());
    m_addReason->setText(reason);
    // The accessible description mirrors the visible reason and is cleared along with it when the
    // entry is complete.
    m_addButton->setAccessibleDescription(reason);
}
