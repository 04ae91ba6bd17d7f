/*
 * Counts logo taps into series and opens the access-code dialog through the tapped screen's
 * context on the third quick tap. It then checks the entry and keeps the access flag both in
 * memory and in the settings store. m_dialogOpen blocks new series while a dialog is up.
 * _endDialog clears it however the dialog ends: entry, cancel, failure to show it, or destruction
 * of the screen's context. A granted code switches the flag on, saves it and records the role held
 * before; a wrong one is recorded as refused. The outcome message appears after a short delay on
 * the same screen, if that screen still exists.
 */
#include "core/controllers/hidden_access_controller.h"

#include "core/platform/service_registry.h"

#include "core/controllers/hidden_access_context.h"
#include "core/platform/async.h"
#include "core/platform/clock.h"
#include "core/platform/console.h"
#include "core/platform/constant_time.h"
#include "core/platform/deployment.h"
#include "core/platform/log_record.h"
#include "core/platform/settings_store.h"
#include "core/services/audit_trail.h"

#include <QTimer>

namespace {

constexpr int tapsToOpen = 3;
// Whole seconds allowed between two taps of one series.
constexpr qint64 tapGapSeconds = 3;
// The wait between the dialog's answer and the outcome message, passed through Async::scaled
// before use.
constexpr std::chrono::milliseconds messageDelay(400);
constexpr int successMessageMs = 3000;
constexpr int failureMessageMs = 2000;

QString flagText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A missing code refuses every entry (Deployment::require logs it once).
bool isAccessCode(const QString& entered) {
    // Both texts are compared as UTF-8 bytes through ConstantTime::equal.
    try {
        return ConstantTime::equal(entered.toUtf8(),
                                   Deployment::require(Deployment::adminAccessCode).toUtf8());
    } catch (const DeploymentError&) {
        return false;
    }
}

} // namespace

// The first series is timed from construction, so a first tap more than three whole seconds later
// starts a fresh count.
HiddenAccessController::HiddenAccessController(QObject* parent)
    : QObject(parent)
    , m_lastTap(Clock::now()) {}

void HiddenAccessController::setHiddenAccessEnabled(bool enabled) {
    // An unchanged value emits nothing, so listeners hear only real changes.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit hiddenAccessEnabledChanged(enabled);
}

void HiddenAccessController::init() {
    Console::print(QStringLiteral("HiddenAccessController: Inicializando..."));
    _loadHiddenAccessState();
}

void HiddenAccessController::onLogoTap(HiddenAccessContext* context) {
    // Taps made while a dialog is open are ignored and do not count toward the next series.
    if (m_dialogOpen)
        return;
    try {
        const QDateTime now = Clock::now();
        // The division truncates to whole seconds. A gap of 3900 ms gives 3, which is not above
        // tapGapSeconds, so the series goes on; a gap of 4000 ms gives 4 and resets it.
        if (m_lastTap.msecsTo(now) / 1000 > tapGapSeconds)
            m_tapCount = 0;
        ++m_tapCount;
        m_lastTap = now;
        if (m_tapCount >= tapsToOpen) {
            // The count restarts before the dialog opens, so the next series needs three fresh
            // taps.
            m_tapCount = 0;
            // Set before the dialog is shown, so taps arriving while it opens are ignored.
            m_dialogOpen = true;
            _showPasswordDialog(context);
        }
    } catch (const std::exception& error) {
        Console::print(QStringLiteral("Error en onLogoTap: ") + ErrorInfo::textOf(error));
        // A failure releases the gesture so that later taps can try again.
        m_dialogOpen = false;
    }
}

void HiddenAccessController::_showPasswordDialog(HiddenAccessContext* context) {
    try {
        if (!context)
            throw std::runtime_error("sin pantalla para el diálogo");
        // A screen closed with its dialog open must not leave the gesture dead.
        m_contextGone = connect(context, &QObject::destroyed, this, [this] { _endDialog(); });
        // The callbacks may run after the screen or this controller is gone. In that case the
        // guarded pointers are null and the callbacks do nothing, or skip the message.
        const QPointer<HiddenAccessContext> guarded(context);
        const QPointer<HiddenAccessController> self(this);
        context->showPasswordDialog(
            [self, guarded](const QString& entered) {
                if (self)
                    self->_validatePassword(entered, guarded);
            },
            [self] {
                if (self)
                    self->_endDialog();
            });
    } catch (const std::exception& error) {
        Console::print(QStringLiteral("Error al mostrar diálogo de contraseña: ") +
                       ErrorInfo::textOf(error));
        // A missing context or a throw from showPasswordDialog releases the gesture, so the next
        // three quick taps try again.
        _endDialog();
    }
}

