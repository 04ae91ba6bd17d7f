#pragma once

class QPushButton;
class QStackedLayout;
class QWidget;

// Full pages above the root shell. The page below stays alive underneath,
// so returning finds it exactly as it was left.
class PageNavigator {
public:
    // Pages pushed from widgets inside host go on top of its stack.
    static void markHost(QWidget* host, QStackedLayout* stack);
    // Shows page above everything in the nearest host around from. Without a
    // host the page opens as a window of its own, as large as from's window.
    static void push(QWidget* from, QWidget* page);
    // Removes and frees the page; the page below it shows again.
    static void pop(QWidget* page);
    // The white arrow "Volver" of a page's header bar: pops the page.
    static QPushButton* backButton(QWidget* page, QWidget* bar, const char* objectName);
};
