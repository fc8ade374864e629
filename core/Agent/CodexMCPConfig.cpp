/*
 * Turns a JSON object of MCP servers into "key=value" override strings for Codex, and reads which
 * servers a config.toml already defines. The two halves meet in the profile map:
 * codexProfileTransports fills it with server name to "command" or "url", and codexMCPConfig uses
 * it to keep a server from getting a second kind of transport and to see which disabled servers
 * lack a definition. Names and values taken from the input pass through the toml helpers before
 * they are joined. Nothing is kept between calls.
 */
#include "core/Agent/CodexMCPConfig.h"

#include "core/Foundation/StoredFile.h"
#include "core/Harness/HarnessText.h"
#include "core/Harness/JsonFields.h"

#include <QStringDecoder>
#include <QtDebug>
#include <algorithm>

namespace mirovanti::CodexMCPConfig {

namespace {

QString prefix(const QString& name)
{
    return QStringLiteral("mcp_servers.") + tomlKey(name);
}

// A missing key and a value that is no string array both give an empty list, so the caller writes
// an empty args array instead of dropping the server.
QStringList stringsAt(const Json& entry, const char* key)
{
    const auto it = entry.find(key);
    return it == entry.end() ? QStringList() : stringArray(*it).value_or(QStringList());
}

// The server a "[mcp_servers.…]" header names, or none for other tables
// and for sub-tables such as "[mcp_servers.docs.env]".
std::optional<QString> headerServer(const QString& line)
{
    static const QString head = QStringLiteral("[mcp_servers.");
    if (line.startsWith(QLatin1String("[[")) || !line.startsWith(head))
        return std::nullopt;
    const qsizetype close = line.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    // In "[mcp_servers.docs]" the head is 13 characters long and the bracket is at index 17, so
    // the four characters between them give "docs".
    const QString inner = text::trimmedWhiteSpace(QStringView(line).mid(head.size(), close - head.size()));
    if (inner.startsWith(QLatin1Char('"'))) {
        const qsizetype end = inner.indexOf(QLatin1Char('"'), 1);
        // The closing quote must be the last character: "my.docs" in quotes is one name, dot
        // included, while a quoted name followed by .env is a sub-table and gives none.
        if (end < 0 || end != inner.size() - 1)
            return std::nullopt;
        return inner.mid(1, end - 1);
    }
    if (inner.contains(QLatin1Char('.')))
        return std::nullopt;
    return inner;
}

} // namespace

const QSet<QString>& ownServers()
{
    static const QSet<QString> names = {QStringLiteral("mirovanti-browser"), QStringLiteral("tasks"),
                                        QStringLiteral("memory"), QStringLiteral("design-knowledge"),
                                        QStringLiteral("design-studio")};
    return names;
}

bool isValidServerName(const QString& name)
{
    if (name.isEmpty())
        return false;
    // The ranges are spelled out because QChar's own letter and digit tests also accept non-ASCII
    // characters, which a bare TOML key cannot hold.
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == '_' || u == '-' || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
    });
}

// The replace handler makes dump substitute invalid UTF-8 instead of throwing. Quotes, backslashes
// and line breaks come out escaped, so the result stays on one line.
QString tomlString(const QString& text)
{
    // A JSON string is a TOML basic string once DEL, which TOML forbids
    // unescaped, is escaped too.
    const std::string json = Json(text.toStdString()).dump(-1, ' ', false, Json::error_handler_t::replace);
    return QString::fromStdString(json).replace(QChar(0x7F), QStringLiteral("\\u007f"));
}

QString tomlArray(const QStringList& items)
{
    QStringList encoded;
    for (const QString& item : items)
        encoded << tomlString(item);
    return QLatin1Char('[') + encoded.join(QLatin1String(", ")) + QLatin1Char(']');
}

// QMap iterates in key order, so equal tables give equal text, such as {"A" = "1", "B" = "2"}.
QString tomlTable(const QMap<QString, QString>& table)
{
    QStringList pairs;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        pairs << tomlString(it.key()) + QStringLiteral(" = ") + tomlString(it.value());
    return QLatin1Char('{') + pairs.join(QLatin1String(", ")) + QLatin1Char('}');
}

// Quoting keeps a dot inside a name from splitting the path: my.docs becomes one quoted key, not
// two keys. This matters for the disabled names, which codexMCPConfig does not check for validity.
QString tomlKey(const QString& name)
{
    return isValidServerName(name) ? name : tomlString(name);
}

