#pragma once

#include "core/Foundation/Json.h"

#include <QString>
#include <functional>
#include <mutex>
#include <optional>

namespace mirovanti {

// The browser MCP server's protocol: one tool, "browser", whose calls go to
// the running app's control server as one "batch" request each. How the app
// is found, found again and started is given by the caller.
class BrowserMCPServer {
public:
    static constexpr int maxSteps = 24;

    // Where the control server listens.
    struct Endpoint {
        int port = 0;
        QString token;
        QString stage; // may be empty
    };

    struct Configuration {
        std::function<std::optional<Endpoint>()> resolve;
        // Given the endpoint that failed.
        std::function<std::optional<Endpoint>(const Endpoint&)> relearn;
        // May be empty: the app is then never started.
        std::function<bool()> launchApp;
        // Put before every route in the request path.
        QString pathPrefix;
        // The answer when no app can be reached.
        QString unavailable;
    };

    // The control server's answer object, or why there is none.
    struct Reply {
        std::optional<Json> answer;
        QString failure;
    };

    explicit BrowserMCPServer(Configuration configuration);

    // Serves standard input and output until the input ends, tool calls
    // concurrently, then ends the process with status 0 (calls still running
    // are abandoned).
    [[noreturn]] void serve();

    // The result of one call of the tool with these arguments; blocks while
    // it waits for the app.
    Json callTool(const Json& arguments);
    // Posts with one retry on a fresh endpoint when the app cannot be reached.
    Reply send(const QString& route, const Json& body, const Endpoint& endpoint);
    Reply post(const QString& route, const Json& body, const Endpoint& endpoint) const;

    // The tool result of a batch answer: its text, then its screenshots as images.
    static Json content(Json answer);
    static const QStringList& commands();
    static Json descriptor();
    static QString instructions();
    // "[browser-mcp] " and the message on standard error, under the output lock.
    static void log(const QString& message);

private:
    std::optional<Endpoint> findEndpoint();
    std::optional<Endpoint> remembered() const;

    const Configuration m_configuration;
    mutable std::mutex m_relearnedLock;
    // Once learned after a failure, tried first by every later call.
    std::optional<Endpoint> m_relearned;
};

} // namespace mirovanti
