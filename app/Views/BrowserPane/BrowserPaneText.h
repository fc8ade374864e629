#pragma once

// What the browser pane says about a tab in words and symbols, apart from the
// widgets that show it.

#include "app/Models/SearchEngine.h"
#include "core/Web/DownloadsStore.h"

#include <QList>
#include <QString>
#include <optional>

namespace mirovanti::BrowserPaneText {

// The address field's symbol for the text it shows (the draft while
// editing, else the page's address).
QString iconForAddress(const QString& text, bool isPrivate);

// The page's address without its scheme: the host, and after it the rest,
// dimmed. An address without a host is all `rest`.
struct DisplayAddress {
    QString host;
    QString rest;
};
DisplayAddress displayAddress(const QString& currentURL);

QString placeholder(SearchEngine engine);
QString searchRowTitle(SearchEngine engine, const QString& query);
QString agentWarning(const QString& agentName);
QString agentBadge(const QString& agentName);

// The zoom as the indicator shows it: the percentage cut, not rounded.
QString zoomPercent(double zoom);
QString zoomTooltip(bool fitsDesktop, double desktopWidth, double zoom);

// The arc of the downloads button's ring: the mean progress of the running
// downloads, at least 8 %; none while nothing runs.
std::optional<double> downloadRingFraction(const QList<DownloadItem>& items);

// A title from a page or another browser as a menu item shows it, "&" kept.
QString menuTitle(const QString& title);

} // namespace mirovanti::BrowserPaneText
