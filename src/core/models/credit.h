#pragma once

#include "core/models/money.h"
#include "core/platform/json.h"

#include <QDateTime>
#include <QString>
#include <optional>

// A credit sent, or to be sent, to a machine (one row of `credits`).
struct Credit {
    // Values of `status`.
    static inline const QString pendiente = QStringLiteral("pendiente");
    static inline const QString entregado = QStringLiteral("entregado");
    static inline const QString sinConfirmar = QStringLiteral("sin_confirmar");
    static inline const QString fallido = QStringLiteral("fallido");
    // Ended without reaching the board; never retried, counted nowhere. Only
    // rows that failed, which the backend never receives, end this way.
    static inline const QString reemplazado = QStringLiteral("reemplazado");
    static inline const QString anulado = QStringLiteral("anulado");

    std::optional<qint64> id; // absent until stored
    QString machineId;
    Money amount;
    QString status;
    QDateTime createdAt;
    bool isSynced = false;
    // Why it failed, is in doubt or was voided, when known (stored rows only).
    std::optional<QString> reason{};

    Json toJson() const;
    // Throws RecordFormatError when a field is missing or of the wrong type.
    static Credit fromJson(const Json& json);

    bool operator==(const Credit&) const = default;
};
