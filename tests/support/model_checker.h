#pragma once

#include <QObject>

class QAbstractItemModel;

// Puts the model under Qt's model tester for the rest of its life: a broken
// contract aborts the test. Attach it right after construction, so every
// change the model makes is checked.
void checkModel(QAbstractItemModel* model);

// Puts every item model a shown view uses under Qt's model tester, which
// aborts the test on a broken model contract (a wrong row count after an
// insert, an index of another model, a parent that is not one).
class ModelChecker : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
