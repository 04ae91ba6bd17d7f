#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A spinning arc that shows that something is awaited. It only animates
// while visible.
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(int size, const QColor& colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_colour;
    QTimer m_timer;
    int m_angle = 0;
};
