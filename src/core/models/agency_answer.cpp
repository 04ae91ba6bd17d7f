/*
 * Reads the backend's agency answer leniently. A result that is not an object gives the default
 * answer: not successful, no message, empty agency. Missing or mistyped fields fall back to none
 * or false.
 */
#include "core/models/agency_answer.h"

namespace {

// A number becomes its JSON text, so 42 reads as "42". Booleans, null, arrays and objects read as
// absent.
std::optional<QString> answerText(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    if (found->is_string())
        return fromStd(found->get<std::string>());
    if (found->is_number())
        return fromStd(found->dump());
    return std::nullopt;
}

// True only for a real boolean true; the string "true" or the number 1 reads as false.
bool answerFlag(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

AgencyAnswer::Agency agencyOf(const Json& data) {
    AgencyAnswer::Agency agency;
    agency.agenciaCode = answerText(data, "agenciaCode");
    agency.agenciaName = answerText(data, "agenciaName");
    agency.agenciaAddress = answerText(data, "agenciaAddress");
    agency.consorcioCode = answerText(data, "consorcioCode");
    agency.consorcioName = answerText(data, "consorcioName");
    agency.code = answerText(data, "code");
    agency.message = answerText(data, "message");
    agency.isActive = answerFlag(data, "isActive");
    agency.isInstalled = answerFlag(data, "isInstalled");
    return agency;
}

} // namespace

AgencyAnswer AgencyAnswer::fromResult(const Json& result) {
    AgencyAnswer answer;
    if (!result.is_object())
        return answer;
    answer.success = answerFlag(result, "success");
    answer.message = answerText(result, "message");
    const auto data = result.find("data");
    // When data is missing or not an object, every agency field stays empty and both flags stay
    // false.
    if (data != result.end() && data->is_object())
        answer.data = agencyOf(*data);
    return answer;
}
