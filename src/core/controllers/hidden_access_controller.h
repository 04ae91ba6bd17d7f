#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

class HiddenAccessContext;

// Hidden administrative access: three quick taps on the home screen's logo
// open the access-code dialog; the right code switches access on for the rest
// of the run, and the root shell then shows its administrative buttons.
class HiddenAccessController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isHiddenAccessEnabled READ isHiddenAccessEnabled WRITE setHiddenAccessEnabled
                   NOTIFY hiddenAccessEnabledChanged)
public:
    static inline const QString storedFlagKey = QStringLiteral("hidden_access_enabled");
    static inline const QString successMessage =
        QStringLiteral("Acceso Habilitado - Las opciones administrativas están ahora disponibles");
    static inline const QString failureMessage = QStringLiteral("Contraseña incorrecta");

    explicit HiddenAccessController(QObject* parent = nullptr);

    bool isHiddenAccessEnabled() const { return m_enabled; }
    // Whether administrative actions are allowed now: the registered
    // controller's flag (a program without one has no gate, as in tests).
    static bool allowsAdministration();
    void setHiddenAccessEnabled(bool enabled);

    // Start hook, run once when the controller is registered: loads the stored flag.
    void init();
    // Every tap on the logo of the screen that owns the context.
    void onLogoTap(HiddenAccessContext* context);
    // Access off and the stored flag removed; run at every start.
    void resetHiddenAccess();

    bool isDialogOpen() const { return m_dialogOpen; }

signals:
    void hiddenAccessEnabledChanged(bool enabled);

private:
    void _showPasswordDialog(HiddenAccessContext* context);
    void _validatePassword(const QString& entered, QPointer<HiddenAccessContext> context);
    void _saveHiddenAccessState();
    void _loadHiddenAccessState();
    void _endDialog();

    bool m_enabled = false;
    int m_tapCount = 0;
    QDateTime m_lastTap;
    bool m_dialogOpen = false;
    QMetaObject::Connection m_contextGone;
};