void HiddenAccessController::_validatePassword(const QString& entered,
                                               QPointer<HiddenAccessContext> context) {
    try {
        // Exact text: a code with a blank before or after it is wrong.
        const bool granted = isAccessCode(entered);
        if (granted) {
            // Read before the flag changes, so the audit line names the role held before the
            // entry: cashier while access was off.
            const bool wasEnabled = m_enabled;
            setHiddenAccessEnabled(true);
            // Saved even when access was already on, so the stored flag matches memory.
            _saveHiddenAccessState();
            AuditTrail::record(QStringLiteral("Acceso administrativo concedido"),
                               wasEnabled ? QStringLiteral("administrador")
                                          : QStringLiteral("cajero"),
                               QStringLiteral("administrador"));
        } else {
            AuditTrail::refused(QStringLiteral("Acceso administrativo"),
                                QStringLiteral("contraseña incorrecta"));
        }
        // The context is null once its screen is gone; then no message is scheduled.
        if (context) {
            // The message waits for the dialog to be gone; a screen closed
            // meanwhile takes it with it.
            QTimer::singleShot(Async::scaled(messageDelay), context, [context, granted] {
                try {
                    if (granted)
                        context->showMessage(successMessage, true, successMessageMs);
                    else
                        context->showMessage(failureMessage, false, failureMessageMs);
                } catch (const std::exception& error) {
                    Console::print((granted
                                        ? QStringLiteral("Error al mostrar snackbar de éxito: ")
                                        : QStringLiteral("Error al mostrar snackbar de error: ")) +
                                   ErrorInfo::textOf(error));
                }
            });
        }
    } catch (const std::exception& error) {
        Console::print(QStringLiteral("Error al validar contraseña: ") + ErrorInfo::textOf(error));
    }
    // Reached on every outcome, including after a caught throw.
    _endDialog();
}

void HiddenAccessController::_endDialog() {
    // Dropping the destroyed connection keeps a later closing of this screen from ending some
    // other dialog.
    disconnect(m_contextGone);
    m_dialogOpen = false;
}

void HiddenAccessController::_saveHiddenAccessState() {
    try {
        SettingsStore::setBool(storedFlagKey, m_enabled);
        Console::print(
            QStringLiteral("HiddenAccessController: Estado guardado - isHiddenAccessEnabled: ") +
            flagText(m_enabled));
    } catch (const std::exception& error) {
        Console::print(QStringLiteral("HiddenAccessController: Error al guardar estado: ") +
                       ErrorInfo::textOf(error));
    }
}

void HiddenAccessController::_loadHiddenAccessState() {
    try {
        // A flag that was never stored reads as off.
        setHiddenAccessEnabled(SettingsStore::getBool(storedFlagKey).value_or(false));
        Console::print(
            QStringLiteral("HiddenAccessController: Estado cargado - isHiddenAccessEnabled: ") +
            flagText(m_enabled));
    } catch (const std::exception& error) {
        // A failed read leaves access off.
        setHiddenAccessEnabled(false);
        Console::print(QStringLiteral("HiddenAccessController: Error al cargar estado: ") +
                       ErrorInfo::textOf(error));
    }
}

void HiddenAccessController::resetHiddenAccess() {
    try {
        // Whether removing the stored flag succeeds or throws, access ends up off.
        SettingsStore::remove(storedFlagKey);
        setHiddenAccessEnabled(false);
        Console::print(
            QStringLiteral("HiddenAccessController: Estado reseteado - isHiddenAccessEnabled: ") +
            flagText(m_enabled));
    } catch (const std::exception& error) {
        setHiddenAccessEnabled(false);
        Console::print(QStringLiteral("HiddenAccessController: Error al resetear estado: ") +
                       ErrorInfo::textOf(error));
    }
}

bool HiddenAccessController::allowsAdministration() {
    const auto* access = ServiceRegistry::find<HiddenAccessController>();
    return !access || access->isHiddenAccessEnabled();
}
