#include "core/Design/DesignKnowledgeStore.h"

#include "core/Design/DesignKnowledgeSites.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace mirovanti::DesignKnowledgeStore {

namespace {

// Tests point the sync at a stand-in; anything but https or loopback http keeps the real site.
QString storeOrigin(const char* variable, const QString& fallback)
{
    const QUrl url(qEnvironmentVariable(variable), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || (!url.path().isEmpty() && url.path() != u"/")
        || url.hasQuery() || url.hasFragment())
        return fallback;
    const bool loopback = url.host() == u"localhost" || QHostAddress(url.host()).isLoopback();
    if (url.scheme() != u"https" && !(url.scheme() == u"http" && loopback))
        return fallback;
    return url.toString(QUrl::RemovePath | QUrl::FullyEncoded);
}

QStringList storeLinks(const QString& text, const QString& pattern, const QString& base)
{
    // Swift's URL-fragment set: unreserved characters, sub-delimiters, ":", "@", "/" and "?".
    static const QByteArray fragmentAllowed = "!$&'()*+,;=:@/?";
    const QRegularExpression expression(pattern);
    QStringList addresses;
    if (!expression.isValid())
        return addresses;
    QSet<QString> seen;
    for (const QRegularExpressionMatch& match : expression.globalMatch(text)) {
        if (match.capturedStart(1) < 0)
            continue;
        const QString candidate = base + match.captured(1);
        if (seen.contains(candidate))
            continue;
        seen.insert(candidate);
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(candidate, fragmentAllowed));
        const QUrl url(encoded, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
            addresses.append(encoded);
    }
    return addresses;
}

QString decodedPath(const QString& address)
{
    return QUrl(address).path(QUrl::FullyDecoded);
}

} // namespace

QString gsapOrigin()
{
    return storeOrigin("MIROVANTI_DESIGN_KNOWLEDGE_GSAP_ORIGIN", DesignKnowledgeSites::gsapOrigin);
}

QString motionOrigin()
{
    return storeOrigin("MIROVANTI_DESIGN_KNOWLEDGE_MOTION_ORIGIN", DesignKnowledgeSites::motionOrigin);
}

QStringList gsapPages(const QString& list)
{
    return storeLinks(list, QStringLiteral(R"(\]\((/[^\n]*?\.md)\))"), gsapOrigin());
}

QStringList motionPages(const QString& list)
{
    const QString pattern = QStringLiteral(R"(\]\((%1/[^)\s]+)\))").arg(QRegularExpression::escape(motionOrigin()));
    QStringList pages = storeLinks(list, pattern, QString());
    pages.removeIf([](const QString& address) { return QUrl(address).path().endsWith(QLatin1String(".xml")); });
    return pages;
}

QString gsapLocalPath(const QString& address)
{
    return decodedPath(address).mid(1);
}

QString motionLocalPath(const QString& address)
{
    QString path = decodedPath(address).mid(1);
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path + QStringLiteral(".md");
}

std::vector<DesignKnowledgeIndex::Source> sources(const QString& corpus, const std::optional<QString>& guides)
{
    std::vector<DesignKnowledgeIndex::Source> result;
    if (guides)
        result.push_back({*guides, QStringLiteral("guide"), std::nullopt, false});
    result.push_back({corpus + QStringLiteral("/gsap"), QStringLiteral("gsap"), gsapOrigin() + u'/', true});
    result.push_back({corpus + QStringLiteral("/motion"), QStringLiteral("motion"), motionOrigin() + u'/', true});
    return result;
}

} // namespace mirovanti::DesignKnowledgeStore
