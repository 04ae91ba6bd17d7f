#pragma once

#include <QDialog>
#include <QPixmap>

class QVBoxLayout;

// A modal dialog drawn as a white card over a dimmed picture of its window.
// When dismissible, a tap outside the card closes it with no result, as
// Escape does.
class ScrimDialog : public QDialog {
    Q_OBJECT
public:
    ScrimDialog(QWidget* parent, bool dismissible);

    QWidget* card() const { return m_card; }
    // The card's column, with 24-pixel margins.
    QVBoxLayout* cardLayout() const { return m_cardLayout; }

    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* m_card;
    QVBoxLayout* m_cardLayout;
    QPixmap m_backdrop;
    bool m_dismissible;
};
