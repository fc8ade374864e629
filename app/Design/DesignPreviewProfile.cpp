#include "app/Design/DesignPreviewProfile.h"

#include "core/Design/DesignPreviewFonts.h"
#include "core/Design/DesignPreviewShell.h"

#include <QDir>
#include <QHash>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>

namespace mirovanti {

namespace {

QHash<QString, std::weak_ptr<DesignPreviewProfile>>& previewProfiles()
{
    static QHash<QString, std::weak_ptr<DesignPreviewProfile>> profiles;
    return profiles;
}

const DesignRuntimeResources::Runtime*& servedRuntime()
{
    static const DesignRuntimeResources::Runtime* runtime = nullptr;
    return runtime;
}

} // namespace

class DesignPreviewProfile::Interceptor : public QWebEngineUrlRequestInterceptor {
public:
    explicit Interceptor(std::optional<QString> tailwind)
        : m_tailwind(std::move(tailwind))
    {
    }
    QList<QUrl> redirected;
    QList<QUrl> refused;

    // Called on the UI thread.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        if (url.scheme() == DesignRuntime::scheme || url.scheme() == QLatin1String("data")
            || url.scheme() == QLatin1String("blob"))
            return;
        if (DesignPreviewProfile::answerFonts(info, redirected))
            return;
        if (m_tailwind && url == QUrl(DesignPreviewShell::tailwindScript)) {
            redirected.push_back(url);
            info.redirect(QUrl(*m_tailwind));
            return;
        }
        // The preview has no network: a remote image or fetch fails in the page
        // as it would in the shot, and the agent's lint names it.
        refused.push_back(url);
        info.block(true);
    }

private:
    std::optional<QString> m_tailwind;
};

bool DesignPreviewProfile::answerFonts(QWebEngineUrlRequestInfo& info, QList<QUrl>& redirected)
{
    const QUrl url = info.requestUrl();
    if (const std::optional<QUrl> local = DesignPreviewFonts::localStylesheet(url)) {
        redirected.push_back(url);
        info.redirect(*local);
        return true;
    }
    // Only a stylesheet of theirs names their files, and it is never fetched.
    if (DesignPreviewFonts::isFontFile(url)) {
        info.block(true);
        return true;
    }
    return false;
}

std::shared_ptr<DesignPreviewProfile> DesignPreviewProfile::forRoot(const QString& root)
{
    const QString key = QDir::cleanPath(root);
    std::weak_ptr<DesignPreviewProfile>& entry = previewProfiles()[key];
    std::shared_ptr<DesignPreviewProfile> profile = entry.lock();
    if (!profile) {
        profile = std::make_shared<DesignPreviewProfile>(key);
        entry = profile;
    }
    return profile;
}

void DesignPreviewProfile::serveRuntime(const DesignRuntimeResources::Runtime& runtime)
{
    servedRuntime() = &runtime;
}


DesignPreviewProfile::DesignPreviewProfile(const QString& root)
    : m_root(root)
    , m_runtime(servedRuntime() ? *servedRuntime() : DesignRuntimeResources::installed())
    , m_interceptor(std::make_unique<Interceptor>(m_runtime.tailwindURL()))
    // No storage name: off the record, nothing of a design's pages kept on disk.
    , m_profile(std::make_unique<QWebEngineProfile>())
    , m_handler(new DesignRuntime::SchemeHandler(root, m_runtime, m_profile.get()))
{
    m_profile->installUrlSchemeHandler(DesignRuntime::scheme.toLatin1(), m_handler);
    m_profile->setUrlRequestInterceptor(m_interceptor.get());
}

DesignPreviewProfile::~DesignPreviewProfile()
{
    const auto entry = previewProfiles().constFind(m_root);
    if (entry != previewProfiles().constEnd() && entry->expired())
        previewProfiles().erase(entry);
}

const QList<QUrl>& DesignPreviewProfile::redirected() const
{
    return m_interceptor->redirected;
}

const QList<QUrl>& DesignPreviewProfile::refused() const
{
    return m_interceptor->refused;
}

} // namespace mirovanti
