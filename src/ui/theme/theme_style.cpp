#include "ui/theme/theme_style.h"

#include <QDialogButtonBox>

ThemeStyle::ThemeStyle(QStyle* base)
    : QProxyStyle(base) {}

int ThemeStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const {
    // Actions, stretch, dismissive, affirmative: the touch order our dialogs use.
    if (hint == SH_DialogButtonLayout)
        return QDialogButtonBox::AndroidLayout;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
