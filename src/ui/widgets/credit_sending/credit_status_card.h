#pragma once

#include "core/bloc/credit/credit_state.h"

#include <QFrame>

class BusyIndicator;
class QLabel;

// The outcome of the panel's last send: running, confirmed, sent without
// confirmation or failed; hidden in every other state.
class CreditStatusCard : public QFrame {
    Q_OBJECT
public:
    explicit CreditStatusCard(QWidget* parent = nullptr);

    void showState(const CreditState& state);

private:
    void _show(const QColor& colour, bool busy, const QIcon& icon, const QString& title,
               const QString& message, const QString& id);

    BusyIndicator* m_busy;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_message;
    QLabel* m_id;
};
