#pragma once

// Chooses between the narrow and the wide layout of a screen.
class ResponsiveHelper {
public:
    // Windows narrower than this (logical pixels) get the narrow layout.
    static constexpr int smallWidthLimit = 1400;

    static bool isSmall(int windowWidth);

    // The width of the window the widget is shown in decides.
    template <typename Widget> static bool isSmall(const Widget* context) {
        return isSmall(context->window()->width());
    }
};
