/*
 * Shares one web profile per design folder among its canvas pages and serves the preview shell's
 * library scripts from local copies. forDesignDir() returns the living profile or builds one,
 * whose constructor loads the scripts into a process-wide loopback server and installs an
 * interceptor that redirects the known script addresses there. Other requests go through and are
 * noted. The profile table and the script folder override are plain statics without a lock, and
 * the override has to be set before a profile is built to affect it.
 */
#include "app/Canvas/BrisentaPreviewProfile.h"

#include "app/Design/DesignPreviewProfile.h"
#include "app/Design/DesignRuntime.h"
#include "core/Brisenta/BrisentaPreviewShell.h"
#include "core/Design/DesignResources.h"
#include "core/Foundation/StoredFile.h"
#include "core/Net/LoopbackHttpServer.h"

#include <QDir>
#include <QHash>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <array>
#include <utility>

namespace mirovanti {

namespace {

// The shipped scripts, answered on the loopback: the page loads four of them
// with "crossorigin", and after the redirect only an answer that allows any
// origin is accepted, which a designrt reply of this Qt cannot carry.
class ShippedScripts {
public:
    // The first call builds the server and starts listening; it then lives until the program
    // exits, so the profiles share one port.
    static ShippedScripts& shared()
    {
        static ShippedScripts scripts;
        return scripts;
    }
    // The address under which the folder's scripts are answered.
    QString base(const std::optional<QString>& directory, const std::array<std::pair<QString, QString>, 5>& files)
    {
        const QString key = directory.value_or(QString());
        if (!m_prefixes.contains(key)) {
            // Numbered by the count before the insert: the first folder gets "/0/", the second
            // "/1/". Entries are not removed, so a number is not reused.
            const QString prefix = QStringLiteral("/%1/").arg(m_prefixes.size());
            m_prefixes.insert(key, prefix);
            for (const auto& entry : files) {
                // A missing copy stays unanswered, and the page says its runtime did not load.
                if (!directory)
                    continue;
                // Read once per folder and kept in memory; a file changed on disk later is not
                // picked up by this process.
                if (const std::optional<QByteArray> script = readRegularFile(key + QLatin1Char('/') + entry.second))
                    m_bytes.insert(prefix + entry.second, *script);
            }
        }
        return QStringLiteral("http://127.0.0.1:%1").arg(m_server.port()) + m_prefixes.value(key);
    }

private:
    // The handler captures this and reads m_bytes, which is declared after m_server and so built
    // later. Listening therefore starts in the body, when the members exist.
    ShippedScripts()
        : m_server(
            [this](const HttpRequest& request, const HttpReply& reply) {
                HttpResponse response;
                using Header = std::pair<QByteArray, QByteArray>;
                // The whole request target must match a stored path, so one with a query string
                // gets the 404.
                const auto found = m_bytes.constFind(request.target);
                if (request.method == QLatin1String("GET") && found != m_bytes.constEnd()) {
                    response.body = *found;
                    response.headers.append(Header("Content-Type", "text/javascript; charset=utf-8"));
                    response.headers.append(Header("Access-Control-Allow-Origin", "*"));
                    // Long caching fits because the bytes under a prefix stay the same once filed.
                    response.headers.append(Header("Cache-Control", "max-age=31536000, immutable"));
                } else {
                    response.status = 404;
                    response.reason = "Not Found";
                }
                // Set after both branches, so the 404 also states its length.
                response.headers.append(Header("Content-Length", QByteArray::number(response.body.size())));
                reply.send(response);
            },
            HttpHeadVerdict::readOn)
    {
        m_server.listen();
    }

    LoopbackHttpServer m_server;
    QHash<QString, QString> m_prefixes; // by folder
    QHash<QString, QByteArray> m_bytes; // by path
};

// Weak pointers, so the table does not keep a profile alive; the views holding it decide how long
// it lives.
QHash<QString, std::weak_ptr<BrisentaPreviewProfile>>& canvasProfiles()
{
    static QHash<QString, std::weak_ptr<BrisentaPreviewProfile>> profiles;
    return profiles;
}

std::optional<QString>& scriptsOverride()
{
    static std::optional<QString> directory;
    return directory;
}

// The shipped copy of each address the page names.
const std::array<std::pair<QString, QString>, 5>& shippedScripts()
{
    static const std::array<std::pair<QString, QString>, 5> files {{
        {BrisentaPreviewShell::tailwindScript, QStringLiteral("tailwindcss.js")},
        {BrisentaPreviewShell::reactScript, QStringLiteral("react.production.min.js")},
        {BrisentaPreviewShell::reactDOMScript, QStringLiteral("react-dom.production.min.js")},
        {BrisentaPreviewShell::babelScript, QStringLiteral("babel.min.js")},
        {BrisentaPreviewShell::htmlToImageScript, QStringLiteral("html-to-image.js")},
    }};
    return files;
}

} // namespace

// Sorts a page's requests: the design scheme, data addresses and the local script server are left
// alone, fonts go to DesignPreviewProfile, shipped scripts are redirected, and the rest is noted
// in passed but not blocked.
class BrisentaPreviewProfile::Interceptor : public QWebEngineUrlRequestInterceptor {
public:
    explicit Interceptor(QString base)
        : m_base(std::move(base))
    {
    }
    QList<QUrl> redirected;
    QList<QUrl> passed;

