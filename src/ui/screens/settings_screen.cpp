#include "ui/screens/settings_screen.h"

#include "core/controllers/screens_controller.h"
#include "core/platform/app_paths.h"
#include "core/platform/logger.h"
#include "core/platform/service_registry.h"
#include "core/services/diagnostics_service.h"
#include "core/utils/settings_handler.h"
#include "ui/screens/widgets/machine_table.h"
#include "ui/screens/widgets/settings_action_row.h"
#include "ui/theme/fitted_picture.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"
#include "ui/widgets/edit_machine_dialog.h"
#include "ui/widgets/ip_input_formatter.h"
#include "ui/widgets/save_changes_dialog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int columnGap = 50;
constexpr int logoSize = 200;
constexpr int machinePictureSize = 260;
constexpr int inputWidth = 300;
// Logos are shown at 200 pixels; larger files are scaled down to this once.
constexpr int maxLogoSide = 1024;

Logger& settingsScreenLogger() {
    return Logger::get(QStringLiteral("SettingsScreen"));
}

QString chooseLogoFile(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Seleccionar Logo"), QString(),
                                        QStringLiteral("images (*.jpg *.jpeg *.png)"));
}

SettingsScreen::LogoChooser& logoChooser() {
    static SettingsScreen::LogoChooser chooser = chooseLogoFile;
    return chooser;
}

QScrollArea* transparentScroll(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll->viewport()->setAutoFillBackground(false);
    // The body's gradient shows through (setWidget turned the fill on).
    content->setAutoFillBackground(false);
    return scroll;
}

QLineEdit* textInput(const QString& hint, const char* name, QWidget* parent) {
    auto* input = new QLineEdit(parent);
    input->setObjectName(QString::fromLatin1(name));
    input->setPlaceholderText(hint);
    input->setAccessibleName(hint);
    input->setFixedWidth(inputWidth);
    Theme::styleTextInput(input, 30);
    return input;
}

QPushButton* primaryButton(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    Theme::stylePrimaryButton(button, 25);
    return button;
}

} // namespace

SettingsScreen::SettingsScreen(QWidget* parent)
    : QWidget(parent)
    , m_screens(ServiceRegistry::find<ScreensController>()) {
    setObjectName(QStringLiteral("settingsScreen"));
    setAccessibleName(QStringLiteral("Configuración"));
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(columnGap);
    columns->addWidget(buildLeftColumn(), 1);
    columns->addWidget(buildRightColumn());

    // The actions work on the working copy, unsaved machines included; the
    // configuration-mode address is kept in step both ways.
    auto* actions = new SettingsActionRow([this] { return m_machines; });
    setAdminActions(actions);
    connect(this, &SettingsScreen::supModeActiveMachineIpChanged, actions,
            [this, actions] { actions->setSupModeActiveMachineIp(m_supModeActiveMachineIp); });
    connect(actions, &SettingsActionRow::supModeActiveMachineIpChanged, this,
            [this, actions] { setSupModeActiveMachineIp(actions->supModeActiveMachineIp()); });

    _loadLogo();
    _loadPrefs();
}

void SettingsScreen::setLogoChooser(LogoChooser chooser) {
    logoChooser() = chooser ? std::move(chooser) : LogoChooser(chooseLogoFile);
}

void SettingsScreen::setAdminActions(QWidget* row) {
    row->setParent(m_adminActions);
    m_adminActionsLayout->addWidget(row);
}

void SettingsScreen::setSupModeActiveMachineIp(const std::optional<QString>& ip) {
    if (ip == m_supModeActiveMachineIp)
        return;
    m_supModeActiveMachineIp = ip;
    emit supModeActiveMachineIpChanged();
}

