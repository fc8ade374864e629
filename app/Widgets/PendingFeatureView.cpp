#include "app/Widgets/PendingFeatureView.h"

#include "app/Style/AppPalette.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SettingsBlocks.h"
#include "app/Widgets/SettingsModal.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

// The card of a pending panel, on the app surface.
class PendingFeatureCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), SettingsModalSurface::panelRadius, SettingsModalSurface::panelRadius);
        painter.fillPath(card, appSurface(colorScheme(palette())));
    }
};

} // namespace

PendingFeatureView::PendingFeatureView(const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(6);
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

SettingsModalSurface* presentPendingPanel(
    const QString& title, const QString& detail, std::function<void()> close, QWidget* host)
{
    auto* card = new PendingFeatureCard;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 16, 16);
    column->addWidget(new PendingFeatureView(title, detail, card), 1);
    auto* closeButton = new ActionButton(QStringLiteral("Close"), ActionButton::Size::regular, card);
    QObject::connect(closeButton, &QAbstractButton::clicked, card, [close] { close(); });
    column->addWidget(closeButton, 0, Qt::AlignRight);
    SettingsModalSurface::Panel panel;
    panel.size = [](QSize) { return QSize(460, 220); };
    auto* surface = new SettingsModalSurface(card, std::move(close), host, panel);
    surface->show();
    surface->raise();
    // Keys go to the panel, never to the view behind it.
    closeButton->setFocus();
    return surface;
}

} // namespace mirovanti
