/*
 * Rebuilds a JSON value with booleans replaced by their text and then dumps it. _processObject
 * walks arrays and hands objects to _convertValue. _convertValue recurses through nested objects
 * and arrays.
 */
#include "core/utils/json_serialization_utils.h"

std::string JsonSerializationUtils::serializeToExternalJson(const Json& map) {
    return _processObject(map).dump();
}

Json JsonSerializationUtils::_processObject(const Json& value) {
    if (value.is_array()) {
        Json list = Json::array();
        for (const Json& element : value)
            list.push_back(_processObject(element));
        return list;
    }
    if (value.is_object())
        return _convertValue(value);
    return value;
}

Json JsonSerializationUtils::_convertValue(const Json& value) {
    // For example, {"ok": true, "list": [false]} becomes {"ok": "true", "list": ["false"]}.
    if (value.is_boolean())
        return value.get<bool>() ? "true" : "false";
    if (value.is_object()) {
        Json map = Json::object();
        for (const auto& [key, member] : value.items())
            map[key] = _convertValue(member);
        return map;
    }
    if (value.is_array()) {
        Json list = Json::array();
        for (const Json& element : value)
            list.push_back(_convertValue(element));
        return list;
    }
    return value;
}
