/*
 * Shows a PDF held in memory as a scrollable column of page widgets, each rendering its page at
 * its current size, with print and share buttons that pass the same bytes to PrintShareService.
 * The document loads from a read-only buffer at construction; the pages are resized to the
 * viewport width whenever the viewport resizes, through the event filter. Print and share run as
 * detached coroutines that hold only a guarded pointer to the dialog and report the outcome in a
 * floating message bar while the dialog is still visible.
 */
#include "ui/widgets/ticket_preview_dialog.h"

#include "core/platform/async.h"
#include "core/platform/log_record.h"
#include "ui/platform/print_share_service.h"
#include "ui/theme/icons.h"
#include "ui/theme/message_bar.h"
#include "ui/theme/theme.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr int dialogWidth = 800;
constexpr int dialogHeight = 600;
constexpr int pagePadding = 16;

// One page of the document, rendered for the size it is shown at.
class PdfPage : public QWidget {
public:
    PdfPage(QPdfDocument* document, int page, QWidget* parent)
        : QWidget(parent)
        , m_document(document)
        , m_page(page) {
        setObjectName(QStringLiteral("previewPage%1").arg(page + 1));
    }

    // Keeps the page's aspect ratio at the given width. Example: a 595 x 842 point page at width
    // 600 gets height 600 * 842 / 595, about 849. A page without a size keeps its current size.
    void setDisplayWidth(int width) {
        const QSizeF points = m_document->pagePointSize(m_page);
        if (points.isEmpty())
            return;
        setFixedSize(width, qRound(width * points.height() / points.width()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Renders in device pixels, and only when that pixel size differs from the cached image,
        // so repaints while scrolling reuse the image. Example: 600 x 849 at ratio 2 renders 1200
        // x 1698.
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        if (m_image.size() != pixels) {
            m_image = m_document->render(m_page, pixels);
            // The ratio lets drawImage map the larger image back onto the logical rect.
            m_image.setDevicePixelRatio(ratio);
        }
        QPainter painter(this);
        // The fill shows behind transparent parts of the render, or alone when rendering gives no
        // image.
        painter.fillRect(rect(), Theme::surface());
        painter.drawImage(rect(), m_image);
    }

private:
    QPdfDocument* m_document;
    int m_page;
    QImage m_image;
};

QPushButton* actionButton(const char* name, const QString& text, const QIcon& icon,
                          const QColor& background, QWidget* parent) {
    auto* button = new QPushButton(icon, text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIconSize(QSize(20, 20));
    // Auto-default off, so a focused action button does not become the dialog's default for Enter.
    button->setAutoDefault(false);
    Theme::styleFilledButton(button, 16, background);
    return button;
}

void showMessage(QWidget* dialog, const QString& text, const QColor& colour) {
    // Every message lasts the dialog's messageDurationMs and floats over the dialog.
    MessageBar::showMessage(dialog, text, colour, TicketPreviewDialog::messageDurationMs,
                            MessageBar::Style::Floating);
}

// Free functions, not members: the dialog may be gone when the request ends.
QCoro::Task<void> printRequest(QPointer<TicketPreviewDialog> dialog, QByteArray pdfBytes,
                               QString jobName) {
    // Any exception from the print service becomes an error message, shown only while the dialog
    // is still open.
    try {
        // After the await the guarded pointer is checked again, since the dialog can close while
        // the print request runs.
        const bool started = co_await PrintShareService::instance().printPdf(
            dialog.data(), std::move(pdfBytes), std::move(jobName));
        // Declined in the system dialog: nothing happened, nothing to say.
        if (started && dialog && dialog->isVisible())
            showMessage(dialog, QStringLiteral("Impresión iniciada"), Theme::success());
    } catch (const std::exception& error) {
        if (dialog && dialog->isVisible())
            showMessage(dialog,
                        QStringLiteral("Error al imprimir: ") + ErrorInfo::screenTextOf(error),
                        Theme::error());
    }
}

QCoro::Task<void> shareRequest(QPointer<TicketPreviewDialog> dialog, QByteArray pdfBytes,
                               QString fileName) {
    try {
        const std::optional<QString> saved = co_await PrintShareService::instance().sharePdf(
            dialog.data(), std::move(pdfBytes), std::move(fileName));
        // No saved path means the share was declined or gave no file, and nothing is shown.
        if (saved && dialog && dialog->isVisible())
            showMessage(dialog,
                        QStringLiteral("PDF guardado en ") + QDir::toNativeSeparators(*saved),
                        Theme::success());
    } catch (const std::exception& error) {
        if (dialog && dialog->isVisible())
            showMessage(dialog,
                        QStringLiteral("Error al compartir: ") + ErrorInfo::screenTextOf(error),
                        Theme::error());
    }
}

} // namespace

TicketPreviewDialog* TicketPreviewDialog::showPreview(QWidget* parent, QByteArray pdfBytes,
                                                      QString fileName) {
    auto* dialog = new TicketPreviewDialog(std::move(pdfBytes), std::move(fileName), parent);
    // Deletes itself on close, so the returned pointer is only valid until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

TicketPreviewDialog::TicketPreviewDialog(QByteArray pdfBytes, QString fileName, QWidget* parent)
    : QDialog(parent)
    , m_pdfBytes(std::move(pdfBytes))
    , m_fileName(std::move(fileName))
    , m_document(new QPdfDocument(this)) {
    const QString title = QStringLiteral("Preview del Ticket");
    setObjectName(QStringLiteral("ticketPreviewDialog"));
    setAccessibleName(title);
    setWindowTitle(title);
    setModal(true);
    setFixedSize(dialogWidth, dialogHeight);
    Theme::fillBackground(this, Theme::surface());

    // The buffer reads a copy that never changes, so the bytes sent on stay
    // exactly those received.
    m_buffer.setData(m_pdfBytes);
    m_buffer.open(QIODevice::ReadOnly);
    // A failed load leaves the status other than Ready, which pageCount reports as zero pages.
    m_document->load(&m_buffer);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(buildTitleRow());
    layout->addWidget(buildPreview(), 1);
    layout->addWidget(buildButtons());
}

TicketPreviewDialog::~TicketPreviewDialog() {
    // The pages render from the document: they go first.
    m_pageViews.clear();
    delete m_scroll;
    m_scroll = nullptr;
}

int TicketPreviewDialog::pageCount() const {
    // Zero for any document that is not loaded, so buildPreview shows the notice and creates no
    // pages.
    return m_document->status() == QPdfDocument::Status::Ready ? m_document->pageCount() : 0;
}

QWidget* TicketPreviewDialog::buildTitleRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* title = new QLabel(QStringLiteral("Preview del Ticket"), row);
    title->setObjectName(QStringLiteral("previewTitle"));
    title->setFont(Theme::bodyFont(24, QFont::Bold));
    layout->addWidget(title);
    layout->addStretch();

    auto* close = new QPushButton(row);
    close->setObjectName(QStringLiteral("previewClose"));
    close->setIcon(Icons::close(Theme::darkGrey()));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setAccessibleName(QStringLiteral("Cerrar"));
    close->setAutoDefault(false);
    Theme::styleTextButton(close, 16, Theme::darkGrey());
    close->setIconSize(QSize(24, 24));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close);
    return row;
}

QWidget* TicketPreviewDialog::buildPreview() {
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("previewArea"));
    m_scroll->setAccessibleName(QStringLiteral("Vista previa del reporte"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Theme::styleOutlinedArea(m_scroll, Theme::hintText(), Theme::lightGrey());
    Theme::styleScrollBar(m_scroll->verticalScrollBar(), 12);

    // Created without a parent; setWidget below hands it to the scroll area.
    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("previewPages"));
    Theme::fillBackground(content, Theme::lightGrey());
    m_pages = new QVBoxLayout(content);
    m_pages->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    m_pages->setSpacing(pagePadding);
    // An unreadable document shows a notice instead of pages.
    if (pageCount() == 0) {
        auto* notice = new QLabel(QStringLiteral("No se pudo mostrar el documento"), content);
        notice->setObjectName(QStringLiteral("previewUnreadable"));
        notice->setFont(Theme::bodyFont(18));
        Theme::setTextColour(notice, Theme::mutedText());
        m_pages->addWidget(notice, 0, Qt::AlignCenter);
    }
    for (int page = 0; page < pageCount(); ++page) {
        auto* view = new PdfPage(m_document, page, content);
        m_pageViews.append(view);
        m_pages->addWidget(view, 0, Qt::AlignHCenter);
    }
    // The stretch keeps the pages at the top when they are shorter than the viewport.
    m_pages->addStretch();
    m_scroll->setWidget(content);
    // Viewport resizes reach eventFilter, which fits the pages; until the first resize the pages
    // have not been given a width.
    m_scroll->viewport()->installEventFilter(this);
    return m_scroll;
}

QWidget* TicketPreviewDialog::buildButtons() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* print = actionButton("previewPrint", QStringLiteral("Imprimir"),
                               Icons::print(Theme::onPrimary()), Theme::primary(), row);
    print->setToolTip(QStringLiteral("Imprimir (Ctrl+P)"));
    connect(print, &QPushButton::clicked, this, &TicketPreviewDialog::_printToPrinter);
    // Ctrl+P clicks the print button, so a shortcut takes the same path as a click.
    connect(new QShortcut(QKeySequence::Print, this), &QShortcut::activated, print,
            &QPushButton::click);
    auto* share = actionButton("previewShare", QStringLiteral("Compartir"),
                               Icons::share(Theme::onPrimary()), Theme::info(), row);
    connect(share, &QPushButton::clicked, this, &TicketPreviewDialog::_sharePDF);

