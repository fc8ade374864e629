#pragma once

#include "core/Foundation/Json.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace mirovanti {

class DesignPicker;
class DesignShots;
class LoopbackHttpServer;
struct HttpRequest;
class HttpReply;

// The running app's end of the design-studio server: renders shots and asks
// pick questions for it over loopback HTTP, one request per connection,
// behind a per-launch token published in design/bridge.json. Every reply
// has status 200; a failure is {"error": text}. Main thread only.
class DesignStudioBridge {
public:
    using Reply = std::function<void(const Json& reply)>;
    // Takes the request's JSON object; replies once.
    using Route = std::function<void(const Json& body, Reply reply)>;
    // The picker of the open design workspace presenting `root`, or none.
    using PickerLookup = std::function<DesignPicker*(const QString& root)>;

    // `endpoint` is the file that publishes the port and token.
    explicit DesignStudioBridge(QString endpoint);
    ~DesignStudioBridge();

    static DesignStudioBridge& shared();
    // Fills the shared bridge's routes and starts it; once, at launch.
    static void install();
    // Installed by the workspaces at launch; until then every pick goes to the app-wide picker.
    static void setPickerLookup(PickerLookup lookup);

    void setRoute(const QString& name, Route route);
    // Listens and writes the endpoint file, unless already listening.
    void start();
    quint16 port() const { return m_port; }
    const QString& token() const { return m_token; }

    static void shot(const Json& body, DesignShots& shots, const Reply& reply);
    // A member as text trimmed of spaces, tabs and line breaks; none when nothing is left.
    static std::optional<QString> text(const Json& body, const char* name);
    // The reply {"error": message}.
    static Json failure(const QString& message);
    static void pick(const Json& body, DesignPicker& picker, const Reply& reply);

private:
    void writeEndpoint() const;
    void respond(const HttpRequest& request, const HttpReply& reply) const;

    QString m_endpoint;
    QString m_token;
    quint16 m_port = 0;
    QHash<QString, Route> m_routes;
    QPointer<LoopbackHttpServer> m_listener;
};

} // namespace mirovanti
