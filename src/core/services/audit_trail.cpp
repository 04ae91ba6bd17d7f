/*
 * Builds the audit trail's log lines, each prefixed with the current access level and ended with
 * the local time, and writes them under the trail's logger. Neither writer lets an exception
 * escape.
 */
#include "core/services/audit_trail.h"

#include "core/controllers/hidden_access_controller.h"
#include "core/platform/clock.h"
#include "core/platform/logger.h"
#include "core/platform/service_registry.h"
#include "core/platform/text_format.h"

namespace {

QString whoAndWhat(const QString& what) {
    return QLatin1Char('[') + AuditTrail::accessLevel() + QStringLiteral("] ") + what;
}

QString when() {
    return QStringLiteral(", a las ") + TextFormat::isoLocal(Clock::now());
}

} // namespace

QString AuditTrail::accessLevel() {
    // The controller is looked up on every call, so the level reflects the moment of the action.
    const auto* access = ServiceRegistry::find<HiddenAccessController>();
    if (!access)
        return QStringLiteral("programa");
    return access->isHiddenAccessEnabled() ? QStringLiteral("administrador")
                                           : QStringLiteral("cajero");
}

void AuditTrail::record(const QString& what, const QString& before, const QString& after) {
    try {
        QString message = whoAndWhat(what);
        // The before-and-after part is added when either side has text. An empty side shows as
        // "—", so an empty before with after "x" gives ": — -> x".
        if (!before.isEmpty() || !after.isEmpty())
            message += QStringLiteral(": ") + (before.isEmpty() ? QStringLiteral("—") : before) +
                       QStringLiteral(" -> ") + (after.isEmpty() ? QStringLiteral("—") : after);
        Logger::get(loggerName).info(message + when());
    } catch (...) {
        // The action is done; a trail that cannot be written must not undo it.
    }
}

void AuditTrail::refused(const QString& what, const QString& why) {
    try {
        Logger::get(loggerName)
            .warning(whoAndWhat(what) + QStringLiteral(" RECHAZADO: ") + why + when());
    } catch (...) {
    }
}
