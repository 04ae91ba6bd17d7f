#pragma once

#include "core/models/money.h"
#include "core/platform/app_error.h"
#include "core/platform/json.h"

#include <QDateTime>
#include <QString>
#include <optional>

// A map form that does not fit its record: a field missing or of the wrong type.
class RecordFormatError : public AppError {
public:
    using AppError::AppError;
};

// Typed reads from one record's map form. Every failure names the record and
// the field, so a caller's "...: " prefix is followed by something a
// technician can act on. An optional field that is null counts as absent.
class JsonFields {
public:
    // Fails unless json is an object.
    JsonFields(const Json& json, QString record);

    qint64 requiredInt(const char* key) const;
    std::optional<qint64> optionalInt(const char* key) const;
    QString requiredText(const char* key) const;
    std::optional<QString> optionalText(const char* key) const;
    // Any JSON number, as a real.
    double requiredNumber(const char* key) const;
    // A stored row's whole cents ("amountCents"), else a number of at most
    // two decimals ("amount").
    Money requiredMoney() const;
    bool requiredBool(const char* key) const;
    std::optional<bool> optionalBool(const char* key) const;
    // An ISO 8601 text.
    QDateTime requiredDateTime(const char* key) const;

    static Json optionalToJson(const std::optional<qint64>& value);
    static Json optionalToJson(const std::optional<QString>& value);

private:
    const Json& required(const char* key) const;
    const Json* present(const char* key) const;
    RecordFormatError wrongType(const char* key, const char* expected, const Json& value) const;

    const Json& m_json;
    QString m_record;
};
