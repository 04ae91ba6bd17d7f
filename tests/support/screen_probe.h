#pragma once

class QColor;
class QPushButton;
class QString;
class QWidget;

// The push button of that object name under the root; a test failure when
// there is none.
QPushButton* namedButton(QWidget* root, const char* name);

// Runs the event loop until the item view of that object name under the root
// is shown with that many rows (false when it never is).
bool rowsShown(QWidget* root, const char* view, int rows);

// Once the services screen has loaded, asks its credit panel for the failed
// credits and waits for that many rows (false when they never show).
bool failedCreditsShown(QWidget* servicesScreen, int rows);

// Runs the event loop until a message bar with that text and colour is shown
// under the root (false when none ever is).
bool messageShown(QWidget* root, const QString& text, const QColor& colour);