QStringList codexMCPConfig(const Json& servers, const QStringList& disabled, const QMap<QString, QString>& profile)
{
    QStringList out;
    if (servers.is_object()) {
        // nlohmann keeps object keys in byte order, which is code-point order for UTF-8.
        for (const auto& [key, entry] : servers.items()) {
            const QString name = QString::fromStdString(key);
            if (!isValidServerName(name) || !entry.is_object())
                continue;
            // None means the profile does not define this server, so either transport may be
            // written. Otherwise only the same kind is: with "url" in the profile, an entry that
            // has just a command is skipped, and one that has both is written with its url.
            const std::optional<QString> transport = profile.contains(name) ? std::optional(profile.value(name))
                                                                            : std::nullopt;
            const auto command = jsonField::string(entry, "command");
            const auto url = jsonField::string(entry, "url");
            const bool sse = jsonField::string(entry, "type") == QStringLiteral("sse");
            // Without a profile entry, command wins over url when both are present. The sse type
            // rules out only the url branch.
            if (command && (!transport || *transport == QLatin1String("command"))) {
                out << prefix(name) + QStringLiteral(".command=") + tomlString(*command);
                out << prefix(name) + QStringLiteral(".args=") + tomlArray(stringsAt(entry, "args"));
                out << prefix(name) + QStringLiteral(".env=") + tomlTable(jsonField::stringTable(entry, "env"));
            } else if (url && !sse && (!transport || *transport == QLatin1String("url"))) {
                out << prefix(name) + QStringLiteral(".url=") + tomlString(*url);
                out << prefix(name) + QStringLiteral(".http_headers=") + tomlTable(jsonField::stringTable(entry, "headers"));
            } else {
                // The continue also passes over the enabled line, so a skipped server adds nothing
                // to the output.
                qWarning("Skipping unsupported or conflicting Codex MCP server: %s", qUtf8Printable(name));
                continue;
            }
            out << prefix(name) + QStringLiteral(".enabled=true");
            if (ownServers().contains(name))
                out << prefix(name) + QStringLiteral(".default_tools_approval_mode=\"approve\"");
        }
    }
    // Sorting and removing duplicates makes the output independent of the order in which names
    // were disabled.
    QStringList off = disabled;
    off.removeDuplicates();
    std::sort(off.begin(), off.end());
    for (const QString& name : off) {
        // A server the profile lacks would have a table with no transport, so it gets a command
        // that does nothing but exit with failure. One the profile defines needs only the switch.
        if (!profile.contains(name))
            out << prefix(name) + QStringLiteral(".command=") + tomlString(QStringLiteral("/usr/bin/false"));
        out << prefix(name) + QStringLiteral(".enabled=false");
    }
    return out;
}

QMap<QString, QString> codexProfileTransports(const QString& configDirectory)
{
    QMap<QString, QString> out;
    const std::optional<QByteArray> read = readRegularFile(configDirectory + QStringLiteral("/config.toml"));
    if (!read)
        return out;
    const QByteArray& bytes = *read;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return out;
    std::optional<QString> current;
    qsizetype start = 0;
    // The index runs one past the last character so that a final line without a line break is
    // handled too. A "\r\n" pair gives an extra empty line, which matches nothing.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end) {
            const char16_t c = text.at(i).unicode();
            if (c != u'\n' && c != u'\r' && c != 0x2028 && c != 0x2029 && c != 0x0B && c != 0x0C && c != 0x85)
                continue;
        }
        const QString line = text::trimmedWhiteSpace(QStringView(text).mid(start, i - start));
        start = i + 1;
        if (line.startsWith(QLatin1Char('['))) {
            // A header that names no server clears the current one, so a "command" key under
            // [mcp_servers.docs.env] is not taken for the transport of docs.
            current = headerServer(line);
        } else if (current) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            // Only the exact key counts: a commented-out "# url = ..." line gives the key "# url"
            // and is passed over.
            const QString key = text::trimmedWhiteSpace(eq < 0 ? QStringView(line) : QStringView(line).left(eq));
            if (key == QLatin1String("command") || key == QLatin1String("url"))
                out.insert(*current, key);
        }
    }
    return out;
}

} // namespace mirovanti::CodexMCPConfig