QWidget* SettingsScreen::buildLeftColumn() {
    auto* column = new QWidget(this);
    column->setObjectName(QStringLiteral("settingsLeftColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The administrative action buttons go here, aligned to the right.
    m_adminActions = new QWidget(column);
    m_adminActions->setObjectName(QStringLiteral("adminActionsSlot"));
    m_adminActionsLayout = new QHBoxLayout(m_adminActions);
    m_adminActionsLayout->setContentsMargins(0, 0, 0, 0);
    m_adminActionsLayout->setSpacing(0);
    m_adminActionsLayout->addStretch();
    layout->addWidget(m_adminActions);
    layout->addSpacing(16);

    layout->addWidget(buildBrandingRow());
    layout->addSpacing(30);

    m_table = new MachineTable([this](const Machine& machine) { _editMachine(machine); },
                               [this](const QString& ip) { _deleteMachine(ip); }, column);
    layout->addWidget(m_table, 1);
    layout->addSpacing(30);

    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(0);
    auto* save = primaryButton(QStringLiteral("Guardar Cambios"), "saveChangesButton", column);
    connect(save, &QPushButton::clicked, this, [this] { _saveChanges(); });
    bottom->addWidget(save);
    bottom->addStretch();
    auto* back = primaryButton(QStringLiteral("Atrás"), "backButton", column);
    connect(back, &QPushButton::clicked, this, &SettingsScreen::_showSaveDialog);
    MessageBar::markNavigation(back);
    bottom->addWidget(back);
    layout->addLayout(bottom);
    return column;
}

QWidget* SettingsScreen::buildBrandingRow() {
    auto* row = new QWidget();
    row->setObjectName(QStringLiteral("brandingRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_logo = new FittedPicture(QPixmap(), QSize(logoSize, logoSize), row);
    m_logo->setObjectName(QStringLiteral("settingsLogo"));
    m_logo->setFixedSize(logoSize, logoSize);
    layout->addWidget(m_logo);
    layout->addSpacing(50);

    auto* logoButtons = new QVBoxLayout();
    logoButtons->setSpacing(0);
    logoButtons->addStretch();
    auto* select = primaryButton(QStringLiteral("Seleccionar Logo"), "selectLogoButton", row);
    connect(select, &QPushButton::clicked, this, &SettingsScreen::_selectLogo);
    logoButtons->addWidget(select);
    logoButtons->addSpacing(20);
    auto* restore = new QPushButton(QStringLiteral("Restaurar Logo"), row);
    restore->setObjectName(QStringLiteral("restoreLogoButton"));
    Theme::styleOutlinedButton(restore, 25);
    connect(restore, &QPushButton::clicked, this, &SettingsScreen::_restoreLogo);
    logoButtons->addWidget(restore);
    logoButtons->addStretch();
    layout->addLayout(logoButtons);
    layout->addSpacing(20);

    auto* names = new QVBoxLayout();
    names->setSpacing(0);
    names->addStretch();
    m_bankName = textInput(QStringLiteral("Nombre de Banca"), "bankNameInput", row);
    names->addWidget(m_bankName);
    names->addSpacing(15);
    m_branchName = textInput(QStringLiteral("Sucursal"), "branchNameInput", row);
    names->addWidget(m_branchName);
    names->addStretch();
    layout->addLayout(names);
    layout->addStretch();
    // Typing is a change; filling the inputs from the settings is not.
    connect(m_bankName, &QLineEdit::textEdited, this, &SettingsScreen::_markPending);
    connect(m_branchName, &QLineEdit::textEdited, this, &SettingsScreen::_markPending);

    auto* scroll = transparentScroll(row, this);
    scroll->setObjectName(QStringLiteral("brandingScroll"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Theme::styleScrollBar(scroll->horizontalScrollBar(), 8);
    // Room for the sideways scroll bar below the row when the window is narrow.
    scroll->setFixedHeight(row->sizeHint().height() + 10);
    return scroll;
}

QWidget* SettingsScreen::buildRightColumn() {
    auto* column = new QWidget();
    column->setObjectName(QStringLiteral("addMachineColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 16, 0);
    layout->setSpacing(0);

    auto* title = new QLabel(QStringLiteral("Añadir Máquina"), column);
    title->setObjectName(QStringLiteral("addMachineTitle"));
    title->setFont(Theme::titleFont(40));
    Theme::setTextColour(title, Theme::primary());
    layout->addWidget(title, 0, Qt::AlignHCenter);
    layout->addSpacing(30);

    auto* picture = new FittedPicture(QPixmap(Theme::machinePicturePath()),
                                      QSize(machinePictureSize, machinePictureSize), column);
    picture->setObjectName(QStringLiteral("addMachinePicture"));
    picture->setFixedSize(machinePictureSize, machinePictureSize);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addSpacing(15);

    m_newName = textInput(QStringLiteral("Nombre"), "newMachineName", column);
    layout->addWidget(m_newName, 0, Qt::AlignHCenter);
    layout->addSpacing(15);

    m_newIp = textInput(QStringLiteral("Dirección IP"), "newMachineIp", column);
    m_newIp->setValidator(new IpInputFormatter(m_newIp));
    connect(m_newIp, &QLineEdit::textChanged, this, &SettingsScreen::_validateIp);
    layout->addWidget(m_newIp, 0, Qt::AlignHCenter);
    m_ipError = new QLabel(column);
    m_ipError->setObjectName(QStringLiteral("newMachineIpError"));
    m_ipError->setFont(Theme::bodyFont(16));
    m_ipError->setFixedWidth(inputWidth);
    // Its line stays reserved, so the button does not jump while typing.
    m_ipError->setMinimumHeight(m_ipError->fontMetrics().height());
    Theme::setTextColour(m_ipError, Theme::error());
    layout->addWidget(m_ipError, 0, Qt::AlignHCenter);
    layout->addSpacing(30);

    auto* add = primaryButton(QStringLiteral("Añadir"), "addMachineButton", column);
    m_addButton = add;
    connect(m_newName, &QLineEdit::textChanged, this, &SettingsScreen::_updateAddButton);
    connect(add, &QPushButton::clicked, this, &SettingsScreen::_addMachine);
    connect(m_newIp, &QLineEdit::returnPressed, this, &SettingsScreen::_addMachine);
    layout->addWidget(add, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addStretch();

    auto* scroll = transparentScroll(column, this);
    scroll->setObjectName(QStringLiteral("addMachineScroll"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Theme::styleScrollBar(scroll->verticalScrollBar(), 8);
    scroll->setFixedWidth(machinePictureSize + 72);
    _validateIp(QString());
    return scroll;
}

void SettingsScreen::_loadLogo() {
    try {
        m_shownLogoPath = SettingsHandler::getLogoPath();
    } catch (const std::exception& error) {
        settingsScreenLogger().severe(QStringLiteral("Error al cargar el logo: ") +
                                          QString::fromUtf8(error.what()),
                                      ErrorInfo::from(error));
    }
    _showLogo();
}

void SettingsScreen::_showLogo() {
    m_logo->setPixmap(Theme::logoPixmap(m_shownLogoPath));
}

void SettingsScreen::_loadPrefs() {
    std::optional<QString> bankName;
    std::optional<QString> branchName;
    try {
        bankName = SettingsHandler::getBankName();
        branchName = SettingsHandler::getBranchName();
        m_machines = SettingsHandler::getMachines();
        m_supModeActiveMachineIp = SettingsHandler::getSupModeActiveMachineIp();
    } catch (const std::exception& error) {
        // Saving would replace the unreadable list: say so before anyone does.
        m_machines.clear();
        const QString text =
            QStringLiteral("Error al cargar la configuración: ") + QString::fromUtf8(error.what());
        settingsScreenLogger().severe(text, ErrorInfo::from(error));
        MessageBar::showMessage(this, text, Theme::error());
    }
    if (bankName)
        m_bankName->setText(*bankName);
    if (branchName)
        m_branchName->setText(*branchName);
    _showMachines();
    emit supModeActiveMachineIpChanged();
}

void SettingsScreen::_selectLogo() {
    const QString path = logoChooser()(this);
    if (path.isEmpty())
        return;
    // A file that is not an image would replace the logo with the placeholder.
    const std::optional<QString> usable = _usableLogo(path);
    if (!usable) {
        MessageBar::showMessage(this,
                                QStringLiteral("El archivo elegido no es una imagen válida. Se "
                                               "conserva el logo actual."),
                                Theme::error());
        return;
    }
    m_shownLogoPath = *usable;
    m_chosenLogoPath = *usable;
    _markPending();
    _showLogo();
}

std::optional<QString> SettingsScreen::_usableLogo(const QString& path) {
    QImageReader reader(path);
    const QSize size = reader.size();
    const bool large = size.width() > maxLogoSide || size.height() > maxLogoSide;
    // Read already scaled: a huge image is never decoded whole.
    if (large)
        reader.setScaledSize(size.scaled(maxLogoSide, maxLogoSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull()) {
        settingsScreenLogger().warning(QStringLiteral("Logo no válido: ") + path +
                                       QStringLiteral(": ") + reader.errorString());
        return std::nullopt;
    }
    // A small image is used where it lies; a large one is scaled once, here,
    // instead of on every screen that shows it.
    if (!large)
        return path;
    const QString folder = AppPaths::join(AppPaths::dataDir(), QStringLiteral("logos"));
    const QByteArray digest =
        QCryptographicHash::hash(path.toUtf8() + QFileInfo(path).lastModified().toString().toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(12);
    const QString copy = AppPaths::join(
        folder, QStringLiteral("logo-") + QString::fromLatin1(digest) + QStringLiteral(".png"));
    if (!QDir().mkpath(folder) || !image.save(copy, "PNG")) {
        settingsScreenLogger().warning(QStringLiteral("No se pudo guardar el logo reducido en ") +
                                       copy + QStringLiteral("; se usa el archivo original"));
        return path;
    }
    return copy;
}

void SettingsScreen::_restoreLogo() {
    m_shownLogoPath.reset();
    m_chosenLogoPath.reset();
    _markPending();
    _showLogo();
}

void SettingsScreen::_addMachine() {
    const QString ip = m_newIp->text();
    const QString name = m_newName->text();
    if (!m_ipValid || ip.isEmpty() || name.trimmed().isEmpty())
        return;
    try {
        DiagnosticsService::logUserAction(QStringLiteral("settings_add_machine"),
                                          Json{{"name", toStd(name)}, {"ip", toStd(ip)}});
        // One more than the largest id, not the count: ids stay unique after
        // a deletion, so an edit never replaces another machine.
        qint64 id = 0;
        for (const Machine& machine : m_machines)
            id = std::max(id, machine.id);
        m_machines.push_back(Machine{id + 1, name, ip});
    } catch (...) {
    }
    _markPending();
    m_newName->clear();
    m_newIp->clear();
    _validateIp(QString());
    _showMachines();
}

void SettingsScreen::_editMachine(const Machine& machine) {
    const qint64 id = machine.id;
    EditMachineDialog::ask(
        this, machine,
        [self = QPointer<SettingsScreen>(this), id](const QString& name, const QString& ip) {
            if (!self)
                return;
            auto it = std::find_if(self->m_machines.begin(), self->m_machines.end(),
                                   [id](const Machine& each) { return each.id == id; });
            if (it == self->m_machines.end())
                return;
            const QString address = ip.trimmed();
            *it = Machine{id, name.trimmed(),
                          address.isEmpty() ? std::nullopt : std::optional<QString>(address)};
            self->_markPending();
            self->_showMachines();
        });
}

void SettingsScreen::_deleteMachine(const QString& ip) {
    std::erase_if(m_machines, [&ip](const Machine& machine) { return machine.ipAddr == ip; });
    _markPending();
    _showMachines();
}

void SettingsScreen::_validateIp(const QString& text) {
    m_ipValid = text.isEmpty() || _isValidIpv4(text);
    m_ipError->setText(m_ipValid ? QString() : QStringLiteral("Dirección IP inválida"));
    _updateAddButton();
}

void SettingsScreen::_updateAddButton() {
    // A machine without a name cannot be told apart later (configuration
    // mode, card updates, tickets all show it).
    m_addButton->setEnabled(m_ipValid && !m_newIp->text().isEmpty() &&
                            !m_newName->text().trimmed().isEmpty());
}

bool SettingsScreen::_isValidIpv4(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\.){3}(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    // "$" also matches before a final line break; nothing may follow the address.
    return match.hasMatch() && match.capturedLength() == text.size();
}

bool SettingsScreen::_saveChanges() {
    const QString bankName = m_bankName->text();
    const QString branchName = m_branchName->text();
    DiagnosticsService::logUserAction(QStringLiteral("settings_save_changes"),
                                      Json{{"machinesCount", m_machines.size()},
                                           {"hasPendingLogo", m_chosenLogoPath.has_value()},
                                           {"bankNameFilled", !bankName.isEmpty()},
                                           {"branchNameFilled", !branchName.isEmpty()}});
    try {
        // An emptied name keeps the stored one.
        if (!bankName.isEmpty())
            SettingsHandler::setBankName(bankName);
        if (!branchName.isEmpty())
            SettingsHandler::setBranchName(branchName);
        if (m_chosenLogoPath) {
            SettingsHandler::setLogoPath(*m_chosenLogoPath);
            m_chosenLogoPath.reset();
        } else if (!m_shownLogoPath) {
            SettingsHandler::setLogoPath(std::nullopt);
        }
        SettingsHandler::setMachines(m_machines);
    } catch (const std::exception& error) {
        // The changes stay pending on screen, so nothing is lost by leaving unknowingly.
        const QString text = QStringLiteral("No se pudieron guardar los cambios: ") +
                             QString::fromUtf8(error.what());
        settingsScreenLogger().severe(text, ErrorInfo::from(error));
        MessageBar::showMessage(this, text, Theme::error());
        return false;
    }
    m_unsaved = UnsavedChanges::saved;
    return true;
}

void SettingsScreen::_showSaveDialog() {
    if (m_unsaved != UnsavedChanges::pending) {
        _leave();
        return;
    }
    auto* dialog = new SaveChangesDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this](int result) {
        // A save that failed keeps the screen, with its message and the changes.
        if (result == QDialog::Accepted && !_saveChanges())
            return;
        _leave();
    });
    dialog->open();
}

void SettingsScreen::_leave() {
    if (m_screens)
        m_screens->changeScreen(ScreenTypes::home);
}

void SettingsScreen::_markPending() {
    m_unsaved = UnsavedChanges::pending;
}

void SettingsScreen::_showMachines() {
    m_table->setMachines(m_machines);
    emit machinesChanged();
}
