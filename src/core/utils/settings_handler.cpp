#include "core/utils/settings_handler.h"

#include "core/models/json_fields.h"
#include "core/platform/settings_store.h"
#include "core/services/machine_updates.h"
#include "core/utils/prefs_guard.h"

namespace {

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

// The backup follows every change made here; a failed write throws first,
// so a failed change never reaches the backup.
void store(const QString& key, const std::optional<QString>& value) {
    if (value)
        SettingsStore::setString(key, *value);
    else
        SettingsStore::remove(key);
    PrefsGuard::backup();
}

std::optional<QString> nonEmpty(const std::optional<QString>& value) {
    return value && !value->isEmpty() ? value : std::nullopt;
}

} // namespace

std::vector<Machine> SettingsHandler::getMachines() {
    const auto text = SettingsStore::getString(machinesKey);
    if (!text)
        return {};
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
    store(machinesKey, jsonText(list));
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
    store(preferredLocalIpKey, nonEmpty(value));
}

void SettingsHandler::setSupModeActiveMachineIp(const std::optional<QString>& value) {
    store(supModeActiveMachineIpKey, nonEmpty(value));
}

bool SettingsHandler::getPrizeSound() {
    return SettingsStore::getBool(prizeSoundKey).value_or(false);
}

void SettingsHandler::setPrizeSound(bool on) {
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
    if (!wide || !high || size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return size;
}

void SettingsHandler::setWindowSize(const std::optional<QSize>& size) {
    store(windowSizeKey,
          size ? std::optional(QStringLiteral("%1x%2").arg(size->width()).arg(size->height()))
               : std::nullopt);
}
