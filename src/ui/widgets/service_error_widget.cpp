/*
 * Builds a fixed card once (warning icon, heading, explanation, status label, retry button) and
 * below it a layout of per-service lines that refresh rebuilds from AppService's status map. The
 * retry button only forwards its click as retryRequested and does not call refresh, so the owner
 * must call refresh to show the states after a restart.
 */
#include "ui/widgets/service_error_widget.h"

#include "core/services/app_service.h"
#include "ui/theme/icons.h"
#include "ui/theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QVBoxLayout>

ServiceErrorWidget::ServiceErrorWidget(QWidget* parent)
    : QFrame(parent)
    , m_lines(new QVBoxLayout()) {
    setObjectName(QStringLiteral("serviceErrorWidget"));
    setAccessibleName(QStringLiteral("Problema con los servicios"));
    Theme::styleCard(this, Theme::errorBackground(), Theme::error());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    auto* header = new QHBoxLayout();
    auto* icon = new QLabel(this);
    icon->setPixmap(Icons::warning(Theme::error()).pixmap(28, 28));
    header->addWidget(icon);
    auto* heading = new QLabel(QStringLiteral("Problema con los servicios"), this);
    heading->setObjectName(QStringLiteral("serviceErrorHeading"));
    heading->setFont(Theme::bodyFont(18, QFont::Bold));
    Theme::setTextColour(heading, Theme::error());
    header->addWidget(heading, 1);
    column->addLayout(header);

    auto* explanation = new QLabel(QStringLiteral("Algunos servicios no están disponibles. La "
                                                  "aplicación puede funcionar con funcionalidad "
                                                  "limitada."),
                                   this);
    explanation->setObjectName(QStringLiteral("serviceErrorText"));
    explanation->setWordWrap(true);
    explanation->setFont(Theme::bodyFont(15));
    column->addWidget(explanation);

    auto* statusRow = new QHBoxLayout();
    auto* label = new QLabel(QStringLiteral("Estado de servicios:"), this);
    label->setFont(Theme::bodyFont(15, QFont::Bold));
    statusRow->addWidget(label, 1);
    auto* retry = new QPushButton(QStringLiteral("Reintentar"), this);
    retry->setObjectName(QStringLiteral("serviceErrorRetry"));
    retry->setIcon(Icons::refresh(Theme::onPrimary()));
    Theme::styleFilledButton(retry, 15, Theme::error());
    connect(retry, &QPushButton::clicked, this, &ServiceErrorWidget::retryRequested);
    statusRow->addWidget(retry);
    column->addLayout(statusRow);

    m_lines->setSpacing(4);
    column->addLayout(m_lines);
    // The first fill runs here, so the card shows the states from the moment it is built.
    refresh();
}

void ServiceErrorWidget::refresh() {
    // Takes each item off the layout and deletes both its widget and the item: the line widgets
    // are children of this frame, so taking them off the layout alone would leave them alive and
    // drawn.
    while (QLayoutItem* item = m_lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QVariantMap status = AppService::getServiceStatus();
    // One line per map entry, in the map's key order; any value that does not convert to true
    // shows as "No disponible".
    for (auto it = status.cbegin(); it != status.cend(); ++it) {
        const bool up = it.value().toBool();
        // Each line is one widget holding its icon and text, so deleting it on the next refresh
        // removes both.
        auto* line = new QWidget(this);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        auto* icon = new QLabel(line);
        icon->setPixmap(
            (up ? Icons::checkCircle(Theme::success()) : Icons::errorCircle(Theme::error()))
                .pixmap(18, 18));
        row->addWidget(icon);
        auto* text =
            new QLabel(it.key() + QStringLiteral(": ") +
                           (up ? QStringLiteral("Disponible") : QStringLiteral("No disponible")),
                       line);
        text->setObjectName(QStringLiteral("serviceErrorLine"));
        text->setFont(Theme::bodyFont(14));
        row->addWidget(text, 1);
        m_lines->addWidget(line);
    }
}
