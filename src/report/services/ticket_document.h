#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

class QPagedPaintDevice;

// One column of single lines, label-and-amount lines, gaps and a signature
// rule, laid out on an 80 mm roll whose page is exactly as tall as its
// content. Both printed tickets (the sales report and the shift close) are
// built with it, so they look alike. The same layout paints the PDF and the
// printer's page; the PDF carries the layout, so a printer gets text and
// lines, never a picture of the page.
class TicketDocument {
public:
    static constexpr double pageWidthPt = 226.7716535433071; // 80 mm

    enum class Align { Left, Centre };
    class Element;

    TicketDocument();
    ~TicketDocument();
    TicketDocument(const TicketDocument&) = delete;
    TicketDocument& operator=(const TicketDocument&) = delete;

    // One line; text too wide for the roll ends in "…".
    void line(const QString& text, double pointSize = 9, bool bold = false,
              Align align = Align::Centre);
    // The label to the left, the amount to the right and always whole: when
    // both do not fit, the label takes its own line (ending in "…" if need be)
    // and the amount the next one.
    void amount(const QString& label, const QString& amount, double pointSize = 9,
                bool bold = false);
    // A heading to the left in bold, then its labelled amounts and a small gap.
    void block(const QString& heading, const std::vector<std::pair<QString, QString>>& amounts);
    void gap(double points);
    // The black line somebody signs on.
    void rule();

    // Throws AppError when the bundled face is missing or the document cannot
    // be built. Safe off the event-loop thread once the bundled fonts are
    // registered (BundledFonts::registerAll).
    QByteArray toPdf(const QString& title) const;
    // Sets the device's page to the roll's width and the content's height
    // and paints the ticket on it. Throws AppError when the bundled face is
    // missing or painting cannot start.
    void paint(QPagedPaintDevice& device) const;

    // The layout a PDF of ours carries; none for any other PDF.
    static std::unique_ptr<TicketDocument> fromPdf(const QByteArray& pdfBytes);

private:
    QByteArray layout() const;
    static std::unique_ptr<TicketDocument> fromLayout(const QByteArray& layout);

    std::vector<std::unique_ptr<Element>> m_column;
};
