/*
 * Turns a tab's identifier into the colour of its dot in two stages: color picks a named colour
 * from the tab's owner, then browserColor resolves that name for a light or dark palette.
 * shownColor chains the two with the browser's current agent tabs, and paint draws the result. No
 * chosen colour is kept here, so a new owner or palette takes effect at the caller's next paint.
 */
#include "app/Views/BrowserActivity/BrowserTabDot.h"

#include "app/Harness/Workspaces/BrowserAgentSessions.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/AgentLibrary.h"
#include "app/Style/SystemStyle.h"
#include "app/Web/GlobalBrowser.h"

#include <QPainter>

namespace mirovanti {

namespace {

BrowserColor engineDotColor(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude: return BrowserColor::purple;
    case HarnessProvider::codex: return BrowserColor::green;
    case HarnessProvider::gemini: return BrowserColor::cyan;
    }
    return BrowserColor::purple;
}

} // namespace

BrowserColor browserColor(TintColor tint)
{
    switch (tint) {
    case TintColor::blue: return BrowserColor::blue;
    case TintColor::purple: return BrowserColor::purple;
    case TintColor::pink: return BrowserColor::pink;
    case TintColor::red: return BrowserColor::red;
    case TintColor::orange: return BrowserColor::orange;
    case TintColor::yellow: return BrowserColor::yellow;
    case TintColor::green: return BrowserColor::green;
    case TintColor::teal: return BrowserColor::teal;
    case TintColor::gray: return BrowserColor::gray;
    }
    return BrowserColor::blue;
}

QColor browserColor(BrowserColor color, const QPalette& palette)
{
    // Indigo and cyan carry their own light and dark values; the other nine go through systemColor
    // with the tint of the same name.
    const bool dark = colorScheme(palette) == ColorScheme::dark;
    switch (color) {
    case BrowserColor::indigo: return dark ? QColor(94, 92, 230) : QColor(88, 86, 214);
    case BrowserColor::cyan: return dark ? QColor(100, 210, 255) : QColor(50, 173, 230);
    case BrowserColor::blue: return systemColor(TintColor::blue, palette);
    case BrowserColor::purple: return systemColor(TintColor::purple, palette);
    case BrowserColor::pink: return systemColor(TintColor::pink, palette);
    case BrowserColor::red: return systemColor(TintColor::red, palette);
    case BrowserColor::orange: return systemColor(TintColor::orange, palette);
    case BrowserColor::yellow: return systemColor(TintColor::yellow, palette);
    case BrowserColor::green: return systemColor(TintColor::green, palette);
    case BrowserColor::teal: return systemColor(TintColor::teal, palette);
    case BrowserColor::gray: return systemColor(TintColor::gray, palette);
    }
    return systemColor(TintColor::blue, palette);
}

BrowserColor BrowserTabDot::color(const QUuid& tabID, TintColor tint, const QHash<QString, QUuid>& agentTabs,
                                  const BrowserAgentSessions* store)
{
    std::optional<QString> owner;
    // QHash iterates in no fixed order, so the smallest key wins: with "codex" and "claude" both
    // on the tab, the owner ends as "claude".
    for (auto held = agentTabs.cbegin(); held != agentTabs.cend(); ++held)
        if (held.value() == tabID && (!owner || held.key() < *owner))
            owner = held.key(); // several keys for one tab: the same one every time
    if (!owner) {
        static constexpr BrowserColor palette[] = {BrowserColor::blue,   BrowserColor::purple, BrowserColor::teal,
                                                   BrowserColor::orange, BrowserColor::pink,   BrowserColor::indigo};
        int sum = 0;
        // The text is upper-cased first because letter case changes the byte sum and so the
        // colour. A sum of 1720 leaves 4 when divided by 6, which picks pink.
        for (const char byte : tabID.toString(QUuid::WithoutBraces).toUpper().toUtf8())
            sum += static_cast<unsigned char>(byte);
        return palette[sum % 6];
    }
    // Engine labels are compared before the agents and in any case, so an agent named like an
    // engine gets the engine's colour. This step needs no store.
    for (const HarnessProvider provider : {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini})
        if (owner->compare(label(provider), Qt::CaseInsensitive) == 0)
            return engineDotColor(provider);
    if (!store)
        return browserColor(tint);
    const HarnessSession* current = store->current();
    // Unlike the labels, slugs and names must match in case too. The first matching agent in the
    // library's order decides.
    for (const AgentDefinition& agent : AgentLibrary::library(current->projectPath).agents())
        if (agent.slug == *owner || agent.name == *owner)
            return browserColor(agent.tint);
    return engineDotColor(current->provider());
}

QColor BrowserTabDot::shownColor(const QUuid& tabID, TintColor tint, const GlobalBrowser& browser, const QPalette& palette)
{
    return browserColor(color(tabID, tint, browser.agentTabs(), BrowserAgentSessions::sharedIfLoaded()), palette);
}

void BrowserTabDot::paint(QPainter& painter, const QPointF& centre, const QColor& color, const QPalette& palette,
                          bool ringed)
{
    // Saving and restoring leaves the caller's pen, brush and hints as they were. The ring is a
    // filled circle of radius 4 drawn first; the dot of radius 3 covers all but its outer point.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (ringed) {
        painter.setBrush(appSurface(colorScheme(palette)));
        painter.drawEllipse(centre, 4, 4);
    }
    painter.setBrush(color);
    painter.drawEllipse(centre, 3, 3);
    painter.restore();
}

} // namespace mirovanti
