/*
 * Shows one line per service from a name-to-flag map, each with a green check or red error icon,
 * the name, and an "Activo" or "Inactivo" label. Each call to showStates deletes every previous
 * line and builds all of them again, returning whether any service is down.
 */
#include "ui/screens/services/service_states_panel.h"

#include "ui/screens/services/services_card.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QVBoxLayout>

ServiceStatesPanel::ServiceStatesPanel(QWidget* parent)
    : QFrame(parent) {
    QVBoxLayout* column =
        ServicesCard::titled(this, "serviceStatesPanel", QStringLiteral("Estado de Servicios"));
    m_rows = new QVBoxLayout();
    m_rows->setSpacing(6);
    column->addLayout(m_rows);
}

// Removes all current lines first. takeAt returns null once the layout is empty, which ends the
// loop; both the line widget and its layout item are deleted.
bool ServiceStatesPanel::showStates(const QVariantMap& states) {
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    bool anyDown = false;
    // QVariantMap iterates in key order, so lines come out sorted by service name. An empty map
    // leaves no lines and returns false.
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        const bool up = it.value().toBool();
        anyDown = anyDown || !up;
        m_rows->addWidget(_stateLine(it.key(), up));
    }
    return anyDown;
}

QWidget* ServiceStatesPanel::_stateLine(const QString& name, bool up) {
    // Created without a parent; adding it to m_rows reparents it into this panel. The object name
    // carries the service name, so each line can be found by it.
    auto* line = new QWidget();
    line->setObjectName(QStringLiteral("serviceState_") + name);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(line);
    icon->setPixmap((up ? Icons::checkCircle(Theme::success()) : Icons::errorCircle(Theme::error()))
                        .pixmap(22, 22));
    row->addWidget(icon);
    auto* nameLabel = new QLabel(name, line);
    nameLabel->setFont(Theme::bodyFont(15));
    row->addWidget(nameLabel, 1);
    auto* state = new QLabel(up ? QStringLiteral("Activo") : QStringLiteral("Inactivo"), line);
    state->setObjectName(QStringLiteral("serviceStateText"));
    state->setFont(Theme::bodyFont(15, QFont::Bold));
    Theme::setTextColour(state, up ? Theme::success() : Theme::error());
    row->addWidget(state);
    return line;
}
