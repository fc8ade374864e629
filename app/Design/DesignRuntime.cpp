/*
 * Answers the web engine's requests for one custom scheme, first from generated documents held in
 * memory, then from the runtime's own lookup with the design root. serveDocument stores a page and
 * returns its address, requestStarted finds it again by path, and forgetDocument drops it, so a
 * page must stay stored for as long as its address may be loaded.
 */
#include "app/Design/DesignRuntime.h"

#include "core/Design/DesignPreviewPolicy.h"

#include <QBuffer>
#include <QUuid>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace mirovanti::DesignRuntime {

void registerScheme()
{
    QWebEngineUrlScheme designScheme(scheme.toLatin1());
    designScheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure, so the page's own features work as on https; CORS, so
    // html-to-image may read the design's images back.
    designScheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(designScheme);
}

SchemeHandler::SchemeHandler(std::optional<QString> root, QObject* parent)
    : SchemeHandler(std::move(root), DesignRuntimeResources::installed(), parent)
{
}

SchemeHandler::SchemeHandler(std::optional<QString> root, const DesignRuntimeResources::Runtime& runtime,
                             QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_root(std::move(root))
    , m_runtime(runtime)
{
}

namespace {

const QString documentPrefix = QStringLiteral("/document-");

} // namespace

QUrl SchemeHandler::serveDocument(const QByteArray& html)
{
    const QString path = documentPrefix + QStringLiteral("%1.html").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // The policy is added as the page is stored, so pages served before confineDocuments stay
    // without it.
    m_documents.insert(path, m_confined ? DesignPreviewPolicy::withPolicy(html) : html);
    // Dropping the leading slash makes the path relative, so it resolves against the shell base
    // URL.
    return QUrl(shellBaseURL).resolved(QUrl(path.mid(1)));
}

void SchemeHandler::forgetDocument(const QUrl& url)
{
    m_documents.remove(url.path());
}

bool SchemeHandler::isDocument(const QUrl& url)
{
    return url.scheme() == scheme && url.host() == QLatin1String("shell") && url.userInfo().isEmpty()
        && url.port() == -1 && url.path(QUrl::FullyEncoded).startsWith(documentPrefix);
}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    if (!url.isValid()) {
        job->fail(QWebEngineUrlRequestJob::UrlInvalid);
        return;
    }
    const auto document = m_documents.constFind(url.path(QUrl::FullyEncoded));
    // The table is keyed by path alone, so the scheme and host are checked too; the same path on
    // another host goes on to the runtime lookup.
    if (document != m_documents.constEnd() && isDocument(url)) {
        // The job is the buffer's parent, so the body lives until the job is gone.
        auto* body = new QBuffer(job);
        body->setData(*document);
        job->reply(QByteArrayLiteral("text/html"), body);
        return;
    }
    const DesignRuntimeResources::Response answer = m_runtime.response(url, m_root);
    if (answer.status != 200) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer(job);
    body->setData(answer.data);
    job->reply(answer.mimeType.toUtf8(), body);
}

} // namespace mirovanti::DesignRuntime
