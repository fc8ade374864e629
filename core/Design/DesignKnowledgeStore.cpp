/*
 * Downloads each vendor's documentation into a local corpus folder and tells the index which
 * folders to read. vendors() pairs a page list's address with the functions that extract page
 * addresses and turn them into file paths; sync() takes the vendors in turn, fetching the list,
 * then the pages in parallel, then removing files the list no longer names. sync() takes no lock
 * of its own, so its caller must keep two runs off the same corpus. The folder names in sources()
 * must equal the vendors' library names, or the index would look where nothing is written.
 */
#include "core/Design/DesignKnowledgeStore.h"

#include "core/Design/DesignKnowledgeSites.h"
#include "core/Design/DesignResources.h"

#include "core/Foundation/Error.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"
#include "core/Net/SecureOrigin.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QThreadPool>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace mirovanti::DesignKnowledgeStore {

namespace {

// Tests point the sync at a stand-in; anything but https or loopback http keeps the real site.
QString storeOrigin(const char* variable, const QString& fallback)
{
    const QUrl url(qEnvironmentVariable(variable), QUrl::StrictMode);
    // Only a bare origin is accepted: no user name, query, fragment or path beyond a single slash.
    // An unset variable gives an invalid URL and so the fallback.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || (!url.path().isEmpty() && url.path() != u"/")
        || url.hasQuery() || url.hasFragment())
        return fallback;
    if (!isSecureOrigin(url))
        return fallback;
    // Dropping the path removes a trailing slash, which matters because callers append paths that
    // begin with one.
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
    // Repeated links are fetched once, in the order of their first appearance. Without this, two
    // workers could write the same file at the same time.
    QSet<QString> seen;
    for (const QRegularExpressionMatch& match : expression.globalMatch(text)) {
        if (match.capturedStart(1) < 0)
            continue;
        const QString candidate = base + match.captured(1);
        if (seen.contains(candidate))
            continue;
        seen.insert(candidate);
        // A space becomes %20 and a `#` becomes %23, so strict parsing succeeds and no part is
        // split off as a fragment. decodedPath() reverses this for the file name.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(candidate, fragmentAllowed));
        const QUrl url(encoded, QUrl::StrictMode);
        // Links that do not form a full address are dropped here, so they count neither as pages
        // nor as failures.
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

QString root()
{
    return AppPaths::support(QStringLiteral("design-knowledge"));
}

QString corpus()
{
    return root() + QStringLiteral("/corpus");
}

QString stampPath()
{
    return root() + QStringLiteral("/synced-at");
}

QString lockPath()
{
    return root() + QStringLiteral("/sync.lock");
}

std::optional<QString> guides()
{
    return DesignResources::directory(QStringLiteral("DesignKnowledge"));
}

std::unique_ptr<DesignKnowledgeIndex> openIndex()
{
    return std::make_unique<DesignKnowledgeIndex>(root() + QStringLiteral("/index.db"));
}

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
    // This list links by path, so the origin is put in front: `](/docs/v3/Plugins/Flip.md)`
    // captures the part from the slash to `.md`. The lazy match stops at the first `.md)` on the
    // line.
    return storeLinks(list, QStringLiteral(R"(\]\((/[^\n]*?\.md)\))"), gsapOrigin());
}

QStringList motionPages(const QString& list)
{
    // This list holds full addresses, so the base below is empty and the pattern itself admits
    // only links on this origin. Escaping makes the dots in the host match literally.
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
    // The path /docs/animate/ becomes docs/animate.md. The trailing slash has to go first, or the
    // result would be a file named just `.md` inside a folder.
    QString path = decodedPath(address).mid(1);
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path + QStringLiteral(".md");
}

std::vector<Vendor> vendors()
{
    // The last field makes fetch() ask for markdown and insist on getting it. The gsap addresses
    // already end in .md, while the motion ones need not, so there the header selects the text
    // form.
    return {{QStringLiteral("gsap"), gsapOrigin() + QStringLiteral("/llms.txt"), gsapPages, gsapLocalPath, false},
            {QStringLiteral("motion"), motionOrigin() + QStringLiteral("/llms.txt"), motionPages, motionLocalPath, true}};
}

std::optional<QByteArray> fetch(const QString& address, bool markdown)
{
    // A network manager must be used on the thread it belongs to, and pool threads call this
    // function, so each call has its own.
    QNetworkAccessManager network;
    QNetworkRequest request {QUrl(address, QUrl::StrictMode)};
    request.setTransferTimeout(30000);
    request.setRawHeader("User-Agent", "Mirovanti design-knowledge");
    if (markdown)
        request.setRawHeader("Accept", "text/markdown");
    // Up to three tries without a pause, for any kind of failure; the 30-second limit applies to
    // each transfer when no data moves.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QNetworkReply* reply = network.get(request);
        QEventLoop wait;
        QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
        if (!reply->isFinished())
            wait.exec();
        // With markdown requested, a web page answered with status 200 still counts as a failure,
        // so it is not stored as documentation.
        const bool ok = reply->error() == QNetworkReply::NoError
            && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200
            && (!markdown || reply->rawHeader("Content-Type").contains("markdown"));
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        if (ok)
            return body;
    }
    return std::nullopt;
}

