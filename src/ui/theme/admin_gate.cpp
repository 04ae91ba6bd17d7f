/*
 * Checks administrative access at the moment an action runs; when access is refused, it shows an
 * error message on the given widget and reports false.
 */
#include "ui/theme/admin_gate.h"

#include "core/controllers/hidden_access_controller.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"

bool AdminGate::allowsOrSays(QWidget* where) {
    if (HiddenAccessController::allowsAdministration())
        return true;
    MessageBar::showMessage(where, QStringLiteral("Se requiere acceso administrativo"),
                            Theme::error());
    return false;
}
