#pragma once

#include <QObject>
#include <QString>

// The technician's test prize: stored like a prize a machine reported, so it
// is uploaded and listed among the tickets, but it never enters the list of
// prizes received since start.
class WinController : public QObject {
    Q_OBJECT
public:
    static inline const QString testMachineId = QStringLiteral("TEST_MACHINE_001");
    static constexpr double testAmount = 50.0;

    explicit WinController(QObject* parent = nullptr);

    // Stores the test prize and returns its id; a database failure is
    // logged and passed on.
    qint64 registerWin();
};