namespace {

SyncReport syncOne(const Vendor& vendor, const QString& folder)
{
    SyncReport report {vendor.library};
    const std::optional<QByteArray> list = fetch(vendor.indexURL, false);
    // The decoder works lazily: building the QString performs the conversion, and only then does
    // hasError() tell whether the list was valid UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = list ? QString(utf8(*list)) : QString();
    // Returning here leaves the stored pages untouched and `pages` at 0, the mark
    // formatFailedSync() looks for.
    if (!list || utf8.hasError()) {
        report.failed = {vendor.indexURL};
        return report;
    }
    const QStringList addresses = vendor.pages(text);
    report.pages = int(addresses.size());
    // Filled by the calling thread alone, so it needs no lock. It includes pages that later fail,
    // which protects their earlier copies from removal.
    QSet<QString> listed;
    QMutex reportLock;
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    for (const QString& address : addresses) {
        const QString localPath = vendor.localPath(address);
        listed.insert(localPath);
        // The address and path are copied because the loop moves on before the job runs. The other
        // captures are references, valid because waitForDone() comes before the return.
        pool.start([&, address, localPath] {
            bool stored = false;
            // A path with `..` could name a file outside `folder`, so it is not fetched and counts
            // as failed.
            if (!localPath.isEmpty() && !localPath.contains(QLatin1String(".."))) {
                if (const std::optional<QByteArray> page = fetch(address, vendor.acceptsMarkdown)) {
                    const QString file = folder + u'/' + localPath;
                    makeSupportFolder(QFileInfo(file).path());
                    try {
                        stored = writeSupportFile(file, *page);
                    } catch (const Error&) {
                    }
                }
            }
            // Taken after the download and the write, so workers do not hold each other up on the
            // network.
            QMutexLocker locked(&reportLock);
            if (stored)
                ++report.written;
            else
                report.failed.append(address);
        });
    }
    pool.waitForDone();
    // A page that failed keeps its earlier copy: only pages the list no longer names go.
    if (report.failed.size() * 10 < report.pages) {
        // Reached when fewer than a tenth of the pages failed: of 350 pages, 34 failures (340 <
        // 350) allow removal and 35 do not. A list without links gives 0 < 0, so it cannot empty
        // the folder.
        for (const QString& path : DesignKnowledgeIndex::markdownFiles(folder)) {
            if (listed.contains(path))
                continue;
            QFile::remove(folder + u'/' + path);
            ++report.removed;
        }
    }
    return report;
}

} // namespace

std::vector<SyncReport> sync(const QString& corpus, const std::vector<Vendor>& vendors)
{
    std::vector<SyncReport> reports;
    // Each vendor adds one report even when it fails, so one site being down does not stop the
    // other.
    for (const Vendor& vendor : vendors)
        reports.push_back(syncOne(vendor, corpus + u'/' + vendor.library));
    return reports;
}

std::vector<DesignKnowledgeIndex::Source> sources(const QString& corpus, const std::optional<QString>& guides)
{
    std::vector<DesignKnowledgeIndex::Source> result;
    // Without a guides folder the index is built from the downloaded docs alone.
    if (guides)
        result.push_back({*guides, QStringLiteral("guide"), std::nullopt, false});
    result.push_back({corpus + QStringLiteral("/gsap"), QStringLiteral("gsap"), gsapOrigin() + u'/', true});
    result.push_back({corpus + QStringLiteral("/motion"), QStringLiteral("motion"), motionOrigin() + u'/', true});
    return result;
}

} // namespace mirovanti::DesignKnowledgeStore
