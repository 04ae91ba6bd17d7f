#pragma once

#include <QObject>

// Puts every item model a shown view uses under Qt's model tester, which
// aborts the test on a broken model contract (a wrong row count after an
// insert, an index of another model, a parent that is not one).
class ModelChecker : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
