/*
 * Describes four memory tools for tools/list and carries out two of them, reading and remembering,
 * against MemoryStore on the local host. Arguments arrive as raw JSON and pass through small
 * readers that turn absent or null members into defaults and throw an MCPError for most wrong
 * types. read() and remember() use those readers, then hand the values to the store and turn its
 * result into the text the agent sees. Both let the store's own failures through, so a server has
 * to run them inside worded() for the agent to get worded messages. Nothing is kept between calls.
 */
#include "core/Memory/MemoryMCPTools.h"

#include "core/Foundation/StdioMCPServer.h"
#include "core/Harness/HarnessText.h"
#include "core/Harness/JsonFields.h"
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryStore.h"

#include <algorithm>
#include <limits>

namespace mirovanti::MemoryMCPTools {

namespace {

// The longest texts an entry takes, in characters: its title, each of its
// texts, a path it cites and an id it names.
constexpr int titleLimit = 1000;
constexpr int textLimit = 20000;
constexpr int pathLimit = 4096;
constexpr int idLimit = 300;

Json text(int cap, const QString& description)
{
    return MCPSchema::capped(MCPSchema::string(description), cap);
}

// The cap holds for each string, not for the length of the list: the plain "items" schema that
// stringArray() sets is replaced by a capped one.
Json texts(int cap, const QString& description)
{
    Json schema = MCPSchema::stringArray(description);
    schema["items"] = MCPSchema::capped(MCPSchema::string(), cap);
    return schema;
}

Json limitProperty()
{
    Json limit = MCPSchema::property("integer", QStringLiteral("Most hits to return (default 5)"));
    // limit() applies the same lower bound when it reads the argument, so the two belong together
    // if it changes.
    limit["minimum"] = 1;
    return limit;
}

} // namespace

Json searchTool()
{
    return MCPSchema::tool(QStringLiteral("memory_search"),
        QStringLiteral("Search the project's decisions and facts. Call it before a significant change — choosing a "
                       "library, changing architecture, abandoning something — to find a decision the change would "
                       "contradict."),
        MCPSchema::object({{"query", MCPSchema::string(QStringLiteral("What you are about to change or decide"))},
                              {"limit", limitProperty()},
                              {"includeSuperseded", MCPSchema::property("boolean",
                                                        QStringLiteral("Include superseded entries (default false)"))}},
            {"query"}));
}

Json readTool()
{
    return MCPSchema::tool(QStringLiteral("memory_read"),
        QStringLiteral("The full text of one memory entry, frontmatter included. `project` is the project summary."),
        MCPSchema::object({{"id", MCPSchema::string(QStringLiteral("Entry id, e.g. motion-not-gsap"))}}, {"id"}));
}

// `why` is missing from the required list because it depends on the kind: remember() demands it
// for a decision and lets a fact go without. A schema that required it would refuse valid facts.
Json rememberTool()
{
    return MCPSchema::tool(QStringLiteral("memory_remember"),
        QStringLiteral("Record a decision or a fact after making it or hitting a dead end. `sources` are "
                       "project-relative paths the entry depends on; a later change to them flags the entry for "
                       "review. `supersedes` marks older entries this one replaces."),
        MCPSchema::closed(MCPSchema::object(
            {{"kind", MCPSchema::enumeration({"decision", "fact"}, QStringLiteral("decision or fact"))},
                {"title", text(titleLimit, QStringLiteral("One-line title"))},
                {"decision", text(textLimit, QStringLiteral("What was decided, or the fact itself"))},
                {"why", text(textLimit, QStringLiteral("Why — required for a decision"))},
                {"rejected", text(textLimit, QStringLiteral("Alternatives considered and why they lost"))},
                {"sources", texts(pathLimit, QStringLiteral("Project-relative paths this entry depends on"))},
                {"tags", texts(MemoryStore::slugLimit, QStringLiteral("At least one tag"))},
                {"slug", text(MemoryStore::slugLimit,
                             QStringLiteral("File name and id; derived from the title when omitted"))},
                {"supersedes", texts(idLimit, QStringLiteral("Ids of entries this one replaces"))},
                {"factKind", MCPSchema::enumeration({"convention", "dead-end"},
                                 QStringLiteral("For a fact: convention (default) or dead-end"))}},
            {"kind", "title", "decision", "tags"})));
}

// Neither member is required, since leaving out `id` is how a call asks for all active entries.
// That `refresh` needs an `id` is told to the agent in the descriptions only.
Json verifyTool()
{
    return MCPSchema::tool(QStringLiteral("memory_verify"),
        QStringLiteral("Check entries against the files they cite; a changed or missing source marks the entry "
                       "needs-review. Without `id`, checks every active entry. `refresh: true` with an `id` re-hashes "
                       "its sources and marks it active again — only once you have confirmed it still holds."),
        MCPSchema::closed(MCPSchema::object(
            {{"id", text(idLimit, QStringLiteral("Entry to check; omit for all active entries"))},
                {"refresh", MCPSchema::property("boolean",
                                QStringLiteral("Confirm the entry and re-hash its sources (needs id)"))}})));
}

namespace {

// Missing or null is absent; another JSON type than the one read is refused
// by name, so a list sent as text never stores an entry without it.
const Json* presentArgument(const Json& arguments, const char* key)
{
    // The returned pointer leads into `arguments` and owns nothing, so it is valid only while that
    // object lives unchanged.
    const Json* value = jsonField::member(arguments, key);
    return value && !value->is_null() ? value : nullptr;
}

QString fieldName(const char* key)
{
    return u'`' + QString::fromLatin1(key) + u'`';
}

} // namespace

// Blank text counts as absent: "  x " gives "x", while "   " gives none. The "is required" checks
// in read() and remember() rely on this to refuse blank values as well as missing ones.
std::optional<QString> optional(const Json& arguments, const char* key)
{
    const Json* given = presentArgument(arguments, key);
    if (!given)
        return std::nullopt;
    if (!given->is_string())
        throw MCPArgument::wrongType(fieldName(key), QStringLiteral("a string"), *given);
    const QString value = QString::fromStdString(given->get_ref<const std::string&>()).trimmed();
    return value.isEmpty() ? std::nullopt : std::optional(value);
}

// Blank items are dropped without an error, so [" ui ", "", "db"] gives "ui" and "db", and [""]
// gives an empty list, which remember() refuses for `tags`.
QStringList strings(const Json& arguments, const char* key)
{
    QStringList values;
    const Json* items = presentArgument(arguments, key);
    if (!items)
        return values;
    if (!items->is_array())
        throw MCPArgument::wrongType(fieldName(key), QStringLiteral("a list of strings"), *items);
    for (std::size_t i = 0; i < items->size(); ++i) {
        const Json& item = (*items)[i];
        // A null item is refused here, although null for the whole argument reads as absent. The
        // index counts from 0, so a bad second tag is reported as `tags[1]`.
        if (!item.is_string())
            throw MCPArgument::wrongType(QStringLiteral("`%1[%2]`").arg(QLatin1String(key)).arg(i),
                QStringLiteral("a string"), item);
        if (QString value = QString::fromStdString(item.get<std::string>()).trimmed(); !value.isEmpty())
            values << value;
    }
    return values;
}

int limit(const Json& arguments)
{
    // Clamping happens in 64 bits before the cast, because a larger number would not survive the
    // conversion to int: 5000000000 becomes 2147483647, and 0 becomes 1.
    constexpr qint64 top = std::numeric_limits<int>::max();
    return int(std::clamp<qint64>(MCPArgument::wholeNumber(arguments, "limit").value_or(5), 1, top));
}

bool includeSuperseded(const Json& arguments)
{
    return jsonField::boolean(arguments, "includeSuperseded").value_or(false);
}

// Stricter than includeSuperseded(): the text "true" is refused with an error here and does not
// quietly read as false.
bool flag(const Json& arguments, const char* key)
{
    const Json* given = presentArgument(arguments, key);
    if (given && !given->is_boolean())
        throw MCPArgument::wrongType(fieldName(key), QStringLiteral("true or false"), *given);
    return given && given->get<bool>();
}

QString hitBlock(const QString& id, MemoryKind kind, MemoryStatus status, const QString& title, const QString& excerpt)
{
    const QString separator = QStringLiteral(" · ");
    return id + separator + toString(kind) + separator + toString(status) + separator + title + u'\n'
        + text::leadingCharacters(excerpt, 300);
}

// The answer is the parsed entry written out again by serialize(), not the bytes of the file. The
// id has to match exactly, as MemoryStore::read() compares it without folding case.
QString read(const Json& arguments, const QString& projectPath)
{
    const auto id = optional(arguments, "id");
    if (!id)
        throw MCPError(QStringLiteral("`id` is required"));
    const auto entry = MemoryStore::read(*id, projectPath, LocalHost::shared());
    if (!entry)
        throw MCPError(QStringLiteral("No memory entry ") + MCPArgument::echoed(*id));
    return MemoryStore::serialize(*entry);
}

// Arguments are checked one after another and the first bad one ends the call with its own
// message. The store is called only once all of them have been read, so a call refused here has
// written nothing.
QString remember(const Json& arguments, const QString& projectPath)
{
    MemoryStore::RememberRequest request;
    const auto kind = optional(arguments, "kind");
    if (!kind)
        throw MCPError(QStringLiteral("`kind` is required"));
    // The comparison is exact, so "Decision" is refused. Because only two words pass, the line
    // below can treat whatever is not "fact" as a decision, and a tool call can never ask for the
    // project kind.
    if (*kind != QLatin1String("decision") && *kind != QLatin1String("fact"))
        throw MCPError(QStringLiteral("`kind` must be decision or fact, not ") + *kind);
    request.kind = *kind == QLatin1String("fact") ? MemoryKind::fact : MemoryKind::decision;
    const auto title = optional(arguments, "title");
    if (!title)
        throw MCPError(QStringLiteral("`title` is required"));
    const auto decision = optional(arguments, "decision");
    if (!decision)
        throw MCPError(QStringLiteral("`decision` is required"));
    const auto why = optional(arguments, "why");
    if (!why && request.kind == MemoryKind::decision)
        throw MCPError(QStringLiteral("`why` is required"));
    request.tags = strings(arguments, "tags");
    if (request.tags.isEmpty())
        throw MCPError(QStringLiteral("`tags` needs at least one tag"));
    // `factKind` is read for facts only; a decision that carries one is stored without it and its
    // value is not checked.
    if (request.kind == MemoryKind::fact) {
        const QString factKind = optional(arguments, "factKind").value_or(QStringLiteral("convention"));
        request.factKind = enumFromString<MemoryFactKind>(factKind);
        if (!request.factKind)
            throw MCPError(QStringLiteral("`factKind` must be convention or dead-end, not ") + factKind);
    }
    request.title = *title;
    request.decision = *decision;
    // Only a fact gets here without a reason. It is stored as empty text, for which
    // rememberedBody() writes no heading.
    request.why = why.value_or(QString());
    request.supersedes = strings(arguments, "supersedes");
    request.sources = strings(arguments, "sources");
    request.rejected = optional(arguments, "rejected");
    // Left empty when not given, which tells the store to derive the id from the title or tags.
    request.slug = optional(arguments, "slug");

    const MemoryEntry stored = MemoryStore::remember(request, projectPath, LocalHost::shared());
    QString answer = QStringLiteral("Remembered ") + *kind + u' ' + stored.id + QStringLiteral(" at .mirovanti/memory/")
        + stored.relativePath;
    // The store throws if any of these ids is unknown, so reaching this line means each one was
    // found and marked.
    if (!request.supersedes.isEmpty())
        answer += QStringLiteral("\nSuperseded: ") + request.supersedes.join(QStringLiteral(", "));
    return answer;
}

// Only MemoryStore::Failure is translated. An MCPError from the argument readers, or an error from
// the host, passes through unchanged.
QString worded(const std::function<QString()>& tool)
{
    try {
        return tool();
    } catch (const MemoryStore::Failure& failure) {
        switch (failure.kind()) {
        case MemoryStore::Failure::Kind::invalid:
            throw MCPError(QStringLiteral("Invalid memory entry: ") + failure.text());
        case MemoryStore::Failure::Kind::duplicate:
            throw MCPError(QStringLiteral("Memory entry ") + failure.text()
                + QStringLiteral(" already exists — pick another slug or supersede it"));
        case MemoryStore::Failure::Kind::missing:
            throw MCPError(QStringLiteral("Not found: ") + failure.text());
        }
        // Reached only for a kind the switch does not name; the failure then goes on as it was
        // thrown.
        throw;
    }
}

MCPSchema::Wording wording()
{
    // %1 is the place of the member's name. The backquotes match fieldName(), so refusals by the
    // schema and by the readers look alike.
    return {.memberForm = QStringLiteral("`%1`")};
}

QString readyLine(const QString& projectFolder)
{
    return QStringLiteral("[memory-mcp] memory MCP ready — ") + MemoryStore::root(projectFolder);
}

} // namespace mirovanti::MemoryMCPTools
