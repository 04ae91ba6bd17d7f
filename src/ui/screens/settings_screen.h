#pragma once

#include "core/models/machine.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class AddMachinePanel;
class BrandingPanel;
class MachineTable;
class QHBoxLayout;
class ScreensController;

// The administrator's screen: the agency's branding and the list of
// configured machines. Edits go to a working copy that reaches the settings
// only through "Guardar Cambios" or the save offered on "Atrás".
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    // none: nothing changed since the screen opened; pending: something
    // changed; saved: a save ran after the last change.
    enum class UnsavedChanges { none, pending, saved };

    explicit SettingsScreen(QWidget* parent = nullptr);

    // The empty row at the top of the left column, right-aligned, that holds
    // the administrative action buttons.
    QWidget* adminActionsSlot() const { return m_adminActions; }
    // Puts the row of action buttons into that slot; the screen takes it over.
    void setAdminActions(QWidget* row);

    // The working copy, with machines added or edited but not yet saved.
    const std::vector<Machine>& machines() const { return m_machines; }
    // The machine in configuration mode, as read at start or set since.
    std::optional<QString> supModeActiveMachineIp() const { return m_supModeActiveMachineIp; }
    // Only the screen's copy; the caller stores the setting itself.
    void setSupModeActiveMachineIp(const std::optional<QString>& ip);
    // Reads the settings into the working copy again.
    void reload() { _loadPrefs(); }

    UnsavedChanges unsavedChanges() const { return m_unsaved; }
    std::optional<QString> shownLogoPath() const;
    std::optional<QString> chosenLogoPath() const;

    static bool _isValidIpv4(const QString& text);

    // Asks for a logo file; an empty text when nothing was chosen. Tests
    // replace the file-open dialog with their own answer.
    using LogoChooser = std::function<QString(QWidget* parent)>;
    static void setLogoChooser(LogoChooser chooser);

signals:
    void machinesChanged();
    void supModeActiveMachineIpChanged();

private:
    QWidget* buildLeftColumn();
    QWidget* buildBrandingRow();
    QWidget* buildRightColumn();
    void buildAdminActions();

    void _loadPrefs();
    void _addMachine(const QString& name, const QString& ip);
    void _editMachine(const Machine& machine);
    void _deleteMachine(const Machine& machine);
    QCoro::Task<void> _confirmAndDelete(Machine machine);
    bool _saveChanges();
    void _showSaveDialog();
    void _markPending();
    void _showMachines();
    void _leave();

    ScreensController* m_screens;

    std::vector<Machine> m_machines;
    std::optional<QString> m_supModeActiveMachineIp;
    UnsavedChanges m_unsaved = UnsavedChanges::none;

    QWidget* m_adminActions = nullptr;
    QHBoxLayout* m_adminActionsLayout = nullptr;
    BrandingPanel* m_branding = nullptr;
    MachineTable* m_table = nullptr;
    AddMachinePanel* m_newMachine = nullptr;
};
