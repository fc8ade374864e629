#pragma once

// The MCP server that every server mode of the program is: JSON-RPC lines on
// standard input and output (JsonRpcStdio), answering "initialize", "ping",
// "tools/list" and "tools/call", one request at a time in arrival order, with
// no state between requests. A server gives its name, instructions, tool list
// and how a call runs; the protocol is the same for all of them.

#include "core/Foundation/Error.h"
#include "core/Foundation/Json.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace mirovanti {

// A refusal a tool words itself; the text is what the agent reads.
class MCPError : public Error {
public:
    explicit MCPError(const QString& text)
        : Error(text)
    {
    }
    QString text() const { return message(); }
};

namespace MCPSchema {

// How a server's refusals of arguments name a member and say it is missing.
struct Wording {
    // "%1" is the member's path ("title", "phases[0].tasks[1].files[2]").
    QString memberForm = QStringLiteral("%1");
    // After the worded member, for a required member left out or null.
    QString absentWords = QStringLiteral(" is required");
    // Whole refusals for particular required members, by "<tool>.<path>" with
    // list positions left out ("plan_write.phases[].tasks"); "%1" is the
    // member's path.
    QHash<QString, QString> absentRefusals;
    // Whole refusals for particular lists holding fewer or more items than
    // their schema allows, by the same keys.
    QHash<QString, QString> tooFewRefusals;
    QHash<QString, QString> tooManyRefusals;
};

} // namespace MCPSchema

struct StdioMCPServer {
    // The result object of a call of a listed tool ({"content": [...],
    // "isError": ...}). An error thrown instead is answered as a text result
    // with "isError" true whose text is its what() (an MCPError for a refusal).
    using Call = std::function<Json(const QString& tool, const Json& arguments)>;

    QString name;
    QString version = programVersion();
    QString instructions;
    // The "tools/list" entries ({name, description, inputSchema}), in order.
    Json tools = Json::array();
    // Names `call` also serves though tools/list does not show them.
    QStringList unlistedTools;
    // A call of a listed tool runs only when its arguments fit the tool's
    // inputSchema; otherwise the answer is a tool error naming the member in
    // these words, and the tool does not run.
    MCPSchema::Wording wording;
    Call call;
    // A message without an id is served and its answer dropped, and the
    // notifications "initialized" and "cancelled" are known. False drops every
    // message without an id unread, and answers those two like any unknown
    // method.
    bool servesNotifications = true;
    // Tool calls run at the same time on this many threads at most and are
    // answered as they end; 0 serves them in order on the reading thread.
    int concurrentCalls = 0;

    // The answer to one request; none for a notification.
    std::optional<Json> answer(const Json& message) const;
    // Writes `readyLine` (unless empty) and a line feed to standard error, serves standard
    // input until it ends, then ends the process with status 0 at once
    // (concurrent calls still running are abandoned).
    [[noreturn]] void run(const QString& readyLine) const;

    // {"content": [{"type": "text", "text": text}], "isError": isError}
    static Json textResult(const QString& text, bool isError = false);

    // The version servers report: the program's own.
    static QString programVersion();
    // The project folder a server mode was given, as a clean absolute path.
    static QString projectFolder(const QString& path);
};

// Tool arguments of another JSON type than a tool reads. A tool refuses them
// by name rather than read them as absent: a list sent as text must not read
// as an empty list and then be written.
namespace MCPArgument {

// What a JSON value is, as a refusal says it: "a string", "a number", "true or false", "an object", "a list", "null".
QString kindOf(const Json& value);
// An argument as an answer repeats it: whole up to 200 characters, a longer
// one cut there with its length ("…(1048576 characters)"), so a refusal of a
// huge value is not the value again.
QString echoed(const QString& value);
// "<field> must be <wanted> — got <kind of the value>".
MCPError wrongType(const QString& field, const QString& wanted, const Json& got);
// A member that is a whole number, written 768 or 768.0 alike (as the schema
// check takes both), one past a qint64 as the nearest end of its range; none
// for anything else.
std::optional<qint64> wholeNumber(const Json& arguments, const char* key);

} // namespace MCPArgument

// Input schemas of tools, as JSON Schema objects.
namespace MCPSchema {

// {"type": type, "description": description}, without a description when it is empty.
Json property(const char* type, const QString& description = {});
Json string(const QString& description = {});
Json stringArray(const QString& description = {});
Json enumeration(const std::vector<const char*>& values, const QString& description);
// `schema` with "maxLength" (characters) set.
Json capped(Json schema, int maxLength);
// {"type": "object", "properties": ..., "required": [...]}, without "required" when there is none.
Json object(std::vector<std::pair<const char*, Json>> properties, const std::vector<const char*>& required = {});
// `schema` with every object in it, itself included, refusing members it does
// not declare ("additionalProperties": false): a tool that writes takes no
// member it would ignore, so a misspelt one is never answered as done.
Json closed(Json schema);
// A tools/list entry.
Json tool(const QString& name, const QString& description, Json inputSchema);

// The first way `arguments` break the "inputSchema" of `tool` (a tools/list
// entry), as a refusal naming the member; none when they fit. Checks "type",
// "required" (null counts as left out), "properties", "additionalProperties"
// (false only), "items", "enum", "minimum", "maximum", "minItems", "maxItems"
// and "maxLength" (in characters); an optional member that is null counts as
// left out.
std::optional<QString> violation(const Json& tool, const Json& arguments, const Wording& wording = {});

} // namespace MCPSchema
} // namespace mirovanti
