/*
 * Lists only machines with a non-empty address in a MachineListModel, marks the active one, and
 * lets the operator pick one row; a pick stores the machine, marks it in the model and enables
 * Continuar. choose opens the dialog, awaits its end, and returns the picked machine only when the
 * dialog was accepted. Without addressable machines a notice replaces the list and Continuar stays
 * disabled.
 */
#include "ui/widgets/sup_mode_machine_dialog.h"

#include "ui/theme/dialog_buttons.h"
#include "ui/theme/dialog_waiter.h"
#include "ui/theme/theme.h"
#include "ui/widgets/machine_list_model.h"
#include "ui/widgets/sup_mode_machine_delegate.h"

#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

std::vector<Machine> withAddress(const std::vector<Machine>& machines) {
    std::vector<Machine> kept;
    for (const Machine& machine : machines) {
        // An address that is present but empty counts as none.
        if (machine.ipAddr && !machine.ipAddr->isEmpty())
            kept.push_back(machine);
    }
    return kept;
}

} // namespace

SupModeMachineDialog::SupModeMachineDialog(const std::vector<Machine>& machines,
                                           std::optional<QString> activeMachineIp, QWidget* parent)
    : QDialog(parent)
    , m_model(new MachineListModel(withAddress(machines), this)) {
    setObjectName(QStringLiteral("supModeMachineDialog"));
    setWindowTitle(QStringLiteral("Modo Configuración"));
    setAccessibleName(QStringLiteral("Modo Configuración"));
    setModal(true);
    Theme::fillBackground(this, Theme::surface());
    // Set before the list exists, so no view is repainted yet; the model only stores the address.
    m_model->setActiveIp(std::move(activeMachineIp));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(14);

    auto* title = new QLabel(QStringLiteral("Modo Configuración"), this);
    title->setFont(Theme::titleFont(32));
    Theme::setTextColour(title, Theme::accentDark());
    layout->addWidget(title);

    auto* prompt = new QLabel(
        QStringLiteral("Seleccione la máquina para activar/desactivar el modo configuración:"),
        this);
    prompt->setFont(Theme::bodyFont(16));
    prompt->setWordWrap(true);
    layout->addWidget(prompt);

    // In this branch m_list stays null and no row can be picked.
    if (m_model->rowCount() == 0) {
        auto* empty = new QLabel(QStringLiteral("No hay máquinas con IP configurada"), this);
        empty->setObjectName(QStringLiteral("supModeNoMachines"));
        empty->setFont(Theme::bodyFont(16));
        Theme::setTextColour(empty, Theme::mutedText());
        layout->addWidget(empty);
    } else {
        m_list = new QListView(this);
        m_list->setObjectName(QStringLiteral("supModeMachineList"));
        m_list->setAccessibleName(QStringLiteral("Máquinas"));
        m_list->setModel(m_model);
        m_list->setItemDelegate(new SupModeMachineDelegate(m_list));
        m_list->setUniformItemSizes(true);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Theme::styleScrollBar(m_list->verticalScrollBar(), 12);
        Theme::styleOutlinedList(m_list, false);
        // At most six rows show before scrolling, since 400 / 64 is 6. Example: ten machines give
        // 6 * 64 + 4 = 388 px; two give 2 * 64 + 4 = 132 px.
        const int rows = std::min(m_model->rowCount(), 400 / SupModeMachineDelegate::rowHeight);
        m_list->setFixedHeight(std::min(400, rows * SupModeMachineDelegate::rowHeight + 4));
        m_list->setMinimumWidth(420);
        connect(m_list, &QListView::clicked, this,
                [this](const QModelIndex& index) { pick(index.row()); });
        // Only a tap or Enter picks: focus alone sets a current row, and
        // nothing may be picked before the operator chooses.
        connect(m_list, &QListView::activated, this,
                [this](const QModelIndex& index) { pick(index.row()); });
        layout->addWidget(m_list);
    }

    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("supModeCancel"));
    cancel->setAutoDefault(false);
    Theme::styleTextButton(cancel, 18, Theme::captionText());
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_continue = new QPushButton(QStringLiteral("Continuar"), this);
    m_continue->setObjectName(QStringLiteral("supModeContinue"));
    m_continue->setAutoDefault(false);
    // Disabled until a pick succeeds, so Continuar cannot accept the dialog with nothing picked.
    m_continue->setEnabled(false);
    Theme::stylePrimaryButton(m_continue, 18);
    connect(m_continue, &QPushButton::clicked, this, &QDialog::accept);
    DialogButtons::addRow(
        layout, this,
        {{cancel, QDialogButtonBox::RejectRole}, {m_continue, QDialogButtonBox::YesRole}});
    // The default size stops at two thirds of the screen and then at a
    // minimum that counts the prompt as one line: on a 768-high screen the
    // buttons slid over the list.
    resize(sizeHint());
}

QCoro::Task<std::optional<Machine>>
SupModeMachineDialog::choose(QWidget* parent, std::vector<Machine> machines,
                             std::optional<QString> activeMachineIp) {
    // The dialog is a child of parent and may be deleted with it during the wait, hence the
    // guarded pointer.
    QPointer<SupModeMachineDialog> dialog =
        new SupModeMachineDialog(machines, std::move(activeMachineIp), parent);
    dialog->open();
    const std::optional<int> result = co_await DialogWaiter::finished(dialog);
    // Gone with its parent: no machine.
    if (!dialog)
        co_return std::nullopt;
    // The pick is copied out before the dialog is scheduled for deletion.
    const std::optional<Machine> picked = dialog->m_picked;
    dialog->deleteLater();
    // A pick made before Cancelar, Escape or any other rejection is dropped.
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return picked;
}

void SupModeMachineDialog::pick(int row) {
    // Rows out of range, such as -1 from an invalid index, are ignored.
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_picked = m_model->machine(row);
    // The model marks rows by address, so two machines sharing an address would both show as
    // picked.
    m_model->setPickedIp(m_picked->ipAddr);
    m_continue->setEnabled(true);
}
