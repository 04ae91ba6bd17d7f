/*
 * Shows and edits the logo and the bank and branch names for the settings screen, and writes them
 * on save. The panel keeps two logo paths: m_shownLogoPath is what is drawn, and m_chosenLogoPath
 * is a pick not yet saved. Selecting sets both and restoring clears both. save writes the chosen
 * path, or clears the stored one when nothing is shown. Typing a name and changing the logo emit
 * edited, while filling from settings does not. The file dialog is reached through a replaceable
 * static chooser.
 */
#include "ui/screens/settings/branding_panel.h"

#include "core/platform/app_paths.h"
#include "core/platform/logger.h"
#include "core/utils/settings_handler.h"
#include "ui/screens/settings/settings_controls.h"
#include "ui/theme/fitted_picture.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Fixed side of the square logo picture.
constexpr int brandingLogoSize = 200;
// Logos are shown at 200 pixels; larger files are scaled down to this once.
constexpr int maxLogoSide = 1024;

// The screen's logger: the logo is its part.
Logger& brandingLogger() {
    return Logger::get(QStringLiteral("SettingsScreen"));
}

QString chooseLogoFile(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Seleccionar Logo"), QString(),
                                        QStringLiteral("images (*.jpg *.jpeg *.png)"));
}

// A function-local static holds one chooser shared by every panel; it starts as the real file
// dialog.
BrandingPanel::LogoChooser& logoChooser() {
    static BrandingPanel::LogoChooser chooser = chooseLogoFile;
    return chooser;
}

} // namespace

