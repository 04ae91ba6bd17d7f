#pragma once

#include <QLabel>

// One line of text that, when narrower than its text, shows it cut with "…"
// and the whole text as a tooltip. text() stays the whole text, and so does
// the name screen readers get.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    bool isElided() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateToolTip();
};
