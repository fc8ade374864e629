#pragma once

// Artboard pages in tests: the build's own preview runtime served to the
// design profiles, and a design root's profile kept off the network (the
// Tailwind script from the runtime's copy, as the page's policy allows only
// designrt:, every other address outside designrt: blocked).

#include "app/Design/DesignPreviewProfile.h"
#include "core/Design/DesignPreviewShell.h"
#include "core/Design/DesignResources.h"
#include "tests/app/OffscreenWeb/OfflinePageInterceptor.h"

#include <QWebEngineProfile>
#include <memory>

namespace mirovanti::test {

// The runtime the build put beside the program.
inline const DesignRuntimeResources::Runtime& builtDesignRuntime()
{
    static const DesignRuntimeResources::Runtime runtime = DesignRuntimeResources::Runtime::load(
        DesignResources::directory(QStringLiteral("DesignRuntime"),
                                   DesignResources::packagedBundle(QStringLiteral(MIROVANTI_BINARY_DIR "/mirovanti"))));
    return runtime;
}

// True once the page has drawn text in an Inter face its stylesheet declared.
inline const QString shippedFaceLoaded = QStringLiteral(
    "[...document.fonts].some(f => f.family.replace(/\"/g, '') === 'Inter' && f.status === 'loaded')");

// An address on this machine, which a page may reach.
inline bool isLoopback(const QUrl& url)
{
    return url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost");
}

// Held by a test for as long as its views of the root live.
struct OfflineDesignProfile {
    std::unique_ptr<OfflinePageInterceptor> interceptor;
    std::shared_ptr<DesignPreviewProfile> design;

    explicit OfflineDesignProfile(const QString& root,
                                  const DesignRuntimeResources::Runtime& runtime = builtDesignRuntime())
    {
        DesignPreviewProfile::serveRuntime(runtime);
        interceptor = std::make_unique<OfflinePageInterceptor>(QUrl(DesignPreviewShell::tailwindScript),
                                                               QUrl(runtime.tailwindURL().value_or(QString())));
        design = DesignPreviewProfile::forRoot(root);
        design->profile()->setUrlRequestInterceptor(interceptor.get());
    }
    ~OfflineDesignProfile()
    {
        design->profile()->setUrlRequestInterceptor(nullptr);
        DesignPreviewProfile::serveRuntime(builtDesignRuntime());
    }
};

} // namespace mirovanti::test
