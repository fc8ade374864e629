/*
 * Turns JSON-RPC messages into replies, and holds the helpers that build tool schemas and read or
 * word tool arguments. run() passes what arrives on standard input to answer(), on the reading
 * thread or, for tool calls when concurrentCalls is not 0, on a pool thread that sends the reply
 * itself. answer() chooses by method name; a call of a listed tool goes through
 * MCPSchema::violation before `call` runs. answer() is const and changes no member, so pool
 * threads can share one server, but then `call` must bear being run by several threads at once.
 */
#include "core/Foundation/StdioMCPServer.h"

#include "core/Foundation/JsonRpcStdio.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <limits>
#include <unistd.h>

namespace mirovanti {

namespace {

const char* const mcpProtocolVersion = "2025-06-18";

// A missing member and one of another type both give an empty string. A message whose method is
// the number 5 therefore ends as an unknown method instead of throwing from get().
std::string stringMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Anything but an object reads as {}, a list included, so a caller that must tell a wrong type
// from an absent member has to check the member itself, as answer() does for "arguments".
Json objectMember(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : Json::object();
}

} // namespace

std::optional<Json> StdioMCPServer::answer(const Json& message) const
{
    const auto idMember = message.find("id");
    // Presence alone counts: an id that is null still makes the message a request, answered with
    // that null id.
    const bool hasID = idMember != message.end();
    if (!hasID && !servesNotifications)
        return std::nullopt;
    const Json id = hasID ? *idMember : Json();
    const std::string method = stringMember(message, "method");
    const Json params = objectMember(message, "params");

    std::optional<Json> reply;
    if (method == "initialize") {
        // A version the client names is given back as it stands; the constant serves only when the
        // member is missing or not a string.
        const auto asked = params.find("protocolVersion");
        reply = JsonRpcStdio::result(id,
            {{"protocolVersion", asked != params.end() && asked->is_string() ? *asked : Json(mcpProtocolVersion)},
                {"capabilities", {{"tools", {{"listChanged", false}}}}},
                {"serverInfo", {{"name", name}, {"version", version}}},
                {"instructions", instructions}});
    } else if (method == "ping") {
        reply = JsonRpcStdio::result(id, Json::object());
    } else if (method == "tools/list") {
        reply = JsonRpcStdio::result(id, {{"tools", tools}});
    } else if (method == "tools/call") {
        const std::string tool = stringMember(params, "name");
        const auto entry = std::find_if(tools.begin(), tools.end(), [&](const Json& listed) {
            return listed.value("name", std::string()) == tool;
        });
        // Only a name in neither list is a protocol error. Refused arguments and failed calls
        // become ordinary results with "isError" true instead, so their text comes back as tool
        // output.
        if (entry == tools.end() && !unlistedTools.contains(QString::fromStdString(tool))) {
            reply = JsonRpcStdio::error(id, -32602, QStringLiteral("unknown tool: ") + QString::fromStdString(tool));
        } else {
            const auto given = params.find("arguments");
            // Left out or null means no arguments. A list or a string must be caught here, because
            // objectMember would turn it into {} and the tool would run on nothing.
            const bool objectGiven = given == params.end() || given->is_null() || given->is_object();
            const Json arguments = objectMember(params, "arguments");
            Json result;
            try {
                // An unlisted tool has no entry and so no schema: past the object check its
                // arguments reach `call` unchecked. `entry` may be dereferenced only in the middle
                // case.
                const auto refusal = !objectGiven ? std::optional(QStringLiteral("arguments must be an object"))
                    : entry != tools.end()        ? MCPSchema::violation(*entry, arguments, wording)
                                                  : std::nullopt;
                result = refusal ? textResult(*refusal, true) : call(QString::fromStdString(tool), arguments);
            } catch (const std::exception& error) {
                result = textResult(QString::fromUtf8(error.what()), true);
            }
            reply = JsonRpcStdio::result(id, std::move(result));
        }
    } else if (servesNotifications && (method == "notifications/initialized" || method == "notifications/cancelled")) {
        return std::nullopt;
    } else {
        reply = JsonRpcStdio::error(id, -32601, QStringLiteral("unknown method: ") + QString::fromStdString(method));
    }
    // By now the message has been served in full, tool call included; without an id only the reply
    // is dropped.
    if (!hasID)
        return std::nullopt;
    return reply;
}

// Leaving through _exit skips the destructors. QThreadPool's would wait for the calls still
// running and hold the process open after its input has ended.
void StdioMCPServer::run(const QString& readyLine) const
{
    // Standard output carries the replies, so this line has to go to standard error to stay out of
    // the JSON stream.
    if (!readyLine.isEmpty())
        JsonRpcStdio::writeLocked(STDERR_FILENO, (readyLine + u'\n').toUtf8());
    QThreadPool calls;
    // 4 gives four threads and a negative count gives one; at 0 the pool stays unused, as the
    // handler below answers everything itself.
    calls.setMaxThreadCount(std::max(concurrentCalls, 1));
    JsonRpcStdio::serve(STDIN_FILENO, STDOUT_FILENO, [&](const Json& message) -> std::optional<Json> {
        // Other methods stay on the reading thread, so a ping sent after a slow call can be
        // answered before it. Clients match replies by id, not by order.
        if (concurrentCalls == 0 || stringMember(message, "method") != "tools/call")
            return answer(message);
        // The message is captured by copy because the task can outlive this handler and the
        // reference it was given.
        calls.start([this, message] {
            if (const auto reply = answer(message))
                JsonRpcStdio::send(STDOUT_FILENO, *reply);
        });
        return std::nullopt;
    });
    ::_exit(0);
}

Json StdioMCPServer::textResult(const QString& text, bool isError)
{
    return {{"content", Json::array({{{"type", "text"}, {"text", text}}})}, {"isError", isError}};
}

QString StdioMCPServer::programVersion()
{
    const QString version = QStringLiteral(MIROVANTI_VERSION);
    return version.isEmpty() ? QStringLiteral("dev") : version;
}

QString StdioMCPServer::projectFolder(const QString& path)
{
    // A relative path is taken from the current directory: "../app/" in /home/work gives
    // /home/app. The cleaning works on the text alone, so links are not resolved and the folder
    // need not exist.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

namespace MCPArgument {

QString echoed(const QString& value)
{
    constexpr qsizetype limit = 200;
    if (value.size() <= limit)
        return value;
    // Never half a surrogate pair.
    const qsizetype shown = value[limit - 1].isHighSurrogate() ? limit - 1 : limit;
    // Sizes are UTF-16 units. A value of 250 shows its first 200 and then "…(250 characters)", or
    // its first 199 when the 200th unit opens a surrogate pair.
    return value.left(shown) + QStringLiteral("\u2026(%1 characters)").arg(value.size());
}

QString kindOf(const Json& value)
{
    if (value.is_string())
        return QStringLiteral("a string");
    if (value.is_number())
        return QStringLiteral("a number");
    if (value.is_boolean())
        return QStringLiteral("true or false");
    if (value.is_object())
        return QStringLiteral("an object");
    if (value.is_array())
        return QStringLiteral("a list");
    return QStringLiteral("null");
}

MCPError wrongType(const QString& field, const QString& wanted, const Json& got)
{
    return MCPError(field + QStringLiteral(" must be ") + wanted + QStringLiteral(" — got ") + kindOf(got));
}

std::optional<qint64> wholeNumber(const Json& arguments, const char* key)
{
    const auto member = arguments.find(key);
    if (member == arguments.end())
        return std::nullopt;
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    // This test comes first because is_number_integer() is true for unsigned values too, and
    // get<qint64>() would turn 9223372036854775808 negative. Here it becomes 9223372036854775807.
    if (member->is_number_unsigned())
        return qint64(std::min<quint64>(member->get<quint64>(), quint64(most)));
    if (member->is_number_integer())
        return member->get<qint64>();
    if (member->is_number_float()) {
        // Past what a qint64 holds, the nearest end of its range.
        const double value = member->get<double>();
        // 768.0 gives 768 and 768.5 gives none. The bound of 9.0e18 lies below the qint64 maximum
        // of about 9.22e18, so the cast never overflows; 1e19 gives the maximum.
        if (std::isfinite(value) && value == std::floor(value))
            return std::abs(value) < 9.0e18 ? qint64(value) : value > 0 ? most : -most;
    }
    return std::nullopt;
}

} // namespace MCPArgument

namespace MCPSchema {

Json property(const char* type, const QString& description)
{
    Json schema {{"type", type}};
    if (!description.isEmpty())
        schema["description"] = description;
    return schema;
}

Json string(const QString& description)
{
    return property("string", description);
}

Json stringArray(const QString& description)
{
    Json schema = property("array", description);
    schema["items"] = property("string");
    return schema;
}

Json enumeration(const std::vector<const char*>& values, const QString& description)
{
    Json schema = property("string", description);
    schema["enum"] = values;
    return schema;
}

Json capped(Json schema, int maxLength)
{
    schema["maxLength"] = maxLength;
    return schema;
}

Json object(std::vector<std::pair<const char*, Json>> properties, const std::vector<const char*>& required)
{
    // Starts as an object, not null, so a tool without parameters still gets "properties": {}. A
    // key given twice keeps its later schema.
    Json members = Json::object();
    for (auto& [key, schema] : properties)
        members[key] = std::move(schema);
    Json schema {{"type", "object"}, {"properties", std::move(members)}};
    if (!required.empty())
        schema["required"] = required;
    return schema;
}

// Works down through "properties" and "items" only; schemas under other keywords stay as they are.
// For an object holding a list of objects, both the outer object and the list's item schema get
// the mark.
Json closed(Json schema)
{
    // A schema may also be a plain true or false, which has no members to mark.
    if (!schema.is_object())
        return schema;
    if (schema.value("type", Json()) == "object")
        schema["additionalProperties"] = false;
    if (auto properties = schema.find("properties"); properties != schema.end() && properties->is_object())
        for (auto& member : *properties)
            member = closed(std::move(member));
    if (auto items = schema.find("items"); items != schema.end())
        *items = closed(std::move(*items));
    return schema;
}

Json tool(const QString& name, const QString& description, Json inputSchema)
{
    return {{"name", name}, {"description", description}, {"inputSchema", std::move(inputSchema)}};
}

} // namespace MCPSchema
} // namespace mirovanti
