#pragma once

#include <QString>

class QColor;
class QFrame;
class QIcon;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The building blocks the technician's panels share.
namespace ServicesCard {

// Makes the frame a white card headed by its title; returns its column.
QVBoxLayout* titled(QFrame* card, const char* name, const QString& title);

// Body text that wraps and can be selected.
QLabel* bodyLabel(const char* name, QWidget* parent, int size = 15);

QPushButton* actionButton(const char* name, const QString& label, const QIcon& icon,
                          const QColor& colour, QWidget* parent);

} // namespace ServicesCard
