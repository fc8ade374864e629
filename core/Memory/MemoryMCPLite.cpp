/*
 * Offers memory search, read and remember over MCP without a retrieval index. Search loads the
 * entries, scores each by the query words it shares, and returns the best; nothing is kept here
 * between calls, so there is no index to refresh after a write. Query and entries go through the
 * same word splitting, which is what makes them comparable. server ties the tool list to call for
 * one project folder, and run starts it.
 */
#include "core/Memory/MemoryMCPLite.h"

#include "core/Harness/HarnessText.h"
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryMCPTools.h"
#include "core/Memory/MemoryStore.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace mirovanti::MemoryMCPLite {

namespace {

QString searchLite(const Json& arguments, const QString& projectPath)
{
    const auto query = MemoryMCPTools::optional(arguments, "query");
    if (!query)
        throw MCPError(QStringLiteral("`query` is required"));
    const std::vector<MemoryEntry> found = search(*query, MemoryMCPTools::limit(arguments),
        MemoryMCPTools::includeSuperseded(arguments), projectPath);
    if (found.empty())
        return QStringLiteral("No memory entries match.");
    QStringList blocks;
    // The excerpt is cut from the whole body, as scoring works on entries and knows no best
    // passage.
    for (const MemoryEntry& entry : found)
        blocks << MemoryMCPTools::hitBlock(entry.id, entry.kind, entry.status, entry.title, excerpt(entry.body));
    return blocks.join(QStringLiteral("\n\n"));
}

// As a set, a word repeated in the query or an entry counts once, so long texts gain nothing by
// repetition.
QSet<QString> liteWordSet(const QString& text)
{
    const QStringList list = words(text);
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

const Json& tools()
{
    // Has no memory_verify; a client that calls it anyway gets the unknown tool error from call.
    static const Json listed = Json::array(
        {MemoryMCPTools::searchTool(), MemoryMCPTools::readTool(), MemoryMCPTools::rememberTool()});
    return listed;
}

QString call(const QString& name, const Json& arguments, const QString& projectPath)
{
    // The unknown tool error is thrown inside worded as well, so it takes the same path as a
    // tool's own failure.
    return MemoryMCPTools::worded([&] {
        if (name == QLatin1String("memory_search"))
            return searchLite(arguments, projectPath);
        if (name == QLatin1String("memory_read"))
            return MemoryMCPTools::read(arguments, projectPath);
        if (name == QLatin1String("memory_remember"))
            return MemoryMCPTools::remember(arguments, projectPath);
        throw MCPError(QStringLiteral("unknown tool: ") + name);
    });
}

std::vector<MemoryEntry> search(const QString& query, int limit, bool includeSuperseded, const QString& projectPath)
{
    LocalHost& host = LocalHost::shared();
    if (!MemoryStore::exists(projectPath, host))
        return {};
    const QSet<QString> queryWords = liteWordSet(query);
    // A query such as "a ?" holds no word of two characters, could match nothing, and so is
    // answered before any entry is loaded.
    if (queryWords.isEmpty())
        return {};
    struct Scored {
        MemoryEntry entry;
        int score = 0;
    };
    std::vector<Scored> scored;
    // Loaded in id order, which a stable sort keeps among equal scores.
    for (MemoryEntry& entry : MemoryStore::load(projectPath, host)) {
        if (!includeSuperseded && entry.status == MemoryStatus::superseded)
            continue;
        // The id counts as heading, so its parts can be searched like title words.
        const QSet<QString> head = liteWordSet(entry.title + u' ' + entry.tags.join(u' ') + u' ' + entry.id);
        const QSet<QString> body = liteWordSet(entry.body);
        int score = 0;
        // A heading match weighs 3 and a body match 1, and a word in both earns 4. For "cache
        // lock", an entry with "cache" in title and body and "lock" in the body alone scores 4 + 1
        // = 5.
        for (const QString& word : queryWords)
            score += (head.contains(word) ? 3 : 0) + (body.contains(word) ? 1 : 0);
        // Entries sharing no word are dropped, so the answer may be shorter than the limit.
        if (score > 0)
            scored.push_back({std::move(entry), score});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    std::vector<MemoryEntry> ranked;
    for (Scored& each : scored) {
        // A limit below 1 counts as 1, so a match is never hidden by a zero or negative limit.
        if (qsizetype(ranked.size()) >= std::max(limit, 1))
            break;
        ranked.push_back(std::move(each.entry));
    }
    return ranked;
}

QString excerpt(const QString& body)
{
    static const QRegularExpression lineBreaks(QStringLiteral("\\r\\n|[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList kept;
    // Drops headings and blank lines and joins the rest into one line: "# Why", "Fast.", "" and
    // "Small." become "Fast. Small."
    for (const QString& line : body.split(lineBreaks, Qt::SkipEmptyParts))
        if (!line.startsWith(u'#'))
            kept << line;
    return text::trimmedSpacesAndTabs(kept.join(u' '));
}

QStringList words(const QString& text)
{
    QStringList found;
    QString word;
    const auto finish = [&] {
        // Single characters are dropped as too common to tell entries apart: "a C++ API_v2" leaves
        // api and v2.
        if (text::characterCount(word) >= 2)
            found << word;
        word.clear();
    };
    for (const char32_t c : text.toLower().toUcs4()) {
        const QChar::Category category = QChar::category(c);
        // Combining marks belong to the word. Otherwise an accent stored as its own code point
        // would split a word in two.
        const bool inWord = QChar::isLetterOrNumber(c) || category == QChar::Mark_NonSpacing
            || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing;
        if (inWord)
            word += QString::fromUcs4(&c, 1);
        else
            finish();
    }
    // Stores a word that runs to the end of the text; with none pending the count is 0 and nothing
    // is added.
    finish();
    return found;
}

StdioMCPServer server(const QString& projectPath)
{
    const QString folder = StdioMCPServer::projectFolder(projectPath);
    StdioMCPServer lite {.name = serverName, .version = QStringLiteral("hostd"), .instructions = instructions,
        .tools = tools(), .wording = MemoryMCPTools::wording(), .servesNotifications = false};
    // Holds its own copy of the folder, as the returned server outlives this function.
    lite.call = [folder](const QString& name, const Json& arguments) {
        return StdioMCPServer::textResult(call(name, arguments, folder));
    };
    return lite;
}

void run(const QString& projectPath)
{
    server(projectPath).run(MemoryMCPTools::readyLine(StdioMCPServer::projectFolder(projectPath)));
}

} // namespace mirovanti::MemoryMCPLite
