#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>
#include <vector>

// One customer payment sent to a board in steps: what was asked for and the
// steps planned for it, each a machine amount and the money it stands for.
struct CreditOrder {
    struct Step {
        qint64 machineAmount = 0;
        qint64 realAmount = 0;
        bool operator==(const Step&) const = default;
    };

    qint64 id = 0;
    QString machineId;
    qint64 requested = 0;
    qint64 machineAmount = 0;
    std::vector<Step> steps;
    QDateTime createdAt;
    bool voided = false;

    bool operator==(const CreditOrder&) const = default;
};

// Where an order stands, read from its attempts.
struct CreditOrderProgress {
    CreditOrder order;
    // Steps (from 0) with no attempt that is or may be on the board.
    std::vector<int> unsentSteps;
    qint64 confirmed = 0;
    qint64 inDoubt = 0;
    qint64 unsent = 0;

    // "Faltan $400.00 de $1,000.00"
    QString remainderText() const;
    bool operator==(const CreditOrderProgress&) const = default;
};
