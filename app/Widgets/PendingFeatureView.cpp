/*
 * Builds a fixed placeholder, a heading over a wrapping secondary text, entirely in its
 * constructor.
 */
#include "app/Widgets/PendingFeatureView.h"

#include "app/Widgets/SettingsBlocks.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mirovanti {

PendingFeatureView::PendingFeatureView(const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(6);
    // This stretch and the equal one after the labels share the spare height, which keeps the pair
    // centred at whatever height the view gets.
    column->addStretch(1);
    QLabel* heading = settingsLabel(title, 15, QFont::DemiBold, false, this);
    heading->setAlignment(Qt::AlignCenter);
    QLabel* body = settingsLabel(detail, 12, QFont::Normal, true, this);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    column->addWidget(heading);
    column->addWidget(body);
    column->addStretch(1);
}

} // namespace mirovanti
