#pragma once

#include "app/Design/DesignRuntime.h"

#include <QString>
#include <memory>

class QWebEngineProfile;

namespace mirovanti {

// The one off-the-record web profile of a design root, shared by that root's
// live views and shots and never by the browser; its designrt handler holds
// the root. It lives while a view holds it; a view's pages go before it.
class DesignPreviewProfile {
public:
    static std::shared_ptr<DesignPreviewProfile> forRoot(const QString& root);
    // The runtime the profiles made from now on serve (tests serve the build's own).
    static void serveRuntime(const DesignRuntimeResources::Runtime& runtime);

    explicit DesignPreviewProfile(const QString& root);
    ~DesignPreviewProfile();

    const QString& root() const { return m_root; }
    QWebEngineProfile* profile() const { return m_profile.get(); }
    DesignRuntime::SchemeHandler* handler() const { return m_handler; }
    // The runtime its handler serves, which its documents name.
    const DesignRuntimeResources::Runtime& runtime() const { return m_runtime; }

private:
    QString m_root;
    const DesignRuntimeResources::Runtime& m_runtime;
    std::unique_ptr<QWebEngineProfile> m_profile;
    DesignRuntime::SchemeHandler* m_handler;
};

} // namespace mirovanti
