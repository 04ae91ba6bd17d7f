#include "support/screen_probe.h"

#include "support/async_test.h"

#include <QAbstractItemView>
#include <QPushButton>
#include <gtest/gtest.h>

QPushButton* namedButton(QWidget* root, const char* name) {
    auto* found = root->findChild<QPushButton*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

bool rowsShown(QWidget* root, const char* view, int rows) {
    return waitUntil([&] {
        auto* list = root->findChild<QAbstractItemView*>(QString::fromLatin1(view));
        return list && list->isVisibleTo(root) && list->model()->rowCount() == rows;
    });
}
