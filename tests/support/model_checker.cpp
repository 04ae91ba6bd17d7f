/*
 * Attaches Qt's model tester in fatal mode and marks each model with a dynamic property, so each
 * model gets one tester only. The event filter does the same for the model of any item view being
 * polished.
 */
#include "support/model_checker.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QEvent>

namespace {

const char* const checkedProperty = "veltranaModelChecked";

} // namespace

void checkModel(QAbstractItemModel* model) {
    if (model->property(checkedProperty).toBool())
        return;
    model->setProperty(checkedProperty, true);
    // The model is the tester's parent, so the tester is deleted with it.
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal,
                                 model);
}

bool ModelChecker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Polish)
        return false;
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    QAbstractItemModel* model = view ? view->model() : nullptr;
    // Qt's own models are not ours to check.
    if (model && !QByteArray(model->metaObject()->className()).startsWith('Q'))
        checkModel(model);
    // Returning false lets the Polish event still reach the view.
    return false;
}
