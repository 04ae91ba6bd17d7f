#pragma once

#include "core/platform/json.h"

#include <QCoro/QCoroTask>
#include <QString>

// The two backend calls that tie this PC to one agency. Each answers a map:
// {success: true, data: the backend's answer} or {success: false, message}.
class AgencySetupService {
public:
    // Never fails.
    static QCoro::Task<Json> resolveAgencia(QString code);
    // Marks the agency installed on the backend; never fails.
    static QCoro::Task<Json> installAgencia(QString code);
};
