#include "app/Design/DesignPreviewProfile.h"

#include <QDir>
#include <QHash>
#include <QWebEngineProfile>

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
    // No storage name: off the record, nothing of a design's pages kept on disk.
    , m_profile(std::make_unique<QWebEngineProfile>())
    , m_handler(new DesignRuntime::SchemeHandler(root, m_runtime, m_profile.get()))
{
    m_profile->installUrlSchemeHandler(DesignRuntime::scheme.toLatin1(), m_handler);
}

DesignPreviewProfile::~DesignPreviewProfile()
{
    const auto entry = previewProfiles().constFind(m_root);
    if (entry != previewProfiles().constEnd() && entry->expired())
        previewProfiles().erase(entry);
}

} // namespace mirovanti
