#pragma once

#include <QString>

namespace mirovanti {

// The arithmetic of a browser tab's page, apart from any web view.
namespace WebPageRules {

// The layout widths a person can choose for a tab's desktop layout, in points.
inline constexpr double desktopWidths[] = {1280, 1440, 1728, 1920};

// The zoom that lays a page out at the desktop width and scales it into the
// pane: 1 without a pane or desktop width, else their ratio within 0.2 … 1.
double fitZoom(double paneWidth, double desktopWidth);
// A manual zoom step from the zoom in force, within 0.1 … 3.0.
double steppedZoom(double zoom, double delta);
// The factor the engine is given: it takes nothing below 0.25.
double engineZoom(double zoom);

// The unread count a mail or chat page puts in its title: "(3) Inbox - Mail"
// and "Inbox (12) - someone" give 3 and 12, "(1,204) Feed" 1204, any other 0.
int unreadCount(const QString& title);

// The one user agent every tab sends: a desktop browser on this machine's
// operating system and architecture.
QString userAgent();

} // namespace WebPageRules
} // namespace mirovanti
