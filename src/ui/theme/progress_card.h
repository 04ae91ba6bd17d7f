#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

class QLabel;
class QPushButton;

// The modal card shown while a machine, the backend or the database is
// awaited: a spinner and one line of text. The operator cannot close it;
// the action that opened it calls finish(). Work that can stop early offers
// "Cancelar".
class ProgressCard : public QDialog {
    Q_OBJECT
public:
    // Shows the card over the parent's window without blocking the caller.
    static QPointer<ProgressCard> begin(QWidget* parent, const QString& text);

    QString text() const;
    // For work that can tell how far it got.
    void setText(const QString& text);
    // Closes and frees the card.
    void finish();
    // Shows "Cancelar", which Escape presses too: it calls onCancel once and
    // the card says it is stopping until the work calls finish().
    void allowCancel(std::function<void()> onCancel);
    bool isCancelled() const { return m_cancelled; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ProgressCard(QWidget* parent, const QString& text);

    void _cancel();

    QLabel* m_label;
    QPushButton* m_cancelButton = nullptr;
    std::function<void()> m_onCancel;
    bool m_finishing = false;
    bool m_cancelled = false;
};
