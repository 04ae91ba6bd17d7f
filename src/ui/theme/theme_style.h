#pragma once

#include <QProxyStyle>

// The application's one style (Fusion underneath) with what we fix on every
// desktop: dialog button rows in the order the screens are drawn, dismissive
// before affirmative, instead of each desktop's own order.
class ThemeStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit ThemeStyle(QStyle* base);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
