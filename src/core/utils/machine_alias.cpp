#include "core/utils/machine_alias.h"

#include "core/platform/text_format.h"

std::optional<QString> MachineAlias::addressOf(const QString& machineId,
                                               const std::vector<Json>& keepAlives) {
    for (const Json& row : keepAlives) {
        if (columnText(row, "machineId") != machineId)
            continue;
        const QString ip = columnText(row, "ip").value_or(QString()).trimmed();
        return ip.isEmpty() ? std::nullopt : std::optional(ip);
    }
    return std::nullopt;
}

std::optional<QString> MachineAlias::nameForAddress(const QString& address,
                                                    const std::vector<Machine>& machines) {
    for (const Machine& machine : machines) {
        if (!machine.ipAddr || machine.ipAddr->trimmed() != address)
            continue;
        const QString name = machine.name.trimmed();
        return name.isEmpty() ? std::nullopt : std::optional(name);
    }
    return std::nullopt;
}

std::optional<QString> MachineAlias::columnText(const Json& row, const char* column) {
    const auto it = row.find(column);
    if (it == row.end() || it->is_null())
        return std::nullopt;
    if (it->is_string())
        return fromStd(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    if (it->is_number())
        return TextFormat::real(it->get<double>());
    return fromStd(it->dump());
}
