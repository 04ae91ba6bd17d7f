#pragma once

#include "core/models/agency_answer.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <optional>

class BusyIndicator;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Ties this PC to one agency of the cloud backend: the administrator types
// the agency's code, the backend resolves it, and on confirmation marks it
// installed. The identifiers are stored only after the backend accepted.
class AgencySetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit AgencySetupDialog(QWidget* parent = nullptr);

    // Opens the dialog and waits: true when the agency was installed and
    // saved, false after "Cancelar", none when dismissed otherwise or when
    // the parent went away.
    static QCoro::Task<std::optional<bool>> run(QWidget* parent);

    QCoro::Task<void> _validateCode();
    QCoro::Task<void> _confirmInstall();

    std::optional<bool> outcome() const { return m_outcome; }
    std::optional<QString> message() const { return m_message; }
    bool isValidated() const { return m_validated && m_agencyData.has_value(); }

    void done(int result) override;
    // Ignored while installing: the backend may already have marked the
    // agency installed, and only this dialog stores its identifiers.
    void reject() override;

private:
    void refresh();
    void fillAgencyBox();
    void fitToContent();

    QWidget* m_content;
    QLineEdit* m_code;
    QPushButton* m_validate;
    BusyIndicator* m_busy;
    QLabel* m_messageBox;
    QWidget* m_agencyBox;
    QGridLayout* m_agencyRows;
    QPushButton* m_cancel;
    QPushButton* m_confirm;

    bool m_validating = false;
    bool m_installing = false;
    bool m_validated = false;
    // The code the details belong to: the one an installation asks for.
    QString m_validatedCode;
    bool m_closed = false;
    std::optional<QString> m_message;
    std::optional<AgencyAnswer::Agency> m_agencyData;
    std::optional<bool> m_outcome;
};
