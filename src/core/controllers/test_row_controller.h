#pragma once

#include <QObject>
#include <QString>
#include <functional>

// A technician's test row for a made-up machine: logged before and after it
// is stored; a failure is logged and passed on.
class TestRowController : public QObject {
    Q_OBJECT
public:
    static inline const QString testMachineId = QStringLiteral("TEST_MACHINE_001");

protected:
    struct Wording {
        QString loggerName;
        // "<starting>machineId=…, amount=…", "<stored><id>", "<failed><error>"
        QString starting;
        QString stored;
        QString failed;
    };

    explicit TestRowController(QObject* parent = nullptr);

    // Runs store and returns the id it gives.
    static qint64 storeLogged(const Wording& wording, double amount,
                              const std::function<qint64()>& store);
};
