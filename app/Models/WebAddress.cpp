/*
 * Turns typed text into a URL by trying the strictest reading first: a full URL, then a bare host
 * with a scheme put in front, then a search. The other entry points reuse the same parsing helpers
 * with simpler rules, and each of them trims the text itself.
 */
#include "app/Models/WebAddress.h"

#include <QStringList>
#include <algorithm>

namespace mirovanti::WebAddress {

namespace {

const QStringList& localHostNames()
{
    static const QStringList names = {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"),
                                      QStringLiteral("0.0.0.0"), QStringLiteral("[::1]")};
    return names;
}

// A URL as typed: a scheme with a host, or a file.
std::optional<QUrl> typedURL(const QString& trimmed)
{
    const QUrl url(trimmed, QUrl::StrictMode);
    // The host check matters for "localhost:3000", which parses as a URL with the scheme
    // "localhost" and no host; rejecting it lets the caller add a scheme.
    if (url.isValid() && !url.scheme().isEmpty() && (!url.host().isEmpty() || url.isLocalFile()))
        return url;
    return std::nullopt;
}

std::optional<QUrl> parsedURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() ? std::optional(url) : std::nullopt;
}

// The text before any path and port; a bracketed IPv6 address keeps its colons.
QString hostPart(const QString& trimmed)
{
    // "localhost:3000/docs" gives "localhost", and "[::1]:8080/x" gives "[::1]".
    const QStringList pieces = trimmed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString head = pieces.isEmpty() ? QString() : pieces.first();
    if (head.startsWith(QLatin1Char('['))) {
        const qsizetype close = head.indexOf(QLatin1Char(']'));
        return close < 0 ? head : head.left(close + 1);
    }
    const QStringList parts = head.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.first();
}

bool isIPv4Like(const QString& host)
{
    // Only the characters are checked, not the number of parts or their range.
    return !host.isEmpty()
        && std::all_of(host.begin(), host.end(), [](QChar c) { return c.isDigit() || c == QLatin1Char('.'); });
}

} // namespace

std::optional<QUrl> resolve(const QString& text, SearchEngine engine)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (const auto url = typedURL(trimmed))
        return url;
    const QString host = hostPart(trimmed);
    const bool isLocal = localHostNames().contains(host);
    // A space rules out an address even when a dot is present, so "what is node.js" becomes a
    // search.
    const bool hostLike = !trimmed.contains(QLatin1Char(' ')) && (host.contains(QLatin1Char('.')) || isLocal);
    if (hostLike) {
        const QString scheme = isLocal || isIPv4Like(host) ? QStringLiteral("http") : QStringLiteral("https");
        // The whole text is used, keeping port and path; if it does not parse, the search below
        // takes over.
        if (const auto url = parsedURL(scheme + QStringLiteral("://") + trimmed))
            return url;
    }
    return searchURL(engine, trimmed);
}

std::optional<QUrl> normalized(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (const auto url = typedURL(trimmed))
        return url;
    return parsedURL(QStringLiteral("http://") + trimmed);
}

std::optional<QUrl> httpFallback(const QString& text, const QUrl& resolved)
{
    const QString trimmed = text.trimmed();
    // An address typed with https is never retried over plain HTTP.
    if (resolved.scheme() != QLatin1String("https") || trimmed.toLower().startsWith(QLatin1String("https://"))
        || trimmed.contains(QLatin1Char(' ')))
        return std::nullopt;
    return parsedURL(QStringLiteral("http://") + trimmed);
}

} // namespace mirovanti::WebAddress
