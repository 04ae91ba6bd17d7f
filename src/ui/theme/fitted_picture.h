#pragma once

#include <QPixmap>
#include <QWidget>

// A picture scaled to fit the widget with its proportions kept, centred.
// The widget may shrink below its preferred size when space runs short; the
// picture follows.
class FittedPicture : public QWidget {
    Q_OBJECT
public:
    FittedPicture(const QPixmap& pixmap, QSize preferredSize, QWidget* parent = nullptr);

    void setPixmap(const QPixmap& pixmap);
    const QPixmap& pixmap() const { return m_pixmap; }

    QSize sizeHint() const override { return m_preferredSize; }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_pixmap;
    QSize m_preferredSize;
};
