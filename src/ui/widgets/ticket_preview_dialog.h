#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

class QPdfDocument;
class QScrollArea;
class QVBoxLayout;

// Shows the report PDF before it leaves the program and offers to print or
// share it. Modal; only its close button (or the window's own) closes it,
// not a click outside it nor a print or share request.
class TicketPreviewDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int maxPageWidth = 700;
    static constexpr int messageDurationMs = 4000;

    // fileName without extension: Reporte_2025_3_5.
    TicketPreviewDialog(QByteArray pdfBytes, QString fileName, QWidget* parent = nullptr);
    ~TicketPreviewDialog() override;

    // Opens modally over the parent's window without blocking the caller;
    // frees itself when closed.
    static TicketPreviewDialog* showPreview(QWidget* parent, QByteArray pdfBytes, QString fileName);

    const QByteArray& pdfBytes() const { return m_pdfBytes; }
    const QString& fileName() const { return m_fileName; }
    int pageCount() const;

    // Both answer with a message on this dialog when done, if it is still shown.
    void _printToPrinter();
    void _sharePDF();

    // The pages as shown, in order.
    const QList<QWidget*>& pageViews() const { return m_pageViews; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTitleRow();
    QWidget* buildPreview();
    QWidget* buildButtons();
    void _fitPages();

    QByteArray m_pdfBytes;
    QString m_fileName;
    // The document reads from this buffer for as long as it lives.
    QBuffer m_buffer;
    QPdfDocument* m_document;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_pages = nullptr;
    QList<QWidget*> m_pageViews;
};
