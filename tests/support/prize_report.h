#pragma once

#include "core/models/money.h"

#include <QString>

// A board's prize report handled as the server handles POST /api/v1/win:
// stored, listed among the incoming prizes and told to the screens. The
// deployment must hold the machine link token given. Returns the prize's id.
qint64 reportPrize(const QString& machineId, Money amount, const QString& token);