// dialogParent is only stored, and is handed to the chooser as the parent of the file dialog.
BrandingPanel::BrandingPanel(QWidget* dialogParent)
    : m_dialogParent(dialogParent) {
    setObjectName(QStringLiteral("brandingRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_logo = new FittedPicture(QPixmap(), QSize(brandingLogoSize, brandingLogoSize), this);
    m_logo->setObjectName(QStringLiteral("settingsLogo"));
    m_logo->setFixedSize(brandingLogoSize, brandingLogoSize);
    layout->addWidget(m_logo);
    layout->addSpacing(50);
    layout->addLayout(buildLogoButtons());
    layout->addSpacing(20);
    layout->addLayout(buildNames());
    layout->addStretch();
}

void BrandingPanel::setLogoChooser(LogoChooser chooser) {
    // An empty chooser puts chooseLogoFile back, so _selectLogo always has something to call.
    logoChooser() = chooser ? std::move(chooser) : LogoChooser(chooseLogoFile);
}

QLayout* BrandingPanel::buildLogoButtons() {
    auto* buttons = new QVBoxLayout();
    buttons->setSpacing(0);
    buttons->addStretch();
    auto* select = SettingsControls::primaryButton(QStringLiteral("Seleccionar Logo"),
                                                   "selectLogoButton", this);
    connect(select, &QPushButton::clicked, this, &BrandingPanel::_selectLogo);
    buttons->addWidget(select);
    buttons->addSpacing(20);
    auto* restore = new QPushButton(QStringLiteral("Restaurar Logo"), this);
    restore->setObjectName(QStringLiteral("restoreLogoButton"));
    Theme::styleOutlinedButton(restore, 25);
    connect(restore, &QPushButton::clicked, this, &BrandingPanel::_restoreLogo);
    buttons->addWidget(restore);
    buttons->addStretch();
    return buttons;
}

QLayout* BrandingPanel::buildNames() {
    auto* names = new QVBoxLayout();
    names->setSpacing(0);
    names->addStretch();
    m_bankName =
        SettingsControls::textInput(QStringLiteral("Nombre de Banca"), "bankNameInput", this);
    names->addWidget(m_bankName);
    names->addSpacing(15);
    m_branchName = SettingsControls::textInput(QStringLiteral("Sucursal"), "branchNameInput", this);
    names->addWidget(m_branchName);
    names->addStretch();
    // Typing is a change; filling the inputs from the settings is not.
    connect(m_bankName, &QLineEdit::textEdited, this, &BrandingPanel::edited);
    connect(m_branchName, &QLineEdit::textEdited, this, &BrandingPanel::edited);
    return names;
}

void BrandingPanel::loadLogo() {
    try {
        // When reading the path fails, m_shownLogoPath keeps its previous value and the logo is
        // still drawn from it.
        m_shownLogoPath = SettingsHandler::getLogoPath();
    } catch (const std::exception& error) {
        brandingLogger().severe(QStringLiteral("Error al cargar el logo: ") +
                                    ErrorInfo::screenTextOf(error),
                                ErrorInfo::from(error));
    }
    _showLogo();
}

void BrandingPanel::showNames(const std::optional<QString>& bankName,
                              const std::optional<QString>& branchName) {
    // A nullopt name leaves its field as it is; an empty string clears it.
    if (bankName)
        m_bankName->setText(*bankName);
    if (branchName)
        m_branchName->setText(*branchName);
}

QString BrandingPanel::bankName() const {
    return m_bankName->text();
}

QString BrandingPanel::branchName() const {
    return m_branchName->text();
}

void BrandingPanel::save() {
    const QString bankName = m_bankName->text();
    const QString branchName = m_branchName->text();
    // An emptied name keeps the stored one.
    if (!bankName.isEmpty())
        SettingsHandler::setBankName(bankName);
    if (!branchName.isEmpty())
        SettingsHandler::setBranchName(branchName);
    // The chosen path is written once and then reset, so a later save without a new pick writes
    // nothing for the logo. After a restore nothing is shown, so the stored path is cleared. With
    // neither case, the stored logo is left untouched.
    if (m_chosenLogoPath) {
        SettingsHandler::setLogoPath(*m_chosenLogoPath);
        m_chosenLogoPath.reset();
    } else if (!m_shownLogoPath) {
        SettingsHandler::setLogoPath(std::nullopt);
    }
}

void BrandingPanel::_showLogo() {
    m_logo->setPixmap(Theme::logoPixmap(m_shownLogoPath));
}

void BrandingPanel::_selectLogo() {
    // An empty path means the dialog was closed without a choice.
    const QString path = logoChooser()(m_dialogParent);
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
    // The shown path drives the drawing and the chosen path drives the next save; both get the
    // usable path, which may be the scaled copy.
    m_shownLogoPath = *usable;
    m_chosenLogoPath = *usable;
    emit edited();
    _showLogo();
}

std::optional<QString> BrandingPanel::_usableLogo(const QString& path) {
    // size() comes from the image header where the format allows it, and is invalid when unknown;
    // an invalid size is not "large", so read() alone decides.
    QImageReader reader(path);
    const QSize size = reader.size();
    // For example, a 4000×3000 image is read as 1024×768, keeping its aspect ratio.
    const bool large = size.width() > maxLogoSide || size.height() > maxLogoSide;
    // Read already scaled: a huge image is never decoded whole.
    if (large)
        reader.setScaledSize(size.scaled(maxLogoSide, maxLogoSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull()) {
        brandingLogger().warning(QStringLiteral("Logo no válido: ") + path + QStringLiteral(": ") +
                                 reader.errorString());
        return std::nullopt;
    }
    // A small image is used where it lies; a large one is scaled once, here,
    // instead of on every screen that shows it.
    if (!large)
        return path;
    const QString folder = AppPaths::join(AppPaths::dataDir(), QStringLiteral("logos"));
    // The copy's name comes from a SHA-1 of the path plus the last-modified time, cut to 12 hex
    // characters. Picking the same unchanged file again reuses that name, while a modified file
    // gets a new one.
    const QByteArray digest =
        QCryptographicHash::hash(path.toUtf8() + QFileInfo(path).lastModified().toString().toUtf8(),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(12);
    const QString copy = AppPaths::join(
        folder, QStringLiteral("logo-") + QString::fromLatin1(digest) + QStringLiteral(".png"));
    // If the folder cannot be made or the PNG cannot be written, the original path is returned, so
    // the pick still succeeds.
    if (!QDir().mkpath(folder) || !image.save(copy, "PNG")) {
        brandingLogger().warning(QStringLiteral("No se pudo guardar el logo reducido en ") + copy +
                                 QStringLiteral("; se usa el archivo original"));
        return path;
    }
    return copy;
}

void BrandingPanel::_restoreLogo() {
    // Clearing both paths makes the next save clear the stored logo.
    m_shownLogoPath.reset();
    m_chosenLogoPath.reset();
    emit edited();
    _showLogo();
}
