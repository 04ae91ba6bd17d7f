/*
 * Test helpers that find widgets by object name under a root. Every one except namedButton runs
 * the event loop through waitUntil until the expected state appears or the wait gives up.
 */
#include "support/screen_probe.h"

#include "support/async_test.h"
#include "ui/screens/services_status_screen.h"
#include "ui/theme/message_bar.h"

#include <QAbstractItemView>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

QPushButton* namedButton(QWidget* root, const char* name) {
    auto* found = root->findChild<QPushButton*>(QString::fromLatin1(name));
    // A non-fatal failure: the test goes on and the caller gets null.
    EXPECT_NE(found, nullptr) << name;
    return found;
}

bool rowsShown(QWidget* root, const char* view, int rows) {
    return waitUntil([&] {
        auto* list = root->findChild<QAbstractItemView*>(QString::fromLatin1(view));
        // The view must be visible relative to root, not necessarily on screen. A missing view or
        // a different row count keeps the wait going.
        return list && list->isVisibleTo(root) && list->model()->rowCount() == rows;
    });
}

bool failedCreditsShown(QWidget* servicesScreen, int rows) {
    auto* services = qobject_cast<ServicesStatusScreen*>(servicesScreen);
    // A widget that is not a services screen, or one still loading when the wait ends, gives false
    // before any click.
    if (!services || !waitUntil([&] { return !services->isLoading(); }))
        return false;
    QTest::mouseClick(namedButton(services, "creditFailedButton"), Qt::LeftButton);
    // The click comes only after loading has ended.
    return rowsShown(services, "creditListView", rows);
}

bool messageShown(QWidget* root, const QString& text, const QColor& colour) {
    return waitUntil([&] {
        const auto bars = root->findChildren<MessageBar*>();
        return std::any_of(bars.begin(), bars.end(), [&](const MessageBar* bar) {
            // A visible bar must match both the text and the colour exactly.
            return bar->isVisible() && bar->text() == text && bar->colour() == colour;
        });
    });
}
