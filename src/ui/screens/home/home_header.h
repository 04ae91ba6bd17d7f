#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class ElidedLabel;
class FittedPicture;
class QAbstractButton;

// The top of the home screen: the agency's logo, name, code and branch, the
// switch for the prize sound and the way to the sales report. The logo shows a tint while pressed
// and reports each tap, for the hidden access gesture.
class HomeHeader : public QWidget {
    Q_OBJECT
public:
    explicit HomeHeader(QWidget* parent = nullptr);

    // Placeholders stand for the names not stored; the code line shows only
    // for a stored code.
    void showAgency(const std::optional<QString>& bankName,
                    const std::optional<QString>& agencyCode,
                    const std::optional<QString>& branchName);
    // A missing or unreadable file shows the placeholder.
    void showLogo(const std::optional<QString>& path);
    QAbstractButton* reportButton() const { return m_reportButton; }
    QAbstractButton* soundButton() const { return m_soundButton; }

signals:
    void reportRequested();
    void logoTapped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildLogo();
    QWidget* buildReportButton();
    QWidget* buildSoundButton();
    void _setSound(bool on);

    QWidget* m_logoBox = nullptr;
    FittedPicture* m_logo = nullptr;
    ElidedLabel* m_bankLabel = nullptr;
    ElidedLabel* m_codeLabel = nullptr;
    ElidedLabel* m_branchLabel = nullptr;
    QAbstractButton* m_reportButton = nullptr;
    QAbstractButton* m_soundButton = nullptr;
};