    // Called on the UI thread.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        // Keeps local script addresses out of both lists. Since the base ends in a slash, "/1/"
        // does not also match "/10/".
        if (url.scheme() == DesignRuntime::scheme || url.scheme() == QLatin1String("data")
            || url.toString().startsWith(m_base))
            return;
        if (DesignPreviewProfile::answerFonts(info, redirected))
            return;
        for (const auto& [address, file] : shippedScripts()) {
            QUrl shipped(address);
            if (shipped.path().isEmpty())
                shipped.setPath(QStringLiteral("/")); // as the page asks for the bare host
            // The full address is compared, so the same library under another version or with an
            // added query is not redirected and ends up in passed.
            if (url == shipped) {
                redirected.push_back(url);
                info.redirect(QUrl(m_base + file));
                return;
            }
        }
        passed.push_back(url);
    }

private:
    QString m_base;
};

std::shared_ptr<BrisentaPreviewProfile> BrisentaPreviewProfile::forDesignDir(const QString& designDir)
{
    // Makes "/a/b/" and "/a/./b" share the profile of "/a/b". This works on the text alone;
    // symbolic links are not resolved.
    const QString key = QDir::cleanPath(designDir);
    // The lookup creates an empty entry for a new folder. The reference is written to after the
    // profile is built, so building one must not insert into this table, which could move the
    // entry.
    std::weak_ptr<BrisentaPreviewProfile>& entry = canvasProfiles()[key];
    std::shared_ptr<BrisentaPreviewProfile> profile = entry.lock();
    if (!profile) {
        profile = std::make_shared<BrisentaPreviewProfile>(key);
        entry = profile;
    }
    return profile;
}

void BrisentaPreviewProfile::useScripts(const std::optional<QString>& directory)
{
    // Read when a profile is built: existing ones keep their script address, and none returns to
    // the shipped folder.
    scriptsOverride() = directory;
}

BrisentaPreviewProfile::BrisentaPreviewProfile(const QString& designDir)
    : m_designDir(designDir)
    , m_design(std::make_unique<DesignPreviewProfile>(designDir, DesignPreviewProfile::Network::ownersInterceptor))
{
    const std::optional<QString> directory
        = scriptsOverride() ? scriptsOverride() : DesignResources::directory(QStringLiteral("CanvasRuntime"));
    m_interceptor = std::make_unique<Interceptor>(ShippedScripts::shared().base(directory, shippedScripts()));
    // The web profile stores a bare pointer and takes no ownership; m_interceptor keeps the object
    // alive.
    profile()->setUrlRequestInterceptor(m_interceptor.get());
}

BrisentaPreviewProfile::~BrisentaPreviewProfile()
{
    // Unhooked before the members are destroyed, so the web profile is not left pointing at a
    // deleted interceptor.
    profile()->setUrlRequestInterceptor(nullptr);
    const auto entry = canvasProfiles().constFind(m_designDir);
    // The last shared owner is already gone when the destructor runs, so this profile's own entry
    // reads as expired. An entry that holds a living profile is left in place.
    if (entry != canvasProfiles().constEnd() && entry->expired())
        canvasProfiles().erase(entry);
}

QWebEngineProfile* BrisentaPreviewProfile::profile() const
{
    return m_design->profile();
}

DesignRuntime::SchemeHandler* BrisentaPreviewProfile::handler() const
{
    return m_design->handler();
}

const QList<QUrl>& BrisentaPreviewProfile::redirected() const
{
    // A reference to the interceptor's own list: it grows as pages make requests and is valid as
    // long as this profile.
    return m_interceptor->redirected;
}

const QList<QUrl>& BrisentaPreviewProfile::passed() const
{
    return m_interceptor->passed;
}

} // namespace mirovanti
