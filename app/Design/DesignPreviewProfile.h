#pragma once

#include "app/Design/DesignRuntime.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <memory>

class QWebEngineProfile;
class QWebEngineUrlRequestInfo;

namespace mirovanti {

// The one off-the-record web profile of a design root, shared by that root's
// live views and shots and never by the browser; its designrt handler holds
// the root. It lives while a view holds it; a view's pages go before it.
// Its documents carry the preview's no-network policy, which the engine
// enforces in every frame and worker made from them; the Tailwind address
// its pages name is answered from the runtime's copy, a Google Fonts
// stylesheet from the faces shipped with the runtime, and every other address
// off designrt: is refused, as is an asset opened as a document of its own.
class DesignPreviewProfile {
public:
    static std::shared_ptr<DesignPreviewProfile> forRoot(const QString& root);
    // The runtime the profiles made from now on serve (tests serve the build's own).
    static void serveRuntime(const DesignRuntimeResources::Runtime& runtime);
    // Answers a Google Fonts address locally (the stylesheet, listed in
    // `redirected`) or refuses it (a font file); false for any other address.
    static bool answerFonts(QWebEngineUrlRequestInfo& info, QList<QUrl>& redirected);

    // Whether the profile's documents carry the no-network policy: a canvas,
    // whose pages load their scripts from the loopback, sets its own interceptor.
    enum class Network { none, ownersInterceptor };
    explicit DesignPreviewProfile(const QString& root, Network network = Network::none);
    ~DesignPreviewProfile();

    const QString& root() const { return m_root; }
    QWebEngineProfile* profile() const { return m_profile.get(); }
    DesignRuntime::SchemeHandler* handler() const { return m_handler; }
    // The runtime its handler serves, which its documents name.
    const DesignRuntimeResources::Runtime& runtime() const { return m_runtime; }
    // Every address answered from the shipped copy, in order.
    const QList<QUrl>& redirected() const;
    // Every address refused, in order.
    const QList<QUrl>& refused() const;

private:
    class Interceptor;

    QString m_root;
    const DesignRuntimeResources::Runtime& m_runtime;
    // Outlives the profile, which calls it until it goes.
    std::unique_ptr<Interceptor> m_interceptor;
    std::unique_ptr<QWebEngineProfile> m_profile;
    DesignRuntime::SchemeHandler* m_handler;
};

} // namespace mirovanti
