#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class FittedPicture;
class QLineEdit;

// The agency's branding on the settings screen: its logo, with the ways to
// choose another file or go back to the built-in one, and the names of the
// agency and the branch. What the user changes is announced by edited();
// only save() writes it to the settings.
class BrandingPanel : public QWidget {
    Q_OBJECT
public:
    // Asks for a logo file; an empty text when nothing was chosen.
    using LogoChooser = std::function<QString(QWidget* parent)>;
    // Tests replace the file-open dialog with their own answer; none restores it.
    static void setLogoChooser(LogoChooser chooser);

    // The file dialog opens over dialogParent (the screen); the screen
    // places the panel.
    explicit BrandingPanel(QWidget* dialogParent);

    // Shows the stored logo.
    void loadLogo();
    // Fills the names that are stored; filling them is no edit.
    void showNames(const std::optional<QString>& bankName,
                   const std::optional<QString>& branchName);
    QString bankName() const;
    QString branchName() const;
    std::optional<QString> shownLogoPath() const { return m_shownLogoPath; }
    std::optional<QString> chosenLogoPath() const { return m_chosenLogoPath; }
    // Stores the names that are filled and the logo as chosen or restored;
    // throws when the settings cannot be written.
    void save();

signals:
    void edited();

private:
    QLayout* buildLogoButtons();
    QLayout* buildNames();
    void _showLogo();
    void _selectLogo();
    void _restoreLogo();
    // The path to use for a chosen logo file: itself, a scaled copy of a
    // large one, or none when it does not load as an image.
    static std::optional<QString> _usableLogo(const QString& path);

    QWidget* m_dialogParent;
    std::optional<QString> m_shownLogoPath;
    std::optional<QString> m_chosenLogoPath;
    FittedPicture* m_logo = nullptr;
    QLineEdit* m_bankName = nullptr;
    QLineEdit* m_branchName = nullptr;
};
