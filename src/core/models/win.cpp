/*
 * Converts a Win to and from its JSON record. fromJson checks every field through JsonFields under
 * the record name "Win".
 */
#include "core/models/win.h"

#include "core/models/json_fields.h"
#include "core/platform/text_format.h"

Json Win::toJson() const {
    // The amount is written as a real number, and createdAt as ISO text in local time.
    return Json{{"id", JsonFields::optionalToJson(id)},
                {"machineId", toStd(machineId)},
                {"amount", amount.toReal()},
                {"paid", paid},
                {"createdAt", toStd(TextFormat::isoLocal(createdAt))},
                {"isSynced", isSynced}};
}

Win Win::fromJson(const Json& json) {
    const JsonFields fields(json, QStringLiteral("Win"));
    Win win;
    win.id = fields.optionalInt("id");
    win.machineId = fields.requiredText("machineId");
    win.amount = fields.requiredMoney();
    win.paid = fields.requiredBool("paid");
    win.createdAt = fields.requiredDateTime("createdAt");
    // An absent isSynced reads as false. The other fields, except id, are required.
    win.isSynced = fields.optionalBool("isSynced").value_or(false);
    return win;
}
