/*
 * Builds a panel with a header bar of three headings above a table view fed by MachineTableModel.
 * Clicks, and Enter or Space, on the edit and delete cells go to the callbacks given at
 * construction. The view's own header is hidden and the headings are separate labels, so
 * _layoutColumns gives each heading the same width as its column. It runs after every setMachines
 * and on every resize of the view's viewport, which the event filter watches. MachineRowDelegate
 * draws each cell: icons centred, with a hover shade only on enabled cells, and text cut short
 * with an ellipsis when it does not fit.
 */
#include "ui/screens/widgets/machine_table.h"

#include "ui/screens/widgets/machine_table_model.h"
#include "ui/theme/key_activation.h"
#include "ui/theme/row_delegate.h"
#include "ui/theme/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Every row gets this height, because the vertical header is set to Fixed with this as its default
// size.
constexpr int rowHeight = 48;
// Width of each of the two action columns; _layoutColumns takes it off the viewport width twice.
constexpr int actionWidth = 48;
constexpr int scrollBarWidth = 12;
constexpr int cellPadding = 12;
constexpr int iconSize = 24;
// Shares of the width left to the three texts.
constexpr int idShare = 1;
// With shares 1:3:3 the id column gets one seventh of the width left for text, and the name and
// address columns three sevenths each.
constexpr int nameShare = 3;
constexpr int ipShare = 3;

// Texts padded like the headings, action icons centred, a thin grey line
// under every row.
class MachineRowDelegate : public RowDelegate {
public:
    explicit MachineRowDelegate(QObject* parent)
        : RowDelegate({.bottomLine = Theme::divider()}, parent) {}

protected:
    void paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                  const QModelIndex& index) const override {
        const QRect cell = option.rect;
        // Only the action columns answer DecorationRole, so only they take the icon branch; the
        // text columns fall through to the else.
        const QVariant icon = index.data(Qt::DecorationRole);
        if (icon.canConvert<QIcon>()) {
            // A disabled cell gets no hover shade, and its icon is painted in Disabled mode.
            const bool enabled = index.flags().testFlag(Qt::ItemIsEnabled);
            if (enabled && option.state.testFlag(QStyle::State_MouseOver))
                painter->fillRect(cell.adjusted(4, 4, -4, -4), Theme::shade(15));
            // A 24-pixel square centred on the cell, whatever the cell's size.
            const QRect target(cell.center() - QPoint(iconSize / 2, iconSize / 2),
                               QSize(iconSize, iconSize));
            icon.value<QIcon>().paint(painter, target, Qt::AlignCenter,
                                      enabled ? QIcon::Normal : QIcon::Disabled);
        } else {
            painter->setFont(index.data(Qt::FontRole).value<QFont>());
            painter->setPen(Theme::darkText());
            // The left inset equals the headings' indent, so text starts right below its heading.
            const QRect text = cell.adjusted(cellPadding, 0, -4, 0);
            // Text wider than the inset cell is cut at the right with an ellipsis rather than
            // clipped mid-letter.
            painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                              painter->fontMetrics().elidedText(index.data().toString(),
                                                                Qt::ElideRight, text.width()));
        }
    }
};

} // namespace

MachineTable::MachineTable(EditCallback onEdit, DeleteCallback onDelete, QWidget* parent)
    : QWidget(parent)
    , m_onEdit(std::move(onEdit))
    , m_onDelete(std::move(onDelete))
    , m_model(new MachineTableModel(this))
    , m_view(new QTableView(this)) {
    setObjectName(QStringLiteral("machineTable"));
    setAttribute(Qt::WA_StyledBackground);
    Theme::stylePanel(this, Theme::surface());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("machineTableHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    Theme::styleHeaderBar(header, Theme::primary());
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 12, 0, 12);
    headerRow->setSpacing(0);
    // Only the three text columns get headings, taken from the model so both show the same titles;
    // m_headings keeps them so _layoutColumns can size them.
    for (int column = 0; column < 3; ++column) {
        auto* heading = new QLabel(m_model->headerData(column, Qt::Horizontal).toString(), header);
        heading->setFont(Theme::bodyFont(20, QFont::Bold));
        // Lined up with the padding of the cells below.
        heading->setIndent(cellPadding);
        Theme::setTextColour(heading, Theme::onPrimary());
        headerRow->addWidget(heading);
        m_headings[column] = heading;
    }
    // The stretch takes the space above the action columns, so the headings stay packed on the
    // left over their columns.
    headerRow->addStretch();
    layout->addWidget(header);
    layout->addSpacing(8);

    m_view->setObjectName(QStringLiteral("machineTableView"));
    // With tab navigation off, Tab leaves the table instead of stepping from cell to cell.
    m_view->setTabKeyNavigation(false);
    m_view->setAccessibleName(QStringLiteral("Máquinas configuradas"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new MachineRowDelegate(m_view));
    m_view->horizontalHeader()->hide();
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_view->setShowGrid(false);
    // Nothing is ever selected: a click only triggers the cell's action.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setFrameShape(QFrame::NoFrame);
    // Mouse tracking gives hover state to the delegate while no button is pressed, for the shade
    // on action icons.
    m_view->setMouseTracking(true);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar is always shown, so the viewport width, and with it the column layout, does
    // not change as rows overflow or fit.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    Theme::styleScrollBar(m_view->verticalScrollBar(), scrollBarWidth);
    Theme::styleViewBackground(m_view, Theme::surface());
    connect(m_view, &QTableView::clicked, this, &MachineTable::_onClicked);
    // Enter or Space on an action cell works like a click on it.
    new KeyActivation(m_view, [this](const QModelIndex& index) { _onClicked(index); });
    // Viewport resizes come to eventFilter, which recomputes the column widths.
    m_view->viewport()->installEventFilter(this);
    layout->addWidget(m_view, 1);
}

// The model is reset first, then the columns are laid out for the new rows.
void MachineTable::setMachines(const std::vector<Machine>& machines) {
    m_model->setMachines(machines);
    _layoutColumns();
}

// Invalid indexes and clicks on the three text columns do nothing; a missing callback is skipped.
void MachineTable::_onClicked(const QModelIndex& index) {
    if (!index.isValid())
        return;
    // The machine is copied out of the model, so the callback holds its own value even if it
    // replaces the list through setMachines.
    const Machine machine = m_model->machine(index.row());
    if (index.column() == MachineTableModel::EditColumn) {
        if (m_onEdit)
            m_onEdit(machine);
    } else if (index.column() == MachineTableModel::DeleteColumn) {
        if (m_onDelete)
            m_onDelete(machine);
    }
}

// The third width takes the remainder, so what integer division drops goes to the address column.
// Example: a viewport 797 wide leaves 797 - 96 = 701, and 701/7 gives id 100, name 300, address
// 301.
void MachineTable::_layoutColumns() {
    // The headings line up with the columns, whose texts share what the two
    // action columns leave.
    const int available = std::max(0, m_view->viewport()->width() - 2 * actionWidth);
    const int total = idShare + nameShare + ipShare;
    const int widths[3] = {available * idShare / total, available * nameShare / total,
                           available - available * idShare / total - available * nameShare / total};
    for (int column = 0; column < 3; ++column) {
        m_view->setColumnWidth(column, widths[column]);
        m_headings[column]->setFixedWidth(widths[column]);
    }
    m_view->setColumnWidth(MachineTableModel::EditColumn, actionWidth);
    m_view->setColumnWidth(MachineTableModel::DeleteColumn, actionWidth);
}

// The event is always passed on; this filter only watches and never consumes anything.
bool MachineTable::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        _layoutColumns();
    return QWidget::eventFilter(watched, event);
}
