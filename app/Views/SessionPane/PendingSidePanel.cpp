/*
 * Builds the whole panel once, in its constructor, and has no code that updates it later. The
 * surface and the content column share the one cell of a grid, so the content lies over the
 * surface. The buttons hold no state: a click only writes through the binding the button was
 * given.
 */
#include "app/Views/SessionPane/PendingSidePanel.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"
#include "app/Widgets/PanelSurface.h"
#include "app/Widgets/PendingFeatureView.h"
#include "app/Widgets/SymbolButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mirovanti {

PendingSidePanel::PendingSidePanel(HarnessPanels::Panel panel, QColor tint, PanelBinding isExpanded,
                                   std::optional<PanelBinding> isWide, QWidget* parent)
    : QWidget(parent)
    , m_panel(panel)
{
    const QString label = HarnessPanels::label(panel);
    setAccessibleName(label);
    auto* stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(new PanelSurface(12, this), 0, 0);

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 8, 8, 12);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(7);
    auto* symbol = new SymbolView(HarnessPanels::icon(panel), 13, content);
    symbol->setTint(tint);
    header->addWidget(symbol);
    auto* title = new QLabel(label, content);
    title->setFont(systemFont(12, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch();
    if (isWide) {
        // Read once: this value picks the symbol, the text and what a click writes. A panel built
        // wide offers "Narrow" and writes false on each click, so the opposite control needs a
        // newly built panel.
        const bool wide = isWide->get();
        m_wide = new SymbolButton(wide ? QStringLiteral("arrow.down.right.and.arrow.up.left")
                                       : QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                  wide ? QStringLiteral("Narrow") : QStringLiteral("Widen"), 24, 12, content);
        // The setter is copied into the handler because the constructor's parameters are gone by
        // the time of a click.
        connect(m_wide, &QAbstractButton::clicked, this, [set = isWide->set, wide] { set(!wide); });
        header->addWidget(m_wide);
    }
    m_close = new SymbolButton(QStringLiteral("xmark"), QStringLiteral("Close"), 24, 11, content);
    connect(m_close, &QAbstractButton::clicked, this, [set = isExpanded.set] { set(false); });
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(new PendingFeatureView(
                          QStringLiteral("Not available yet"),
                          QStringLiteral("This panel arrives with the part of Mirovanti that provides it."), content),
                      1);
    // Same cell as the surface; created after it, so it is stacked on top.
    stack->addWidget(content, 0, 0);
}

} // namespace mirovanti
