#include "app/Widgets/ProviderChipLogoView.h"

#include "app/Style/ProviderChipLogo.h"

#include <QPainter>

namespace mirovanti {

ProviderChipLogoView::ProviderChipLogoView(HarnessProvider provider, int size, QWidget* parent)
    : QWidget(parent)
    , m_provider(provider)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProviderChipLogoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ProviderChipLogo::paint(painter, QRectF(rect()), m_provider, palette());
}

} // namespace mirovanti