    layout->addStretch();
    layout->addWidget(print);
    layout->addStretch();
    layout->addWidget(share);
    layout->addStretch();
    return row;
}

bool TicketPreviewDialog::eventFilter(QObject* watched, QEvent* event) {
    // m_scroll is checked because the destructor nulls it.
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        _fitPages();
    return QDialog::eventFilter(watched, event);
}

void TicketPreviewDialog::_fitPages() {
    // As wide as the area allows, never wider than the limit.
    const int available = m_scroll->viewport()->width() - 2 * pagePadding -
                          m_scroll->verticalScrollBar()->sizeHint().width();
    // At least 1 px, so a tiny viewport never gives a zero or negative width.
    const int width = qBound(1, available, maxPageWidth);
    for (QWidget* page : std::as_const(m_pageViews))
        static_cast<PdfPage*>(page)->setDisplayWidth(width);
}

void TicketPreviewDialog::_printToPrinter() {
    // The coroutine receives its own copies of the bytes and name, so it keeps them if the dialog
    // closes mid-request.
    Async::fireAndForget(printRequest(this, m_pdfBytes, m_fileName));
}

void TicketPreviewDialog::_sharePDF() {
    // ".pdf" is added only for sharing; printing uses the bare name as the job name.
    Async::fireAndForget(shareRequest(this, m_pdfBytes, m_fileName + QStringLiteral(".pdf")));
}
