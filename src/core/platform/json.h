#pragma once

#include <QString>
#include <nlohmann/json.hpp>

// Every document that enters or leaves the program keeps its member order.
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString& text) {
    return text.toStdString();
}
inline QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}
inline QString jsonText(const Json& value) {
    return QString::fromStdString(value.dump());
}
