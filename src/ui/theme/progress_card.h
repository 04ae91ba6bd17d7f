#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;

// The modal card shown while a machine, the backend or the database is
// awaited: a spinner and one line of text. The operator cannot close it;
// the action that opened it calls finish().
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

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ProgressCard(QWidget* parent, const QString& text);

    QLabel* m_label;
    bool m_finishing = false;
};
