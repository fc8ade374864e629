/*
 * Fills a private folder with the executable scripts an agent calls, generated for one port, token
 * and project. The endpoint is completed first, because each script is built from it. A failed
 * write throws and leaves the scripts installed before it in place.
 */
#include "core/Agent/ToolDirectory.h"

#include "core/Agent/AgentToolScripts.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/SupportFiles.h"

#include <QDir>

namespace mirovanti::ToolDirectory {

namespace {

// The address as bash reads it inside double quotes: nothing in it expands.
QString literalInDoubleQuotes(const QString& text)
{
    QString quoted;
    for (const QChar c : text) {
        // Each character is looked at once, so an added backslash isn't escaped again: a$b becomes
        // a\$b.
        if (c == QLatin1Char('\\') || c == QLatin1Char('"') || c == QLatin1Char('$') || c == QLatin1Char('`'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted;
}

void install(const QString& text, const QString& name, const QString& folder)
{
    // Owner only, since the scripts are generated from an endpoint that carries the token.
    writeSupportFile(folder + QLatin1Char('/') + name, text.toUtf8(), 0700);
}

} // namespace

void write(const QString& folder, quint16 port, const QString& token, const QUuid& projectID, const Host& host,
           bool codex, bool gemini)
{
    if (!makePrivateFolder(folder))
        throw Error(QStringLiteral("couldn't create the tool folder ") + QDir::toNativeSeparators(folder));
    AgentToolScripts::Endpoint endpoint;
    endpoint.port = port;
    endpoint.token = token;
    endpoint.bridge = QStringLiteral("bridge/");
    // Another kind of host leaves the endpoint's base as it was constructed.
    if (const auto* url = std::get_if<Url>(&host))
        endpoint.base = literalInDoubleQuotes(url->address);
    // Generated once and installed under two names. The third argument is true for either engine,
    // the fourth for gemini alone.
    const QString agent = AgentToolScripts::handOff(endpoint, projectID, codex || gemini, gemini);
    install(agent, QStringLiteral("agent"), folder);
    install(agent, QStringLiteral("thread"), folder);
    install(AgentToolScripts::lexicalContext(endpoint, projectID), QStringLiteral("ctx"), folder);
    install(AgentToolScripts::browser(endpoint, uuidText(projectID)), QStringLiteral("browser"), folder);
    install(AgentToolScripts::panel(endpoint, projectID, QString()), QStringLiteral("panel"), folder);
    install(AgentToolScripts::phone(endpoint, projectID), QStringLiteral("phone"), folder);
    install(AgentToolScripts::mac(endpoint), QStringLiteral("mac"), folder);
}

} // namespace mirovanti::ToolDirectory
