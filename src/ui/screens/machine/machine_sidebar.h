#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class FittedPicture;
class QPushButton;

// The machine screen's right column: the agency's logo, a spinner while
// it is still loading, and the way back.
class MachineSidebar : public QWidget {
    Q_OBJECT
public:
    explicit MachineSidebar(QWidget* parent = nullptr);

    // An unreadable file shows the built-in picture, like a missing one.
    void showLogo(const std::optional<QString>& path, bool loading);
    QPushButton* backButton() const { return m_backButton; }

signals:
    void backRequested();

private:
    FittedPicture* m_logo = nullptr;
    QWidget* m_logoSpinner = nullptr;
    QPushButton* m_backButton = nullptr;
};
