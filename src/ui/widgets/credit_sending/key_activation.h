#pragma once

#include <QModelIndex>
#include <QObject>
#include <functional>

class QAbstractItemView;

// Enter or space on a view's current cell acts like a click on it.
class KeyActivation : public QObject {
    Q_OBJECT
public:
    KeyActivation(QAbstractItemView* view, std::function<void(const QModelIndex&)> act);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* m_view;
    std::function<void(const QModelIndex&)> m_act;
};
