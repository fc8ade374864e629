/*
 * Lays out one card per engine of the model and edits the list of ticked engines for the screen
 * that keeps it. No copy of the list is held here: ticks are read through the selection's `get`,
 * written through its `set`, and then read again on every card. Each `changed` of the model runs
 * refresh(), which sets the Refresh button and, outside the settings, waits for the first check to
 * end so that engines it did not find can be unticked.
 */
#include "app/Views/Onboarding/EngineSetupView.h"

#include "app/Models/EngineInstaller.h"
#include "app/Views/Onboarding/EngineSetupCard.h"
#include "app/Views/Onboarding/EngineSetupModel.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SettingsBlocks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

namespace mirovanti {

// Cards are made once, from the engines the model has now. The view keeps a reference to the
// model, which must outlive it.
EngineSetupView::EngineSetupView(EngineSetupModel& model, EngineSelection selection, bool settings, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_selection(std::move(selection))
    , m_title(settings ? QStringLiteral("Agent engines") : QStringLiteral("Choose your engines"))
    , m_untickAfterCheck(!settings)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(settingsLabel(m_title, 14, QFont::DemiBold, false, this));
    header->addStretch(1);
    m_refresh = new ActionButton(QStringLiteral("Refresh"), ActionButton::Size::small, this);
    connect(m_refresh, &QAbstractButton::clicked, &model, &EngineSetupModel::refresh);
    header->addWidget(m_refresh);
    column->addLayout(header);

    for (EngineInstaller* installer : model.engines()) {
        const HarnessProvider provider = installer->provider();
        // `provider` is captured by value because both callbacks run long after this turn of the
        // loop.
        const auto selected = [this, provider] {
            const std::vector<HarnessProvider> list = m_selection.get();
            return std::find(list.begin(), list.end(), provider) != list.end();
        };
        // The engine leaves the list and, ticked, comes back at its end: the list keeps the order of the ticks.
        const auto select = [this, provider](bool on) {
            // Removing before adding also rules out duplicates: with claude and codex listed,
            // ticking claude gives codex, claude.
            std::vector<HarnessProvider> list = m_selection.get();
            list.erase(std::remove(list.begin(), list.end(), provider), list.end());
            if (on)
                list.push_back(provider);
            m_selection.set(std::move(list));
            // Reads the ticks back from the stored list, so the boxes show what the screen kept
            // even if it differs from what was clicked.
            syncSelection();
        };
        auto* card = new EngineSetupCard(*installer, selected, select, settings, this);
        column->addWidget(card);
        m_cards.push_back(card);
    }

    QLabel* caption = settingsCaption(
        QStringLiteral("Choose at least one installed engine. Unknown sign-in status can be checked by signing in."),
        this);
    caption->setTextFormat(Qt::PlainText);
    column->addWidget(caption);

    connect(&model, &EngineSetupModel::changed, this, &EngineSetupView::refresh);
    refresh();
}

void EngineSetupView::syncSelection()
{
    for (EngineSetupCard* card : m_cards)
        card->syncSelection();
}

QString EngineSetupView::title() const
{
    return m_title;
}

// Null for a provider without a card, which untickMissing() counts on.
EngineSetupCard* EngineSetupView::card(HarnessProvider provider) const
{
    for (EngineSetupCard* card : m_cards)
        if (card->engine().provider() == provider)
            return card;
    return nullptr;
}

QStringList EngineSetupView::shownStatuses() const
{
    QStringList shown;
    for (const EngineSetupCard* card : m_cards) {
        QString line = EngineSetupCard::displayName(card->engine().provider()) + QStringLiteral(": ")
            + card->statusLine()->text();
        if (const QString action = card->action(); !action.isEmpty())
            line += QStringLiteral(" · ") + action;
        shown << line;
    }
    return shown;
}

// Unticking takes two steps: a call during a check notes that it was seen, and the first call
// after it ends acts on the result. A `changed` that arrives before any check does nothing to the
// ticks, as no executable has been looked for yet.
void EngineSetupView::refresh()
{
    m_refresh->setEnabled(!m_model.isChecking() && !m_model.anyBusy());
    if (m_untickAfterCheck && m_model.isChecking())
        m_checkSeen = true;
    else if (m_untickAfterCheck && m_checkSeen)
        untickMissing();
}

void EngineSetupView::untickMissing()
{
    // Once: an engine ticked again afterwards is the person's choice.
    m_untickAfterCheck = false;
    std::vector<HarnessProvider> list = m_selection.get();
    // A listed provider without a card is kept, since nothing is known about it.
    const auto missing = [this](HarnessProvider provider) {
        const EngineSetupCard* shown = card(provider);
        return shown && !shown->engine().status().executable;
    };
    const auto kept = std::remove_if(list.begin(), list.end(), missing);
    // Nothing was missing, so the selection is not written at all.
    if (kept == list.end())
        return;
    list.erase(kept, list.end());
    m_selection.set(std::move(list));
    syncSelection();
}

} // namespace mirovanti
