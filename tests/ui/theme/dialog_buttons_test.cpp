/*
 * Checks that DialogButtons::addRow turns buttons given in a scrambled role order into one fixed
 * left-to-right row inside the dialog's own layout. It also checks that showing the dialog leaves
 * no button default, and that the yes and reject roles reach the box's accepted and rejected
 * signals.
 */
#include "ui/theme/dialog_buttons.h"

#include <QDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Whatever the desktop, a row reads actions, then dismissive, then
// affirmative buttons, right-aligned after the actions; showing the dialog
// makes no button its default, so Enter stays with the focused control.
TEST(DialogButtons, RowKeepsTheDrawnOrderOnEveryDesktopAndLeavesEnterAlone) {
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->setSpacing(14);
    // Switching off autoDefault means any default button seen after show() must come from the row,
    // not from QPushButton's usual behaviour inside a QDialog.
    const auto button = [&](const char* text) {
        auto* made = new QPushButton(QString::fromUtf8(text), &dialog);
        made->setAutoDefault(false);
        return made;
    };
    QPushButton* yes = button("Guardar");
    QPushButton* destroy = button("BORRAR TODO");
    QPushButton* cancel = button("Cancelar");
    QPushButton* action = button("Exportar CSV");
    // Roles go in out of visual order, so the position checks below prove the row sorts by role
    // rather than keeping the given order.
    QDialogButtonBox* box = DialogButtons::addRow(layout, &dialog,
                                                  {{yes, QDialogButtonBox::YesRole},
                                                   {destroy, QDialogButtonBox::DestructiveRole},
                                                   {cancel, QDialogButtonBox::RejectRole},
                                                   {action, QDialogButtonBox::ActionRole}});
    dialog.resize(700, 200);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    EXPECT_EQ(box->layout()->spacing(), 14) << "the dialog's own spacing";
    const QList<QPushButton*> leftToRight{action, cancel, destroy, yes};
    for (int i = 1; i < leftToRight.size(); ++i)
        EXPECT_LT(leftToRight[i - 1]->x(), leftToRight[i]->x())
            << leftToRight[i]->text().toStdString();
    // Even with the spacing of 14 added, the action's right edge stays left of "Cancelar", so
    // something wider than plain spacing, a stretch, separates them.
    EXPECT_LT(action->geometry().right() + 14, cancel->x()) << "a stretch between them";
    for (QPushButton* each : leftToRight)
        EXPECT_FALSE(each->isDefault()) << each->text().toStdString();

    QSignalSpy accepted(box, &QDialogButtonBox::accepted);
    QSignalSpy rejected(box, &QDialogButtonBox::rejected);
    // Each role must emit exactly one signal: YesRole emits accepted and RejectRole emits
    // rejected.
    QTest::keyClick(yes, Qt::Key_Space);
    QTest::keyClick(cancel, Qt::Key_Space);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(rejected.count(), 1);
}
