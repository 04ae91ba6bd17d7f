#pragma once

#include "core/models/money.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

// A technician's test row for a made-up machine. Each one's action stores it
// marked as a test row (never uploaded, counted in no figure; a job of the
// database writer) and returns its id, logged before and after; a database
// failure is logged and passed on.
class TestRowController : public QObject {
    Q_OBJECT
public:
    static inline const QString testMachineId = QStringLiteral("TEST_MACHINE_001");

protected:
    struct Wording {
        QString loggerName;
        // The table the row goes to: "credits" or "wins".
        QString table;
        // "<starting>machineId=…, amount=…", "<stored><id>", "<failed><error>"
        QString starting;
        QString stored;
        QString failed;
    };

    explicit TestRowController(QObject* parent = nullptr);

    // Runs store and marks its row as a test row, in one job of the database
    // writer; returns the id.
    static QCoro::Task<qint64> storeLogged(Wording wording, Money amount,
                                           std::function<qint64()> store);
};
