/*
 * Stacks full pages over a host by storing a QStackedLayout on the host widget as a dynamic
 * property. push walks up from the calling widget to the nearest widget that carries one and adds
 * the page there; when none is found, the page opens as a top-level window instead. pop reads the
 * property from the page's direct parent widget. When it finds a stack holding the page, it
 * removes the page from that stack; otherwise it closes the page as a window. markHost must run
 * before any push from inside that host, or the push falls through to the window path.
 */
#include "ui/theme/page_navigator.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVariant>
#include <QWidget>

namespace {

// markHost stores the stack under this dynamic property name, and stackOf reads it back.
const char* const stackProperty = "pageNavigatorStack";

QStackedLayout* stackOf(QWidget* widget) {
    // The stack is stored as a QObject*. qobject_cast gives null when the property is absent or
    // holds something other than a QStackedLayout.
    const auto stored = widget->property(stackProperty).value<QObject*>();
    return qobject_cast<QStackedLayout*>(stored);
}

// Starts at widget itself and climbs through its parents, so the nearest marked host wins over any
// outer one.
QStackedLayout* stackAround(QWidget* widget) {
    for (QWidget* candidate = widget; candidate; candidate = candidate->parentWidget()) {
        if (QStackedLayout* stack = stackOf(candidate))
            return stack;
    }
    return nullptr;
}

} // namespace

void PageNavigator::markHost(QWidget* host, QStackedLayout* stack) {
    host->setProperty(stackProperty, QVariant::fromValue<QObject*>(stack));
}

void PageNavigator::push(QWidget* from, QWidget* page) {
    // A null from skips the lookup and takes the window path.
    if (QStackedLayout* stack = from ? stackAround(from) : nullptr) {
        stack->addWidget(page);
        // The new page becomes current, and the pages below stay in the stack as they were.
        stack->setCurrentWidget(page);
        page->setFocus();
        return;
    }
    // With no host, the page is detached into a top-level window that frees itself when closed.
    page->setParent(nullptr);
    page->setAttribute(Qt::WA_DeleteOnClose);
    if (from)
        page->resize(from->window()->size());
    page->show();
}

void PageNavigator::pop(QWidget* page) {
    QStackedLayout* stack = page->parentWidget() ? stackOf(page->parentWidget()) : nullptr;
    if (stack && stack->indexOf(page) >= 0) {
        // This is the index of the page directly under this one. It is -1 when the page is the
        // bottom of the stack, and then no index is set before removal.
        const int below = stack->indexOf(page) - 1;
        if (stack->currentWidget() == page && below >= 0)
            stack->setCurrentIndex(below);
        stack->removeWidget(page);
        page->hide();
        // Later: the page may be running the click that closes it.
        page->deleteLater();
        return;
    }
    // On the window path, close frees the page when it carries WA_DeleteOnClose, as push sets.
    // Otherwise the page is freed later here.
    page->close();
    if (!page->testAttribute(Qt::WA_DeleteOnClose))
        page->deleteLater();
}

QPushButton* PageNavigator::backButton(QWidget* page, QWidget* bar, const char* objectName) {
    auto* back = new QPushButton(bar);
    back->setObjectName(QLatin1String(objectName));
    back->setIcon(Icons::arrowBack(Theme::onPrimary()));
    back->setIconSize(QSize(24, 24));
    back->setToolTip(QStringLiteral("Volver"));
    back->setAccessibleName(QStringLiteral("Volver"));
    back->setFixedSize(40, 40);
    back->setFlat(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setFocusPolicy(Qt::StrongFocus);
    // The page is the connection's context object, so the connection is dropped once the page is
    // destroyed.
    QObject::connect(back, &QPushButton::clicked, page, [page] { pop(page); });
    return back;
}
