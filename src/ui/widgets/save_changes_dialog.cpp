/*
 * Builds the save-changes confirmation on a scrim card: a title, the question, and a button row
 * where Cancelar rejects and GUARDAR accepts.
 */
#include "ui/widgets/save_changes_dialog.h"

#include "ui/theme/dialog_buttons.h"
#include "ui/theme/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SaveChangesDialog::SaveChangesDialog(QWidget* parent)
    : ScrimDialog(parent, true) {
    setObjectName(QStringLiteral("saveChangesDialog"));
    setWindowTitle(QStringLiteral("Guardar Cambios"));
    setAccessibleName(QStringLiteral("Guardar Cambios"));
    QVBoxLayout* layout = cardLayout();

    auto* title = new QLabel(QStringLiteral("Guardar Cambios"), card());
    title->setFont(Theme::bodyFont(24, QFont::Bold));
    layout->addWidget(title);
    layout->addSpacing(16);

    auto* text = new QLabel(QStringLiteral("¿Desea guardar los cambios realizados?"), card());
    text->setObjectName(QStringLiteral("saveChangesText"));
    text->setFont(Theme::bodyFont(18));
    layout->addWidget(text);
    layout->addSpacing(20);

    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), card());
    cancel->setObjectName(QStringLiteral("saveChangesCancel"));
    // Auto-default is off on both buttons, so focusing either one does not make it the default
    // button that Enter presses.
    cancel->setAutoDefault(false);
    Theme::styleTextButton(cancel, 16);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* save = new QPushButton(QStringLiteral("GUARDAR"), card());
    save->setObjectName(QStringLiteral("saveChangesSave"));
    save->setAutoDefault(false);
    Theme::styleTextButton(save, 16);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);

    // Both buttons go to DialogButtons with their roles, Cancelar as reject and GUARDAR as yes,
    // which lays them out in one row on the card.
    DialogButtons::addRow(
        layout, card(),
        {{cancel, QDialogButtonBox::RejectRole}, {save, QDialogButtonBox::YesRole}});
}
