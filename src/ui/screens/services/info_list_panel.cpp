/*
 * Shows a titled card holding either a short list of icon rows or a line of empty text, never
 * both. setRows switches which of the two is visible, hands the rows to the list model, and then
 * sizes the list to its rows.
 */
#include "ui/screens/services/info_list_panel.h"

#include "ui/screens/services/services_card.h"
#include "ui/theme/list_row_delegate.h"
#include "ui/theme/theme.h"

#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace {

constexpr int visibleListRows = 5;

} // namespace

// The three names in Names become object names of the card, the empty-text label and the list
// view; title names both the card heading and the view's accessible name.
InfoListPanel::InfoListPanel(Names names, const QString& title, const QString& emptyText,
                             const QIcon& icon, QWidget* parent)
    : QFrame(parent) {
    QVBoxLayout* column = ServicesCard::titled(this, names.card, title);
    m_empty = ServicesCard::bodyLabel(names.emptyText, this);
    m_empty->setText(emptyText);
    Theme::setTextColour(m_empty, Theme::mutedText());
    column->addWidget(m_empty);

    m_model = new InfoRowListModel(icon, this);
    m_view = new QListView(this);
    m_view->setObjectName(QString::fromLatin1(names.list));
    m_view->setAccessibleName(title);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new ListRowDelegate(m_view));
    // The list is display only: rows can't be selected or edited.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Uniform sizes let _fitHeight take the first row's height as the height of every row.
    m_view->setUniformItemSizes(true);
    m_view->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_view);
}

void InfoListPanel::setRows(std::vector<InfoRowListModel::Row> rows) {
    // An empty vector shows only the empty text and hides the list.
    m_empty->setVisible(rows.empty());
    m_view->setVisible(!rows.empty());
    m_model->setRows(std::move(rows));
    _fitHeight();
}

void InfoListPanel::_fitHeight() {
    // Shows at most five rows before scrolling; for example 8 rows of 40 px each give 5 × 40 = 200
    // px plus twice the frame width. With no rows the height is just the frame, and the view is
    // hidden anyway.
    const int rows = qMin(m_model->rowCount(), visibleListRows);
    const int rowHeight = rows > 0 ? m_view->sizeHintForRow(0) : 0;
    m_view->setFixedHeight(rows * rowHeight + 2 * m_view->frameWidth());
}
