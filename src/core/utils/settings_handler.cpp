/*
 * Reads and writes the agency's settings through SettingsStore under fixed keys. Text setters go
 * through store, which reads the old value, writes or removes the key through write, refreshes the
 * PrefsGuard backup, and adds a trail entry only when the value changed. The machine list is
 * stored as a single JSON array text. setMachines diffs the old and new lists by machine id for
 * the trail, then notifies MachineUpdates. setPrizeSound writes directly and refreshes the backup,
 * with no trail entry.
 */
#include "core/utils/settings_handler.h"

#include "core/models/json_fields.h"
#include "core/platform/settings_store.h"
#include "core/services/audit_trail.h"
#include "core/services/machine_updates.h"
#include "core/utils/prefs_guard.h"

#include <QHash>

namespace {

// These are the names stored in the settings file; renaming one leaves values saved under the old
// name unread.
const QString machinesKey = QStringLiteral("machines");
const QString consorcioIdKey = QStringLiteral("consorcioId");
const QString agenciaIdKey = QStringLiteral("agenciaId");
const QString preferredLocalIpKey = QStringLiteral("preferredLocalIp");
const QString creditConfigTypeKey = QStringLiteral("creditConfigType");
const QString logoPathKey = QStringLiteral("logoPath");
const QString branchNameKey = QStringLiteral("branchName");
const QString bankNameKey = QStringLiteral("bankName");
const QString supModeActiveMachineIpKey = QStringLiteral("supModeActiveMachineIp");
const QString prizeSoundKey = QStringLiteral("prizeSound");
const QString windowSizeKey = QStringLiteral("windowSize");

// What the trail calls each setting.
QString settingName(const QString& key) {
    // Keys missing from this table fall back to the raw key, so a window size change is recorded
    // as "Configuración: windowSize".
    static const QHash<QString, QString> names{
        {consorcioIdKey, QStringLiteral("consorcio")},
        {agenciaIdKey, QStringLiteral("agencia")},
        {preferredLocalIpKey, QStringLiteral("IP preferida")},
        {creditConfigTypeKey, QStringLiteral("tabla de créditos")},
        {logoPathKey, QStringLiteral("logo")},
        {branchNameKey, QStringLiteral("sucursal")},
        {bankNameKey, QStringLiteral("nombre de la banca")},
        {supModeActiveMachineIpKey, QStringLiteral("máquina en modo configuración")}};
    return names.value(key, key);
}

// The quotes tell an empty text ("") apart from an absent value.
QString shown(const std::optional<QString>& value) {
    return value ? QLatin1Char('"') + *value + QLatin1Char('"') : QStringLiteral("(sin valor)");
}

// None removes the key instead of storing an empty text; the backup is refreshed after every
// write, the machine list included.
void write(const QString& key, const std::optional<QString>& value) {
    if (value)
        SettingsStore::setString(key, *value);
    else
        SettingsStore::remove(key);
    PrefsGuard::backup();
}

// The backup follows every change made here; a failed write throws first,
// so a failed change never reaches the backup nor the trail.
void store(const QString& key, const std::optional<QString>& value) {
    // Read before the write so the trail can show the old value.
    const std::optional<QString> before = SettingsStore::getString(key);
    write(key, value);
    // Setting the same value again still writes and refreshes the backup but records nothing;
    // going from absent to "" counts as a change.
    if (before != value)
        AuditTrail::record(QStringLiteral("Configuración: ") + settingName(key), shown(before),
                           shown(value));
}

// A machine without an address shows as "(sin IP)".
QString machineText(const Machine& machine) {
    return machine.title() + QStringLiteral(" (") +
           machine.ipAddr.value_or(QStringLiteral("sin IP")) + QLatin1Char(')');
}

// Linear search; with duplicate ids the first match wins. The pointer stays valid only while the
// vector is alive and unchanged.
const Machine* numbered(const std::vector<Machine>& machines, qint64 id) {
    for (const Machine& machine : machines)
        if (machine.id == id)
            return &machine;
    return nullptr;
}

// "añadida Máquina 4 - Caja (127.0.0.4); eliminada …; cambiada … -> …"
QString machineChanges(const std::vector<Machine>& before, const std::vector<Machine>& after) {
    QStringList changes;
    // Additions and changes follow the new list's order; removals follow, in the old list's order.
    // A machine counts as changed when Machine's == finds a difference.
    for (const Machine& machine : after) {
        const Machine* old = numbered(before, machine.id);
        if (!old)
            changes << QStringLiteral("añadida ") + machineText(machine);
        else if (!(*old == machine))
            changes << QStringLiteral("cambiada ") + machineText(*old) + QStringLiteral(" -> ") +
                           machineText(machine);
    }
    for (const Machine& machine : before)
        if (!numbered(after, machine.id))
            changes << QStringLiteral("eliminada ") + machineText(machine);
    return changes.join(QStringLiteral("; "));
}

std::optional<QString> nonEmpty(const std::optional<QString>& value) {
    // Only "" becomes none; whitespace-only text is stored as given.
    return value && !value->isEmpty() ? value : std::nullopt;
}

} // namespace

