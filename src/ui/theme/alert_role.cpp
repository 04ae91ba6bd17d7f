/*
 * Gives marked widgets the alert role by installing an accessibility factory once; the factory
 * serves any widget that carries the property.
 */
#include "ui/theme/alert_role.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

const char* const alertProperty = "accessibleAlert";

QAccessibleInterface* alertAccessible(const QString&, QObject* object) {
    if (object && object->isWidgetType() && object->property(alertProperty).toBool())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    return nullptr;
}

} // namespace

void AlertRole::mark(QWidget* widget) {
    // The static initialiser runs only on the first mark(), so the factory is installed once per
    // process.
    static const bool installed = [] {
        QAccessible::installFactory(alertAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(alertProperty, true);
}

void AlertRole::announce(QWidget* widget) {
    QAccessibleEvent alert(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}
