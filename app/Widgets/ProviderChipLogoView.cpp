/*
 * Shows a provider's mark by handing the painting to ProviderChipLogo; size 16 makes an 18 by 18
 * widget with the mark at 1, 1.
 */
#include "app/Widgets/ProviderChipLogoView.h"

#include "app/Style/ProviderChipLogo.h"

#include <QPainter>

namespace mirovanti {

ProviderChipLogoView::ProviderChipLogoView(HarnessProvider provider, int size, QWidget* parent)
    : QWidget(parent)
    , m_provider(provider)
    , m_size(size)
{
    setFixedSize(size + 2, size + 2);
    // Clicks go to the widget beneath, such as a button holding the mark.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProviderChipLogoView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    ProviderChipLogo::paint(painter, QRectF(1, 1, m_size, m_size), m_provider, palette());
}

} // namespace mirovanti
