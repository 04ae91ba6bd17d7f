/*
 * Implements the accessibility checks used by UI tests, on top of Qt's accessibility interfaces.
 * namelessControls walks every descendant visible relative to the root, records interactive
 * controls and item views whose accessible name is blank, and then looks inside each item view's
 * table interface for rows and icon cells that a screen reader cannot read. unreachedByTab gathers
 * the controls that should take Tab focus, activates the window, focuses the first of them and
 * presses Tab repeatedly, then reports each one that never got focus. Each entry is written by
 * describe as class#objectName.
 */
#include "support/accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <set>

namespace {

// Only these roles need a name; labels, frames and other passive roles are skipped unless they are
// item views.
bool isInteractive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
    case QAccessible::ListItem:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
        return true;
    default:
        return false;
    }
}

// A widget with no object name is written with nothing after the '#'.
QString describe(QWidget* widget) {
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char('#') +
           widget->objectName();
}

// Delegates paint rows from roles a screen reader never sees; what it reads
// is the cell's accessible text (AccessibleTextRole, else DisplayRole).
void findUnreadableItems(QAbstractItemView* view, QStringList& nameless) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view);
    QAccessibleTableInterface* table = face ? face->tableInterface() : nullptr;
    // Views without a table interface or a model are not checked row by row.
    if (!table || !view->model())
        return;
    for (int row = 0; row < table->rowCount(); ++row) {
        bool readable = false;
        for (int column = 0; column < table->columnCount(); ++column) {
            QAccessibleInterface* cell = table->cellAt(row, column);
            if (!cell)
                continue;
            // One cell with a non-blank name is enough to make the row readable.
            if (!cell->text(QAccessible::Name).trimmed().isEmpty()) {
                readable = true;
                continue;
            }
            // The index is taken under the view's root index so it matches the cell the table
            // interface reported.
            const QModelIndex index = view->model()->index(row, column, view->rootIndex());
            // A nameless cell that paints an icon is reported with its row and column, even when
            // the row as a whole is readable.
            if (index.data(Qt::DecorationRole).isValid())
                nameless << describe(view) + QStringLiteral("[%1,%2]").arg(row).arg(column);
        }
        if (!readable)
            nameless << describe(view) + QStringLiteral("[%1]").arg(row);
    }
}

} // namespace

QString accessibleNameOf(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

QStringList namelessControls(QWidget* root) {
    QStringList nameless;
    // The root is checked whatever its role.
    if (accessibleNameOf(root).trimmed().isEmpty())
        nameless << describe(root);
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root))
            continue;
        auto* view = qobject_cast<QAbstractItemView*>(widget);
        if (view && qobject_cast<QHeaderView*>(view))
            continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        // Item views must have a name even though their role is not in the interactive list.
        if (face && (view || isInteractive(face->role())) &&
            face->text(QAccessible::Name).trimmed().isEmpty())
            nameless << describe(widget);
        if (view)
            findUnreadableItems(view, nameless);
    }
    return nameless;
}

namespace {

bool takesTab(QWidget* widget, QWidget* root) {
    const bool control =
        qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
        qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
        (qobject_cast<QAbstractItemView*>(widget) && !qobject_cast<QHeaderView*>(widget));
    // A widget with a focus proxy hands its focus to the proxy, so only the proxy is expected to
    // be reached.
    return control && widget->isVisibleTo(root) && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

} // namespace

QStringList unreachedByTab(QWidget* root) {
    std::vector<QWidget*> wanted;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (takesTab(widget, root))
            wanted.push_back(widget);
    }
    if (wanted.empty())
        return {};
    // Without an active window, setFocus would not take effect and focusWidget would stay null.
    QApplication::setActiveWindow(root->window());
    wanted.front()->setFocus(Qt::TabFocusReason);
    std::set<QWidget*> reached;
    // Up to twice the number of controls plus ten presses is enough to go round the cycle and also
    // ends the loop when a view keeps Tab for itself.
    for (std::size_t press = 0; press < 2 * wanted.size() + 10; ++press) {
        QWidget* focus = QApplication::focusWidget();
        // Focus leaving the application ends the walk early.
        if (!focus)
            break;
        reached.insert(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QStringList unreached;
    for (QWidget* widget : wanted) {
        if (!reached.contains(widget))
            unreached << describe(widget);
    }
    return unreached;
}
