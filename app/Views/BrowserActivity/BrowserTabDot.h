#pragma once

#include "core/Models/TintColor.h"

#include <QHash>
#include <QColor>
#include <QUuid>

class QPainter;
class QPalette;
class QPointF;

namespace mirovanti {

class BrowserAgentSessions;
class GlobalBrowser;

// The named system colours the browser agent's views mark tabs and engines with.
enum class BrowserColor { blue, purple, pink, red, orange, yellow, green, teal, gray, indigo, cyan };

BrowserColor browserColor(TintColor tint);
// The colour in the palette's appearance.
QColor browserColor(BrowserColor color, const QPalette& palette);

// The dot that stands for one browser tab, coloured by the agent that holds
// it; the views that show dots redraw when the app-wide browser changes.
namespace BrowserTabDot {

// The tab's owner (the key of `agentTabs` holding it) picks the colour: none
// gives one of six by the identifier's text, an engine's label that engine's
// colour, an agent of the current browser agent project that agent's tint,
// else the current conversation's engine; with the store not open, the tint.
BrowserColor color(const QUuid& tabID, TintColor tint, const QHash<QString, QUuid>& agentTabs,
                   const BrowserAgentSessions* store);
// The colour in the shared app-wide browser, with the store when it is open.
QColor shownColor(const QUuid& tabID, TintColor tint, const GlobalBrowser& browser, const QPalette& palette);
// A filled 6-point circle; ringed, in 1 point of the app's surface where dots overlap.
void paint(QPainter& painter, const QPointF& centre, const QColor& color, const QPalette& palette, bool ringed);

} // namespace BrowserTabDot

} // namespace mirovanti
