/*
 * Keeps one JSON record per project, mapping each server to its variables, behind a pair of read
 * and write functions that shared() binds to the keychain. save() rewrites the whole record, while
 * environment() flattens it into a single set of variables. apply() cleans an engine's environment
 * and adds that set; applyForPath() does the same after finding the project through a lookup
 * shared by the whole process.
 */
#include "core/Agent/ProjectMCPTokens.h"

#include "core/Agent/MCPCatalog.h"
#include "core/Foundation/Json.h"
#include "core/Security/KeychainStore.h"

#include <QCryptographicHash>

namespace mirovanti {

ProjectMCPTokens& ProjectMCPTokens::shared()
{
    // Being static, the service name needs no capture in the lambdas and lives as long as they do.
    static const QString service = QStringLiteral("Mirovanti.ProjectMCP");
    static ProjectMCPTokens tokens(
        [](const QString& account) { return KeychainStore::shared().get(service, account); },
        [](const std::optional<QString>& text, const QString& account) {
            if (text)
                KeychainStore::shared().set(*text, service, account);
            else
                KeychainStore::shared().remove(service, account);
        });
    return tokens;
}

ProjectMCPTokens::ProjectMCPTokens(Read read, Write write) : m_read(std::move(read)), m_write(std::move(write)) {}

// The digest makes a name of fixed length, 64 hex digits after the prefix, from server and header
// names that may hold characters unfit for a variable name. The same pair gives the same name each
// time, so it can be computed again instead of stored.
QString ProjectMCPTokens::variable(const QString& server, const QString& header)
{
    const QByteArray digest = QCryptographicHash::hash((server + QLatin1Char('/') + header).toUtf8(),
                                                       QCryptographicHash::Sha256);
    return variablePrefix + QString::fromLatin1(digest.toHex()).toUpper();
}

// Decodes the record strictly: one wrong type throws and nothing partial is returned. A missing
// record is not an error and gives an empty map. Callers differ in what they make of a throw:
// environment() turns it into an empty result, save() lets it through.
std::map<QString, Environment> ProjectMCPTokens::records(const QUuid& project) const
{
    std::map<QString, Environment> out;
    const std::optional<QString> text = m_read(uuidText(project));
    if (!text)
        return out;
    const Json root = parseJson(text->toUtf8());
    if (!root.is_object())
        throw DecodeError(DecodeError::Kind::TypeMismatch, {}, QStringLiteral("The stored MCP tokens are not an object."));
    for (const auto& [server, values] : root.items()) {
        if (!values.is_object())
            throw DecodeError(DecodeError::Kind::TypeMismatch, {QString::fromStdString(server)},
                              QStringLiteral("The stored MCP tokens of a server are not an object."));
        Environment& env = out[QString::fromStdString(server)];
        for (const auto& [name, value] : values.items()) {
            if (!value.is_string())
                throw DecodeError(DecodeError::Kind::TypeMismatch, {QString::fromStdString(server)},
                                  QStringLiteral("A stored MCP token is not text."));
            env.insert(QString::fromStdString(name), QString::fromStdString(value.get<std::string>()));
        }
    }
    return out;
}

Environment ProjectMCPTokens::environment(const QUuid& project) const
{
    Environment out;
    try {
        for (const auto& [server, values] : records(project))
            out.insert(values);
    } catch (const std::exception&) {
        return {};
    }
    return out;
}

void ProjectMCPTokens::save(const Environment& values, const QString& server, const QUuid& project) const
{
    // Reading first keeps the other servers' entries. If it throws, nothing has been written, so
    // an undecodable record is not replaced by one holding this server alone.
    std::map<QString, Environment> record = records(project);
    if (values.isEmpty())
        record.erase(server);
    else
        record[server] = values;
    // Once the last server is gone the account is deleted rather than left holding an empty
    // object.
    if (record.empty()) {
        m_write(std::nullopt, uuidText(project));
        return;
    }
    Json root = Json::object();
    for (const auto& [name, env] : record) {
        Json& object = root[name.toStdString()] = Json::object();
        for (auto it = env.cbegin(); it != env.cend(); ++it)
            object[it.key().toStdString()] = it.value().toStdString();
    }
    m_write(QString::fromUtf8(dumpJson(root)), uuidText(project));
}

void ProjectMCPTokens::apply(Environment& environment, const std::optional<QUuid>& project) const
{
    const QStringList& signIn = MCPCatalog::signInVariables();
    // erase returns the iterator after the removed entry, so the loop advances itself only for
    // entries it keeps. Stripping must come before the insert below, since names made by
    // variable() carry the same prefix and would be removed again.
    for (auto it = environment.begin(); it != environment.end();)
        it = it.key().startsWith(variablePrefix) || signIn.contains(it.key()) ? environment.erase(it) : std::next(it);
    if (project)
        environment.insert(this->environment(*project));
}

namespace {
// One lookup serves every ProjectMCPTokens instance. It starts out as an empty function, which
// tests false.
ProjectMCPTokens::ProjectLookup& projectLookup()
{
    static ProjectMCPTokens::ProjectLookup lookup;
    return lookup;
}
} // namespace

void ProjectMCPTokens::setProjectLookup(ProjectLookup lookup)
{
    projectLookup() = std::move(lookup);
}

void ProjectMCPTokens::applyForPath(Environment& environment, const std::optional<QString>& path) const
{
    // The lookup is tested before the call because calling an empty std::function throws. No path,
    // no lookup or no match all end as no project, which makes apply() strip only.
    const auto project = path && projectLookup() ? projectLookup()(*path) : std::nullopt;
    apply(environment, project && !project->remote ? std::optional(project->id) : std::nullopt);
}

} // namespace mirovanti
