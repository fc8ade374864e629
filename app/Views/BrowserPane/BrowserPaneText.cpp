/*
 * Turns a tab's state into the strings and symbol names that the pane shows. The functions keep no
 * state and touch no widgets, so each result depends on the arguments alone.
 */
#include "app/Views/BrowserPane/BrowserPaneText.h"

#include <QUrl>
#include <cmath>

namespace mirovanti::BrowserPaneText {

QString iconForAddress(const QString& text, bool isPrivate)
{
    if (isPrivate)
        return QStringLiteral("eyeglasses");
    // Text with a dot and no space counts as an address, so "example.com" gets the globe and "what
    // is 3.5" the magnifying glass.
    if (!text.contains(QLatin1Char(' ')) && text.contains(QLatin1Char('.')))
        return text.startsWith(QLatin1String("https")) ? QStringLiteral("lock.fill") : QStringLiteral("globe");
    return QStringLiteral("magnifyingglass");
}

DisplayAddress displayAddress(const QString& currentURL)
{
    const QUrl url(currentURL);
    const QString host = url.isValid() ? url.host() : QString();
    if (host.isEmpty())
        return {{}, currentURL};
    const qsizetype at = currentURL.indexOf(host);
    return {host, at < 0 ? QString() : currentURL.mid(at + host.size())};
}

QString placeholder(SearchEngine engine)
{
    return QStringLiteral("Search %1 or enter address").arg(displayName(engine));
}

QString searchRowTitle(SearchEngine engine, const QString& query)
{
    return QStringLiteral("Search ") + displayName(engine) + QStringLiteral(" for \u201c") + query + QStringLiteral("\u201d");
}

QString agentWarning(const QString& agentName)
{
    return agentName + QStringLiteral(" is working in this tab. Going somewhere else interrupts it.");
}

QString agentBadge(const QString& agentName) { return QStringLiteral("\u2726 ") + agentName + QStringLiteral(" is driving"); }

QString zoomPercent(double zoom) { return QString::number(static_cast<long long>(std::trunc(zoom * 100))) + QLatin1Char('%'); }

QString zoomTooltip(bool fitsDesktop, double desktopWidth, double zoom)
{
    if (fitsDesktop)
        return QStringLiteral("Laid out at %1px, scaled to fit").arg(static_cast<long long>(desktopWidth));
    return QStringLiteral("Zoomed to ") + zoomPercent(zoom);
}

std::optional<double> downloadRingFraction(const QList<DownloadItem>& items)
{
    double sum = 0;
    int running = 0;
    // Downloads that aren't running don't count. Two running at 0.2 and 0.6 give 0.4, and a single
    // one at 0.01 is raised to 0.08 so that an arc shows.
    for (const DownloadItem& item : items)
        if (item.isRunning()) {
            sum += item.progress;
            ++running;
        }
    if (running == 0)
        return std::nullopt;
    return std::max(sum / running, 0.08);
}

QString menuTitle(const QString& title)
{
    // Qt takes a single "&" in a menu text as the mark of a shortcut letter, so "Q&A" has to be
    // passed as "Q&&A".
    QString escaped = title;
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace mirovanti::BrowserPaneText
