#pragma once

#include <QString>

// The trail of administrative actions: one record each, under the logger
// "UserAction", saying who (the access level at that moment), what, the state
// before and after, and when. Deleting the logs keeps these records, so a
// technician can always tell what was done on this PC.
class AuditTrail {
public:
    static inline const QString loggerName = QStringLiteral("UserAction");

    // "administrador" while hidden access is on, "cajero" while it is off,
    // "programa" where no access controller runs (tools and tests).
    static QString accessLevel();

    // A done action: "[administrador] <what>: <before> -> <after>, a las <time>".
    // An empty before or after is left out.
    static void record(const QString& what, const QString& before = {}, const QString& after = {});
    // An action that was refused or failed, at WARNING: "[cajero] <what> RECHAZADO:
    // <why>, a las <time>".
    static void refused(const QString& what, const QString& why);
};
