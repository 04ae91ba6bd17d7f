/*
 * Shows a modal list of the given machines and returns the one the user picks. A click, or an
 * activation that re-emits the click, stores the row's machine in m_chosen and accepts the dialog.
 * choose builds the dialog, opens it without blocking, and awaits its end. It yields the stored
 * machine only if the dialog still exists and ended as Accepted.
 */
#include "ui/widgets/cards_update_dialog.h"

#include "ui/theme/dialog_buttons.h"
#include "ui/theme/dialog_waiter.h"
#include "ui/theme/theme.h"
#include "ui/widgets/machine_list_model.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

CardsUpdateDialog::CardsUpdateDialog(std::vector<Machine> machines, QWidget* parent)
    : QDialog(parent)
    , m_model(new MachineListModel(std::move(machines), this))
    , m_list(new QListView(this)) {
    setObjectName(QStringLiteral("cardsUpdateDialog"));
    setWindowTitle(QStringLiteral("Actualizar tarjetas"));
    setAccessibleName(QStringLiteral("Actualizar tarjetas"));
    setModal(true);
    Theme::fillBackground(this, Theme::surface());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Actualizar tarjetas"), this);
    title->setFont(Theme::bodyFont(24, QFont::Bold));
    layout->addWidget(title);

    m_list->setObjectName(QStringLiteral("cardsUpdateMachineList"));
    m_list->setAccessibleName(QStringLiteral("Máquinas"));
    m_list->setModel(m_model);
    m_list->setFont(Theme::bodyFont(18));
    m_list->setSpacing(4);
    m_list->setMinimumWidth(360);
    m_list->setMaximumHeight(400);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Theme::styleScrollBar(m_list->verticalScrollBar(), 12);
    Theme::styleOutlinedList(m_list, true);
    // Store the machine before accept(), so m_chosen is already set when the finish that choose
    // awaits arrives.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        m_chosen = m_model->machine(index.row());
        accept();
    });
    // Activation, such as Enter on a row, re-emits clicked and so takes the same path as a tap.
    connect(m_list, &QListView::activated, m_list, &QListView::clicked);
    layout->addWidget(m_list);

    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("cardsUpdateCancel"));
    // Without auto-default, Enter pressed in the list cannot press "Cancelar" as the dialog's
    // default button.
    cancel->setAutoDefault(false);
    Theme::styleTextButton(cancel, 18, Theme::captionText());
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    DialogButtons::addRow(layout, this, {{cancel, QDialogButtonBox::RejectRole}});
}

QCoro::Task<std::optional<Machine>> CardsUpdateDialog::choose(QWidget* parent,
                                                              std::vector<Machine> machines) {
    // The QPointer turns null if the dialog is destroyed during the wait, for example with its
    // parent.
    QPointer<CardsUpdateDialog> dialog = new CardsUpdateDialog(std::move(machines), parent);
    dialog->open();
    const std::optional<int> result = co_await DialogWaiter::finished(dialog);
    // Once destroyed, the dialog has no choice to read, so nothing is returned.
    if (!dialog)
        co_return std::nullopt;
    // Copied before deleteLater, which queues the deletion for the event loop.
    const std::optional<Machine> chosen = dialog->m_chosen;
    dialog->deleteLater();
    // "Cancelar", or any other end than Accepted, yields nothing even if m_chosen were set.
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return chosen;
}
