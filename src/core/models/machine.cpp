/*
 * Converts a configured machine to and from its JSON settings form and builds its display title;
 * fromJson throws RecordFormatError when the id or name is missing.
 */
#include "core/models/machine.h"

#include "core/models/json_fields.h"

Json Machine::toJson() const {
    return Json{{"id", id}, {"name", toStd(name)}, {"ipAddr", JsonFields::optionalToJson(ipAddr)}};
}

Machine Machine::fromJson(const Json& json) {
    const JsonFields fields(json, QStringLiteral("Machine"));
    Machine machine;
    machine.id = fields.requiredInt("id");
    machine.name = fields.requiredText("name");
    // A missing or null address reads as none.
    machine.ipAddr = fields.optionalText("ipAddr");
    return machine;
}

QString Machine::title() const {
    return QStringLiteral("Máquina %1 - %2").arg(QString::number(id), name);
}
