#include "Agent/ProjectMCPTokens.h"

#include "Foundation/Error.h"
#include "Foundation/Json.h"

#include <QCryptographicHash>

namespace mirovanti {

ProjectMCPTokens& ProjectMCPTokens::shared()
{
    // Tokens belong in the keychain and nowhere else; until the app's keychain
    // store is in place nothing is stored, and nothing is ever kept in clear.
    static ProjectMCPTokens tokens(
        [](const QString&) -> std::optional<QString> { return std::nullopt; },
        [](const std::optional<QString>& text, const QString&) {
            if (text)
                throw Error(QStringLiteral("MCP tokens can't be saved: the keychain is not available."));
        });
    return tokens;
}

ProjectMCPTokens::ProjectMCPTokens(Read read, Write write) : m_read(std::move(read)), m_write(std::move(write)) {}

QString ProjectMCPTokens::variable(const QString& server, const QString& header)
{
    const QByteArray digest = QCryptographicHash::hash((server + QLatin1Char('/') + header).toUtf8(),
                                                       QCryptographicHash::Sha256);
    return variablePrefix + QString::fromLatin1(digest.toHex()).toUpper();
}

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
    std::map<QString, Environment> record = records(project);
    if (values.isEmpty())
        record.erase(server);
    else
        record[server] = values;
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
    for (auto it = environment.begin(); it != environment.end();)
        it = it.key().startsWith(variablePrefix) ? environment.erase(it) : std::next(it);
    if (project)
        environment.insert(this->environment(*project));
}

} // namespace mirovanti
