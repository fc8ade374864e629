/*
 * Small stateless rules for a web page's zoom, the count shown in its title and the user agent it
 * sends. A fitted or stepped zoom can be lower than the engine accepts, so engineZoom raises it
 * separately.
 */
#include "app/Models/WebPageRules.h"

#include <QSysInfo>
#include <algorithm>
#include <optional>

namespace mirovanti::WebPageRules {

double fitZoom(double paneWidth, double desktopWidth)
{
    if (paneWidth <= 0 || desktopWidth <= 0)
        return 1.0;
    // A 640-wide pane at 1280 gives 0.5; one of 1600 is held at 1, so a page is never enlarged to
    // fit.
    return std::clamp(paneWidth / desktopWidth, 0.2, 1.0);
}

double steppedZoom(double zoom, double delta)
{
    return std::clamp(zoom + delta, 0.1, 3.0);
}

double engineZoom(double zoom)
{
    return std::max(zoom, 0.25);
}

namespace {

// The number between "<prefix>(" at the start of the title and the first ")".
std::optional<int> markedCount(const QString& title, const QString& prefix)
{
    const QString marker = prefix + QLatin1Char('(');
    if (!title.startsWith(marker))
        return std::nullopt;
    const qsizetype close = title.indexOf(QLatin1Char(')'));
    // Covers a missing ")", where indexOf gives -1.
    if (close < marker.size())
        return std::nullopt;
    QString digits;
    for (const QChar c : title.mid(marker.size(), close - marker.size()))
        if (c.isDigit())
            digits += c;
    bool ok = false;
    // Conversion fails without digits, as in "(Draft)", or when the number overflows an int; both
    // give none.
    const int count = digits.toInt(&ok);
    return ok ? std::optional(count) : std::nullopt;
}

} // namespace

int unreadCount(const QString& title)
{
    const QString trimmed = title.trimmed();
    if (const auto count = markedCount(trimmed, QString()))
        return *count;
    return markedCount(trimmed, QStringLiteral("Inbox ")).value_or(0);
}

QString userAgent()
{
    QString system = QSysInfo::kernelType();
    // Guards the index below against an empty string; "linux" becomes "Linux".
    if (!system.isEmpty())
        system[0] = system[0].toUpper();
    return QStringLiteral("Mozilla/5.0 (X11; %1 %2) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.3 Safari/605.1.15")
        .arg(system, QSysInfo::currentCpuArchitecture());
}

} // namespace mirovanti::WebPageRules
