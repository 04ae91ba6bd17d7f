#pragma once

#include <QString>
#include <QWidget>

// One line of text that fades out at the right edge when it is too long.
// Text that fits is placed by the given alignment.
class FadingLine : public QWidget {
    Q_OBJECT
public:
    FadingLine(const QString& text, const QFont& font, QWidget* parent = nullptr,
               Qt::Alignment fitting = Qt::AlignCenter);

    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Qt::Alignment m_fitting;
};
