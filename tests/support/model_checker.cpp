#include "support/model_checker.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QEvent>

namespace {

const char* const checkedProperty = "veltranaModelChecked";

} // namespace

bool ModelChecker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Polish)
        return false;
    auto* view = qobject_cast<QAbstractItemView*>(watched);
    QAbstractItemModel* model = view ? view->model() : nullptr;
    // Qt's own models are not ours to check.
    if (!model || model->property(checkedProperty).toBool() ||
        QByteArray(model->metaObject()->className()).startsWith('Q'))
        return false;
    model->setProperty(checkedProperty, true);
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal,
                                 model);
    return false;
}
