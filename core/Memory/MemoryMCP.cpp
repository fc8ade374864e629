/*
 * Serves project memory to agents as MCP tools over stdio. A table pairs each tool's listing with
 * its handler; run publishes the listings and sends each request through call, which finds the
 * handler by name and runs it under the shared error wording. Handlers that change memory files
 * refresh the search index before they answer. Answers and MCPErrors alike leave with the files
 * that the folder's last load left out, so those names are read after the handler is done.
 */
#include "core/Memory/MemoryMCP.h"

#include "core/Foundation/StdioMCPServer.h"
#include "core/Harness/JsonFields.h"
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryIndex.h"
#include "core/Memory/MemoryMCPTools.h"
#include "core/Memory/MemoryStore.h"
#include "core/Memory/MemoryVerify.h"

#include <algorithm>

namespace mirovanti::MemoryMCP {

namespace {

MemoryIndex& projectIndex(const QString& projectPath)
{
    return MemoryIndex::registry().shared(projectPath);
}

// After a change of the memory files. A failed refresh loses nothing: the
// next search refreshes again.
void refreshIndex(const QString& projectPath)
{
    try {
        // Waits, so the index has caught up before the tool answers. The wait also rethrows what
        // the task threw, which is why it stands inside the try.
        projectIndex(projectPath).refresh().waitForFinished();
    } catch (const std::exception&) {
    }
}

QString searchMemory(const Json& arguments, const QString& projectPath)
{
    const auto query = MemoryMCPTools::optional(arguments, "query");
    if (!query)
        throw MCPError(QStringLiteral("`query` is required"));
    // A memory folder that cannot be read is said, where the index would search
    // past it; an entry that is no file is left out and named with the answer,
    // one that does not parse is passed over.
    try {
        // Called for its failures, not its entries: the index's own loading turns an error into an
        // empty list, which would read as "No memory entries match."
        MemoryStore::load(projectPath, LocalHost::shared());
    } catch (const HostError&) {
        throw;
    } catch (const Error&) {
    }
    MemoryIndex& index = projectIndex(projectPath);
    // Not guarded as in refreshIndex: here a failed refresh ends the search with its error, and no
    // answer comes from an index that did not catch up.
    index.refresh().waitForFinished();
    const std::vector<MemoryHit> hits
        = index.search(*query, MemoryMCPTools::limit(arguments), MemoryMCPTools::includeSuperseded(arguments)).result();
    if (hits.empty())
        return QStringLiteral("No memory entries match.");
    QStringList blocks;
    for (const MemoryHit& hit : hits)
        blocks << MemoryMCPTools::hitBlock(hit.id, hit.kind, hit.status, hit.title, hit.excerpt.trimmed());
    return blocks.join(QStringLiteral("\n\n"));
}

QString rememberEntry(const Json& arguments, const QString& projectPath)
{
    // If remember throws, the refresh is skipped and the error goes straight to the caller.
    QString answer = MemoryMCPTools::remember(arguments, projectPath);
    refreshIndex(projectPath);
    return answer;
}

QString verifyMemory(const Json& arguments, const QString& projectPath)
{
    const auto id = MemoryMCPTools::optional(arguments, "id");
    // Two modes: with `refresh` set, one named entry is confirmed and the answer is a single line;
    // without it, entries are only checked, and `id` merely narrows which.
    if (MemoryMCPTools::flag(arguments, "refresh")) {
        if (!id)
            throw MCPError(QStringLiteral("`refresh` needs an `id`"));
        const MemoryEntry confirmed = MemoryVerify::refresh(*id, projectPath);
        refreshIndex(projectPath);
        return QStringLiteral("ok ") + confirmed.id;
    }
    // Without an id: every active entry, in load order.
    const std::vector<MemoryVerify::Result> results
        = MemoryVerify::run(id ? std::optional(QStringList {*id}) : std::nullopt, true, projectPath);
    if (results.empty())
        return QStringLiteral("No active memory entries to verify.");
    // One refresh covers the whole run, and a run in which no result wrote anything needs none.
    if (std::any_of(results.begin(), results.end(), [](const MemoryVerify::Result& result) { return result.wrote; }))
        refreshIndex(projectPath);
    QStringList lines;
    for (const MemoryVerify::Result& result : results) {
        // No review means the entry passed its check.
        if (!result.review) {
            lines << QStringLiteral("ok ") + result.id;
            continue;
        }
        // Empty groups are dropped, so no bare label appears. One changed and one missing source
        // give "needs-review x: changed a.cpp; missing b.h".
        QStringList parts;
        if (!result.review->changed.isEmpty())
            parts << QStringLiteral("changed ") + result.review->changed.join(QStringLiteral(", "));
        if (!result.review->missing.isEmpty())
            parts << QStringLiteral("missing ") + result.review->missing.join(QStringLiteral(", "));
        lines << QStringLiteral("needs-review ") + result.id + QStringLiteral(": ") + parts.join(QStringLiteral("; "));
    }
    return lines.join(u'\n');
}

} // namespace

const std::vector<Tool>& tools()
{
    // Built once, on first use. Listing and dispatch both read this table, so a tool added here is
    // served and callable without another edit; its order is the order clients see.
    static const std::vector<Tool> table {
        {MemoryMCPTools::searchTool(), false, searchMemory},
        {MemoryMCPTools::readTool(), false, MemoryMCPTools::read},
        {MemoryMCPTools::rememberTool(), true, rememberEntry},
        {MemoryMCPTools::verifyTool(), true, verifyMemory},
    };
    return table;
}

QString call(const QString& name, const Json& arguments, const QString& projectPath)
{
    // The name is compared with the one inside the listing itself, so what a client was told and
    // what it may call cannot drift apart.
    for (const Tool& tool : tools())
        if (tool.listed.at("name") == name.toStdString())
            return MemoryMCPTools::worded([&] { return tool.run(arguments, projectPath); });
    throw MCPError(QStringLiteral("unknown tool: ") + name);
}

void run(const QString& projectPath)
{
    // Resolved once; the handlers, the left-out names and the ready line must all speak of the
    // same folder.
    const QString folder = StdioMCPServer::projectFolder(projectPath);
    StdioMCPServer server {.name = serverName, .instructions = instructions, .wording = MemoryMCPTools::wording()};
    for (const Tool& tool : tools())
        server.tools.push_back(tool.listed);
    // The entries left out are named, as an answer stands without them.
    const auto naming = [folder](QString answer) {
        // Asked anew for each answer, because a load during the call may have changed the list.
        const QStringList leftOut = MemoryStore::leftOut(folder);
        if (!leftOut.isEmpty())
            answer += QStringLiteral("\n\nLeft out: ") + leftOut.join(QStringLiteral("; "));
        return answer;
    };
    // Captures by value, so the handler depends on no local variable of this function.
    server.call = [folder, naming](const QString& name, const Json& arguments) {
        try {
            return StdioMCPServer::textResult(naming(call(name, arguments, folder)));
        } catch (const MCPError& error) {
            // A refusal names the left-out files too, since one of them may be the entry the agent
            // asked for. Errors of other types pass through unchanged.
            throw MCPError(naming(error.text()));
        }
    };
    server.run(MemoryMCPTools::readyLine(folder));
}

} // namespace mirovanti::MemoryMCP
