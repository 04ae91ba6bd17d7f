/*
 * Shows the system's initialization state, its timestamp, the local IP the app actually uses, and
 * a chooser for the preferred IPv4 interface used for syncing with the cards. showInfo stores the
 * system state and loadLocalIp reads interfaces and settings; both end in _redraw, which rebuilds
 * every label and the chooser from the stored members. Choosing an entry saves the preference,
 * reloads the local IP data and asks for a sync, reporting the outcome through messageRequested.
 */
#include "ui/screens/services/system_info_panel.h"

#include "core/platform/async.h"
#include "core/platform/log_record.h"
#include "core/platform/text_format.h"
#include "core/services/local_ip_sync_service.h"
#include "core/utils/local_ip_resolver.h"
#include "core/utils/settings_handler.h"
#include "ui/screens/services/services_card.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/scroll_safe_combo_box.h"
#include "ui/theme/theme.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString automaticEntry = QStringLiteral("Automático (primera IPv4 del sistema)");

} // namespace

SystemInfoPanel::SystemInfoPanel(QWidget* parent)
    : QFrame(parent) {
    QVBoxLayout* column =
        ServicesCard::titled(this, "systemInfoPanel", QStringLiteral("Información del Sistema"));
    m_initialized = ServicesCard::bodyLabel("systemInitialized", this);
    column->addWidget(m_initialized);
    m_timestamp = ServicesCard::bodyLabel("systemTimestamp", this);
    column->addWidget(m_timestamp);
    m_effectiveIpLabel = ServicesCard::bodyLabel("systemEffectiveIp", this);
    column->addWidget(m_effectiveIpLabel);
    m_missingNote = ServicesCard::bodyLabel("preferredIpMissingNote", this, 14);
    Theme::setTextColour(m_missingNote, Theme::warning().darker(115));
    column->addWidget(m_missingNote);

    column->addSpacing(6);
    auto* heading =
        new QLabel(QStringLiteral("Interfaz / IP para sincronización con tarjetas"), this);
    heading->setFont(Theme::bodyFont(15, QFont::Bold));
    column->addWidget(heading);
    m_noInterfaces = ServicesCard::bodyLabel("noInterfacesText", this, 14);
    m_noInterfaces->setText(QStringLiteral("No se detectaron IPv4 (o error de red)."));
    Theme::setTextColour(m_noInterfaces, Theme::mutedText());
    column->addWidget(m_noInterfaces);
    m_interfaceBox = new ScrollSafeComboBox(this);
    m_interfaceBox->setObjectName(QStringLiteral("interfaceBox"));
    m_interfaceBox->setAccessibleName(heading->text());
    m_interfaceBox->setFont(Theme::bodyFont(15));
    m_interfaceBox->setMinimumHeight(36);
    m_interfaceBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    heading->setBuddy(m_interfaceBox);
    // activated fires only on a user's choice, not on programmatic changes. The automatic entry
    // carries an invalid QVariant, which becomes an empty optional, meaning no preferred IP.
    connect(m_interfaceBox, &QComboBox::activated, this, [this](int index) {
        const QVariant value = m_interfaceBox->itemData(index);
        std::optional<QString> address;
        if (value.isValid())
            address = value.toString();
        Async::fireAndForget(_onPreferredIpChanged(address));
    });
    column->addWidget(m_interfaceBox);
}

void SystemInfoPanel::showInfo(const SystemInfo& info) {
    m_info = info;
    _redraw();
}

void SystemInfoPanel::loadLocalIp() {
    try {
        std::vector<LocalNetworkAddress> interfaces = LocalIpResolver::enumerateIpv4();
        std::optional<QString> preferred = SettingsHandler::getPreferredLocalIp();
        // A saved but empty preference is treated the same as none.
        if (preferred && preferred->isEmpty())
            preferred.reset();
        const std::optional<QString> effective = LocalIpResolver::resolveEffectiveLocalIp();
        bool present = false;
        for (const LocalNetworkAddress& entry : interfaces)
            present = present || (preferred && entry.address == *preferred);
        // The preferred IP counts as missing only if one is set, some interfaces were found, and
        // none of them has that address; with no interfaces at all, the no-interfaces line shows
        // instead of the note.
        m_missing = preferred && !interfaces.empty() && !present;
        m_interfaces = std::move(interfaces);
        m_preferredIp = preferred;
        m_effectiveIp = effective ? *effective : QStringLiteral("No disponible");
    } catch (...) {
        m_interfaces.clear();
        m_missing = false;
        m_effectiveIp = QStringLiteral("No disponible — use \"Reparar Configuración\"");
    }
    _redraw();
}

// A failed save reports the error for the standard duration and reloads, which puts the chooser
// back to the stored preference; no sync is started.
QCoro::Task<void> SystemInfoPanel::_onPreferredIpChanged(std::optional<QString> address) {
    QPointer<SystemInfoPanel> self(this);
    try {
        SettingsHandler::setPreferredLocalIp(address);
    } catch (...) {
        emit messageRequested(QStringLiteral("Error al guardar la IP preferida: ") +
                                  ErrorInfo::screenTextOf(std::current_exception()),
                              Theme::error(), MessageBar::standardDurationMs);
        loadLocalIp();
        co_return;
    }
    loadLocalIp();
    // The sync is awaited, so the panel may be destroyed by the time it ends; self guards the
    // final message.
    co_await LocalIpSyncService::syncNow();
    if (!self)
        co_return;
    emit messageRequested(QStringLiteral("IP local actualizada; sincronizando con las máquinas…"),
                          Theme::success(), 2000);
}

void SystemInfoPanel::_redraw() {
    m_initialized->setText(QStringLiteral("Inicializado: ") +
                           (m_info.initialized ? QStringLiteral("Sí") : QStringLiteral("No")));
    // An empty formatted timestamp is shown as N/A.
    const QString timestamp = TextFormat::isoLocal(m_info.timestamp);
    m_timestamp->setText(QStringLiteral("Timestamp: ") +
                         (timestamp.isEmpty() ? QStringLiteral("N/A") : timestamp));
    m_effectiveIpLabel->setText(QStringLiteral("IP usada por la app: ") + m_effectiveIp);
    m_missingNote->setVisible(m_missing);
    if (m_missing)
        m_missingNote->setText(QStringLiteral("La IP preferida guardada (") +
                               m_preferredIp.value_or(QString()) +
                               QStringLiteral(") no está disponible ahora; se usa modo "
                                              "automático."));
    _redrawInterfaces();
}

void SystemInfoPanel::_redrawInterfaces() {
    m_noInterfaces->setVisible(m_interfaces.empty());
    m_interfaceBox->setVisible(!m_interfaces.empty());
    // The blocker keeps the box's change signals quiet while its items are rebuilt and the
    // selection is restored.
    const QSignalBlocker blocker(m_interfaceBox);
    m_interfaceBox->clear();
    if (m_interfaces.empty())
        return;
    // Index 0 is always the automatic entry. Each interface follows it with its address as item
    // data.
    m_interfaceBox->addItem(automaticEntry, QVariant());
    int selected = 0;
    for (const LocalNetworkAddress& entry : m_interfaces) {
        m_interfaceBox->addItem(entry.interfaceName + QStringLiteral(" — ") + entry.address,
                                entry.address);
        // Selects the entry whose address matches the preference; for example, a match on the
        // second interface selects index 2. With no preference, or one that is missing, the
        // automatic entry stays selected.
        if (m_preferredIp && entry.address == *m_preferredIp)
            selected = m_interfaceBox->count() - 1;
    }
    m_interfaceBox->setCurrentIndex(selected);
}
