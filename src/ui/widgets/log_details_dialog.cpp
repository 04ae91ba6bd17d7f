/*
 * Builds a modal, self-deleting dialog that lists one log entry's fields as labelled rows inside a
 * vertical scroll area. Short values go in selectable labels; long ones go in read-only plain-text
 * editors that resize themselves to their wrapped content. The constructor fixes the width against
 * the parent window. Rows come in a fixed order: time, level, logger and message, then the stored
 * message, error and stack trace when they apply. The height is set from the content and bounded
 * by the parent window.
 */
#include "ui/widgets/log_details_dialog.h"

#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int dialogWidth = 800;

// Plain-text format makes markup characters in a log value show literally; the value can be
// selected with the mouse but not edited.
QWidget* singleValue(const QString& label, const QString& value, QWidget* parent) {
    auto* shown = new QLabel(value, parent);
    shown->setObjectName(QStringLiteral("logDetailValue"));
    shown->setAccessibleName(label);
    shown->setFont(Theme::bodyFont(16));
    shown->setTextFormat(Qt::PlainText);
    shown->setWordWrap(true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Theme::styleTextBox(shown, Theme::paleGrey(), 6, 10);
    return shown;
}

// Messages carry addresses and tokens with no blank to break at: a label
// would run past the box; this wraps anywhere and grows with its text.
QWidget* multilineValue(const QString& label, const QString& value, QWidget* parent) {
    auto* shown = new QPlainTextEdit(value, parent);
    shown->setObjectName(QStringLiteral("logDetailValue"));
    shown->setAccessibleName(label);
    shown->setReadOnly(true);
    shown->setFont(Theme::monoFont(14));
    shown->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    shown->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    shown->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves focus to the next widget instead of being typed into the read-only box.
    shown->setTabChangesFocus(true);
    shown->setFrameShape(QFrame::NoFrame);
    Theme::fillBackground(shown->viewport(), Theme::paleGrey());
    // As tall as its wrapped lines, measured once laid out at its width.
    auto fit = [shown] {
        // For a plain-text document the reported height is the number of laid-out lines. Example:
        // 3 lines at a spacing of 20 with a margin of 4 give 3*20 + 8 + 4 = 72 px.
        const int lines = int(shown->document()->size().height());
        const int lineHeight = shown->fontMetrics().lineSpacing();
        shown->setFixedHeight(std::max(1, lines) * lineHeight +
                              2 * int(shown->document()->documentMargin()) + 4);
    };
    // Refits whenever the layout changes size, for example once the final width is known and lines
    // rewrap.
    QObject::connect(shown->document()->documentLayout(),
                     &QAbstractTextDocumentLayout::documentSizeChanged, shown, fit);
    // The first fit runs before layout; the max(1, …) keeps at least one line of height.
    fit();
    return shown;
}

} // namespace

LogDetailsDialog* LogDetailsDialog::showEntry(QWidget* parent, const LogEntry& entry,
                                              const QString& shownMessage) {
    auto* dialog = new LogDetailsDialog(entry, parent, shownMessage);
    // Deleted once closed, so the returned pointer is valid only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

LogDetailsDialog::LogDetailsDialog(const LogEntry& entry, QWidget* parent,
                                   const QString& shownMessage)
    : QDialog(parent) {
    setObjectName(QStringLiteral("logDetailsDialog"));
    setWindowTitle(QStringLiteral("Detalles del Log"));
    setAccessibleName(QStringLiteral("Detalles del Log"));
    setModal(true);
    // Never wider than the window it opens over (1366 px counters included).
    const int width = parent ? std::min(dialogWidth, parent->window()->width() - 40) : dialogWidth;
    setFixedWidth(width);
    Theme::fillBackground(this, Theme::surface());

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 24);
    outer->setSpacing(12);
    auto* titleRow = new QHBoxLayout();
    auto* title = new QLabel(QStringLiteral("Detalles del Log"), this);
    title->setFont(Theme::titleFont(32));
    Theme::setTextColour(title, Theme::accentDark());
    titleRow->addWidget(title, 1);
    auto* close = new QPushButton(this);
    close->setObjectName(QStringLiteral("logDetailsClose"));
    close->setIcon(Icons::close(Theme::darkGrey()));
    close->setIconSize(QSize(24, 24));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setAccessibleName(QStringLiteral("Cerrar"));
    close->setFlat(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    titleRow->addWidget(close);
    outer->addLayout(titleRow);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    Theme::fillBackground(content, Theme::surface());
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 0, 8, 0);
    m_rows->setSpacing(14);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    _buildDetailRow(QStringLiteral("Hora"), _formatTimestamp(entry.timestamp));
    _buildDetailRow(QStringLiteral("Nivel"), entry.level);
    _buildDetailRow(QStringLiteral("Logger"), entry.loggerName);
    // Only a non-empty shown message that differs from the stored one counts. Then both are
    // listed, the shown one under "Mensaje" and the stored one under "Mensaje guardado".
    const bool renamed = !shownMessage.isEmpty() && shownMessage != entry.message;
    _buildDetailRow(QStringLiteral("Mensaje"), renamed ? shownMessage : entry.message, true);
    if (renamed)
        _buildDetailRow(QStringLiteral("Mensaje guardado"), entry.message, true);
    if (entry.error)
        _buildDetailRow(QStringLiteral("Error"), *entry.error, true);
    if (entry.stackTrace)
        _buildDetailRow(QStringLiteral("Stack Trace"), *entry.stackTrace, true);
    m_rows->addStretch();

    // Tall enough for the usual record; long traces scroll.
    const int wanted = content->sizeHint().height() + 100;
    const int limit = parent ? parent->window()->height() - 80 : 640;
    resize(width, std::clamp(wanted, 240, std::max(240, limit)));
}

QString LogDetailsDialog::_formatTimestamp(const QDateTime& time) {
    // Shown in the machine's local time with a fixed 24-hour format.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void LogDetailsDialog::_buildDetailRow(const QString& label, const QString& value,
                                       bool isMultiline) {
    auto* name = new QLabel(label, this);
    name->setObjectName(QStringLiteral("logDetailLabel"));
    name->setFont(Theme::bodyFont(18, QFont::Bold));
    auto* row = new QVBoxLayout();
    row->setSpacing(6);
    row->addWidget(name);
    // The row's label also becomes the value widget's accessible name.
    row->addWidget(isMultiline ? multilineValue(label, value, this)
                               : singleValue(label, value, this));
    m_rows->addLayout(row);
}
