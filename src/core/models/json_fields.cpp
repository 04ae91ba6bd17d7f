/*
 * Reads typed fields out of one JSON object for a named record, throwing RecordFormatError with
 * the record, the field and the actual JSON type whenever a field is missing or of the wrong type.
 * Required reads find the key and check its type. Optional reads first treat an absent or null key
 * as none, then delegate to the required read, so a present but mistyped optional field still
 * throws. The object is held by reference, so it must outlive the reader.
 */
#include "core/models/json_fields.h"

#include "core/platform/text_format.h"

#include <cstdlib>
#include <limits>

namespace {

// Gives the Spanish noun phrase that ends the wrong-type message; signed and unsigned integers
// both read as an integer.
QString typeName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::object:
        return QStringLiteral("un objeto");
    case Json::value_t::array:
        return QStringLiteral("un arreglo");
    case Json::value_t::string:
        return QStringLiteral("un texto");
    case Json::value_t::boolean:
        return QStringLiteral("un booleano");
    case Json::value_t::number_float:
        return QStringLiteral("un número real");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return QStringLiteral("un número entero");
    default:
        return QStringLiteral("un valor no admitido");
    }
}

// An unsigned JSON integer fits only up to the qint64 maximum, so 2^63 is refused; a signed
// integer always fits, and a real such as 5.0 never counts.
bool fitsInt64(const Json& value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <=
               static_cast<std::uint64_t>(std::numeric_limits<qint64>::max());
    return value.is_number_integer();
}

} // namespace

JsonFields::JsonFields(const Json& json, QString record)
    : m_json(json)
    , m_record(std::move(record)) {
    // Checked once here, so every later find runs on an object.
    if (!m_json.is_object())
        throw RecordFormatError(QStringLiteral("%1: se esperaba un objeto JSON y llegó %2")
                                    .arg(m_record, typeName(m_json)));
}

const Json& JsonFields::required(const char* key) const {
    const auto it = m_json.find(key);
    if (it == m_json.end())
        throw RecordFormatError(
            QStringLiteral("%1: falta el campo \"%2\"").arg(m_record, QString::fromLatin1(key)));
    return *it;
}

const Json* JsonFields::present(const char* key) const {
    const auto it = m_json.find(key);
    // Null counts as absent, so optional reads return none for it. Required reads still receive
    // the null and then fail their type check.
    return it == m_json.end() || it->is_null() ? nullptr : &*it;
}

RecordFormatError JsonFields::wrongType(const char* key, const char* expected,
                                        const Json& value) const {
    return RecordFormatError(
        QStringLiteral("%1: el campo \"%2\" debe ser %3 y es %4")
            .arg(m_record, QString::fromLatin1(key), QString::fromUtf8(expected), typeName(value)));
}

qint64 JsonFields::requiredInt(const char* key) const {
    const Json& value = required(key);
    if (!fitsInt64(value))
        throw wrongType(key, "un número entero", value);
    return value.get<qint64>();
}

std::optional<qint64> JsonFields::optionalInt(const char* key) const {
    if (!present(key))
        return std::nullopt;
    return requiredInt(key);
}

QString JsonFields::requiredText(const char* key) const {
    const Json& value = required(key);
    if (!value.is_string())
        throw wrongType(key, "un texto", value);
    return fromStd(value.get<std::string>());
}

std::optional<QString> JsonFields::optionalText(const char* key) const {
    if (!present(key))
        return std::nullopt;
    return requiredText(key);
}

double JsonFields::requiredNumber(const char* key) const {
    const Json& value = required(key);
    if (!value.is_number())
        throw wrongType(key, "un número", value);
    return value.get<double>();
}

Money JsonFields::requiredMoney() const {
    // When a non-null "amountCents" is present it wins, and "amount" is not looked at.
    if (const Json* cents = present("amountCents")) {
        // Cents must be a JSON integer within plus or minus maxCents; a real such as 12.0 is
        // refused.
        if (!cents->is_number_integer() || std::llabs(cents->get<qint64>()) > Money::maxCents)
            throw wrongType("amountCents", "un monto en centavos", *cents);
        return Money::fromCents(cents->get<qint64>());
    }
    const Json& value = required("amount");
    // fromReal refuses values that are not finite, are past maxCents or have more than two
    // decimals: 12.34 gives 1234 cents, while 12.345 fails, and so does any non-number.
    const std::optional<Money> money =
        value.is_number() ? Money::fromReal(value.get<double>()) : std::nullopt;
    if (!money)
        throw wrongType("amount", "un monto con dos decimales", value);
    return *money;
}

bool JsonFields::requiredBool(const char* key) const {
    const Json& value = required(key);
    if (!value.is_boolean())
        throw wrongType(key, "un booleano", value);
    return value.get<bool>();
}

std::optional<bool> JsonFields::optionalBool(const char* key) const {
    if (!present(key))
        return std::nullopt;
    return requiredBool(key);
}

QDateTime JsonFields::requiredDateTime(const char* key) const {
    const QString text = requiredText(key);
    // A string that is not an ISO 8601 date throws its own message, which quotes the text.
    const auto time = TextFormat::parseIso(text);
    if (!time)
        throw RecordFormatError(
            QStringLiteral("%1: el campo \"%2\" no es una fecha ISO 8601: \"%3\"")
                .arg(m_record, QString::fromLatin1(key), text));
    return *time;
}

Json JsonFields::optionalToJson(const std::optional<qint64>& value) {
    // An absent value becomes JSON null, which present() reads back as absent.
    return value ? Json(*value) : Json(nullptr);
}

Json JsonFields::optionalToJson(const std::optional<QString>& value) {
    return value ? Json(toStd(*value)) : Json(nullptr);
}