std::vector<Machine> SettingsHandler::getMachines() {
    const auto text = SettingsStore::getString(machinesKey);
    if (!text)
        return {};
    // Exceptions are turned off in the parse, so malformed text yields a non-array value and
    // reaches the same RecordFormatError as a valid non-array.
    const Json list = Json::parse(toStd(*text), nullptr, false);
    if (!list.is_array())
        throw RecordFormatError(
            QStringLiteral("La lista de máquinas guardada no es un arreglo JSON"));
    std::vector<Machine> machines;
    machines.reserve(list.size());
    for (const Json& element : list)
        machines.push_back(Machine::fromJson(element));
    return machines;
}

void SettingsHandler::setMachines(const std::vector<Machine>& machines) {
    Json list = Json::array();
    for (const Machine& machine : machines)
        list.push_back(machine.toJson());
    // Read before the write so the diff compares against what was stored.
    std::vector<Machine> before;
    try {
        before = getMachines();
    } catch (const std::exception&) {
        // An unreadable list is replaced whole: every machine reads as added.
    }
    // A failed write throws here, before the trail entry and the notification.
    write(machinesKey, jsonText(list));
    // Example: two machines stored, one added gives old "2 máquinas" and new "3 máquinas: añadida
    // …". Reordering the same machines records nothing.
    if (const QString changes = machineChanges(before, machines); !changes.isEmpty())
        AuditTrail::record(QStringLiteral("Máquinas configuradas"),
                           QStringLiteral("%1 máquinas").arg(before.size()),
                           QStringLiteral("%1 máquinas: ").arg(machines.size()) + changes);
    // Sent after every successful write, even when the diff is empty.
    MachineUpdates::notifyMachinesChanged();
}

std::optional<QString> SettingsHandler::getConsorcioId() {
    return SettingsStore::getString(consorcioIdKey);
}

std::optional<QString> SettingsHandler::getAgenciaId() {
    return SettingsStore::getString(agenciaIdKey);
}

std::optional<QString> SettingsHandler::getPreferredLocalIp() {
    return SettingsStore::getString(preferredLocalIpKey);
}

std::optional<QString> SettingsHandler::getCreditConfigType() {
    return SettingsStore::getString(creditConfigTypeKey);
}

std::optional<QString> SettingsHandler::getLogoPath() {
    return SettingsStore::getString(logoPathKey);
}

std::optional<QString> SettingsHandler::getBranchName() {
    return SettingsStore::getString(branchNameKey);
}

std::optional<QString> SettingsHandler::getBankName() {
    return SettingsStore::getString(bankNameKey);
}

std::optional<QString> SettingsHandler::getSupModeActiveMachineIp() {
    return SettingsStore::getString(supModeActiveMachineIpKey);
}

void SettingsHandler::setConsorcioId(const QString& value) {
    store(consorcioIdKey, value);
}

void SettingsHandler::setAgenciaId(const QString& value) {
    store(agenciaIdKey, value);
}

void SettingsHandler::setCreditConfigType(const QString& value) {
    store(creditConfigTypeKey, value);
}

void SettingsHandler::setBranchName(const QString& value) {
    store(branchNameKey, value);
}

void SettingsHandler::setBankName(const QString& value) {
    store(bankNameKey, value);
}

void SettingsHandler::setLogoPath(const std::optional<QString>& value) {
    store(logoPathKey, value);
}

void SettingsHandler::setPreferredLocalIp(const std::optional<QString>& value) {
    // An empty text removes the key, so readers get none, never "".
    store(preferredLocalIpKey, nonEmpty(value));
}

void SettingsHandler::setSupModeActiveMachineIp(const std::optional<QString>& value) {
    store(supModeActiveMachineIpKey, nonEmpty(value));
}

bool SettingsHandler::getPrizeSound() {
    // Missing or unreadable means off.
    return SettingsStore::getBool(prizeSoundKey).value_or(false);
}

void SettingsHandler::setPrizeSound(bool on) {
    // Writes directly, without a trail entry.
    SettingsStore::setBool(prizeSoundKey, on);
    PrefsGuard::backup();
}

std::optional<QSize> SettingsHandler::getWindowSize() {
    // "1280x800", as a technician would write it.
    const QStringList parts =
        SettingsStore::getString(windowSizeKey).value_or(QString()).split(QLatin1Char('x'));
    if (parts.size() != 2)
        return std::nullopt;
    bool wide = false;
    bool high = false;
    const QSize size(parts[0].toInt(&wide), parts[1].toInt(&high));
    // "1280x" fails the number check and "0x800" fails the size check; an uppercase "X" does not
    // split, so "1280X800" gives none.
    if (!wide || !high || size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return size;
}

void SettingsHandler::setWindowSize(const std::optional<QSize>& size) {
    // None removes the key; a size is stored as "1280x800".
    store(windowSizeKey,
          size ? std::optional(QStringLiteral("%1x%2").arg(size->width()).arg(size->height()))
               : std::nullopt);
}
