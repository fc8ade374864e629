/*
 * Keeps one modal surface over the host in step with the store: every presentationChanged runs
 * update, which builds card and surface when the card becomes presented and removes both when it
 * no longer is.
 */
#include "app/Views/Sheets/SheetOverlay.h"

#include "app/Diagnostics/Diagnostics.h"
#include "app/Store/ProjectStore.h"
#include "app/Widgets/SettingsModal.h"

#include <algorithm>

namespace mirovanti {

SheetOverlay::SheetOverlay(ProjectStore& store, QWidget* host, Card card)
    : QObject(host)
    , m_card(std::move(card))
    , m_host(host)
{
    connect(&store, &ProjectStore::presentationChanged, this, &SheetOverlay::update);
    update();
}

void SheetOverlay::update()
{
    if (!m_card.presented()) {
        if (m_surface) {
            m_surface->hide();
            // The close can start in the card itself, so the surface goes only when control is
            // back in the event loop.
            m_surface->deleteLater();
            Diagnostics::note(QStringLiteral("sheet"), QStringLiteral("none"));
        }
        m_surface = nullptr;
        m_sheet = nullptr;
        return;
    }
    // A card already up stays as it is, so a later change of the store does not lose its state.
    if (m_surface || !m_host)
        return;
    m_sheet = m_card.make(m_card.close);
    QWidget* sheet = m_sheet;
    SettingsModalSurface::Panel panel;
    panel.closesBeside = false;
    panel.size = [sheet, widest = m_card.width, fitsHeight = m_card.fitsHeight](QSize area) {
        // An area 500 wide holds the card to 452; in one 1000 wide a card of 600 keeps its 600.
        const int width = std::min(widest, std::max(0, area.width() - 48));
        const int wanted = sheet->heightForWidth(width);
        const int height = wanted > 0 ? wanted : sheet->sizeHint().height();
        return QSize(width, fitsHeight ? std::min(height, std::max(0, area.height() - 48)) : height);
    };
    m_surface = new SettingsModalSurface(sheet, m_card.close, m_host, panel);
    m_surface->show();
    m_surface->raise();
    Diagnostics::note(QStringLiteral("sheet"), m_card.shown(*sheet));
}

} // namespace mirovanti
