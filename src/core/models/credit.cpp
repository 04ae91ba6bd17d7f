/*
 * Converts a credit row to and from its JSON map form. toJson writes the amount as a real and the
 * time as local ISO text. fromJson reads every field through JsonFields, so a missing or mistyped
 * required field throws RecordFormatError naming "Credit".
 */
#include "core/models/credit.h"

#include "core/models/json_fields.h"
#include "core/platform/text_format.h"

Json Credit::toJson() const {
    return Json{{"id", JsonFields::optionalToJson(id)},
                {"machineId", toStd(machineId)},
                {"amount", amount.toReal()},
                {"status", toStd(status)},
                {"createdAt", toStd(TextFormat::isoLocal(createdAt))},
                {"isSynced", isSynced}};
}

Credit Credit::fromJson(const Json& json) {
    const JsonFields fields(json, QStringLiteral("Credit"));
    Credit credit;
    credit.id = fields.optionalInt("id");
    credit.machineId = fields.requiredText("machineId");
    credit.amount = fields.requiredMoney();
    credit.status = fields.requiredText("status");
    credit.createdAt = fields.requiredDateTime("createdAt");
    credit.isSynced = fields.optionalBool("isSynced").value_or(false);
    // A voided credit takes its reason from "voidReason" and every other status from "failReason",
    // so the key that does not match the status is ignored.
    credit.reason = credit.status == anulado ? fields.optionalText("voidReason")
                                             : fields.optionalText("failReason");
    return credit;
}
