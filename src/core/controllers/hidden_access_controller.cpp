#include "core/controllers/hidden_access_controller.h"

HiddenAccessController::HiddenAccessController(QObject* parent)
    : QObject(parent) {}

void HiddenAccessController::setHiddenAccessEnabled(bool enabled) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit hiddenAccessEnabledChanged(enabled);
}
