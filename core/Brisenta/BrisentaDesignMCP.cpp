/*
 * Answers the design agent's three tools over stdio. `run` settles the design folder and `server`
 * binds it into the call function, which sends each tool to its own function. Shots and searches
 * are read from files under that folder, while a pick is posted to the running app, found through
 * its endpoint file, and blocks until an answer comes. Refusals are thrown as MCPError, with a
 * sentence that tells the agent what to do instead where there is something to do.
 */
#include "core/Brisenta/BrisentaDesignMCP.h"

#include "core/Brisenta/BrisentaFiles.h"
#include "core/Brisenta/BrisentaIndex.h"
#include "core/Design/DesignFiles.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Models/AppPaths.h"
#include "core/Net/LoopbackHttpClient.h"
#include "core/Storage/Sqlite.h"
#include "core/Tasks/ProjectDirectory.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <cerrno>
#include <csignal>
#include <limits>

namespace mirovanti::BrisentaDesignMCP {

namespace {

const QString designInstructions = QStringLiteral(
    "The design canvas you are working in. `design_shot` shows you an artboard as it actually renders, which is the "
    "only way to judge one; `design_search` is the memory of what is already drawn and already decided; "
    "`design_pick` puts a shortlist in front of the person as cards and waits for them to click one, which is how a "
    "choice between things they need to see gets made.");

const QString notRunningSentence = QStringLiteral(
    "The canvas isn't open \u2014 Mirovanti isn't running, so there is nowhere to put the cards. List the candidates "
    "in the conversation and ask which one they want, or ask them to open the canvas and try again.");

// Begins with a space because `read` appends it to a finished sentence, for each of the three
// outcomes without a choice.
const QString askInWords = QStringLiteral(
    " Nothing was chosen. Ask them in words which direction they want \u2014 do not assume one and start building.");

// Hands the string back as sent, blanks included, so a caller that needs real text tests for it
// separately.
std::optional<QString> designText(const Json& object, const char* key)
{
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string())
        return std::nullopt;
    return QString::fromStdString(member->get<std::string>());
}

Json designTextBlock(const QString& text)
{
    return { { "type", "text" }, { "text", text } };
}

// Only for answers that succeeded, hence the fixed `isError`; failures leave the tool functions as
// MCPError.
Json designResult(Json content)
{
    return { { "content", std::move(content) }, { "isError", false } };
}

Json designProperty(const char* type, const char* description)
{
    return { { "type", type }, { "description", description } };
}

// The longest texts design_pick takes, which the canvas lays out on its cards.
constexpr int designLineLimit = 300;
constexpr int designURLLimit = 4096;

Json designCappedText(int cap, const char* description)
{
    return MCPSchema::capped(designProperty("string", description), cap);
}

// The texts state limits that the code applies elsewhere, so change them together: two to eight
// options in `designPick`, 8 and 20 hits in `designSearch`, and the widths 1200, 768 and 390 in
// `designShot`.
Json designTools()
{
    Json optionItem = MCPSchema::object(
        {
            { "id", designCappedText(designLineLimit, "Your own handle for this option \u2014 what comes back") },
            { "label", designCappedText(designLineLimit, "What it is: a product name, a direction, a variant") },
            { "note", designCappedText(designLineLimit, "One line on the single idea worth taking from it") },
            { "imageUrl", designCappedText(designURLLimit, "A publicly fetchable image, rendered on the card") },
        },
        { "id", "label" });
    // Built apart from the tool list because the bounds and the item schema are added to the
    // property after it is made.
    Json options = designProperty("array", "The candidates, two to eight of them.");
    options["minItems"] = 2;
    options["maxItems"] = 8;
    options["items"] = std::move(optionItem);
    return Json::array({
        MCPSchema::tool(QStringLiteral("design_shot"),
            QStringLiteral(
                "Look at an artboard as the canvas last rendered it. The picture comes back in this call, "
                "so use it instead of reading the PNG path \u2014 that costs a turn and returns the same bytes."),
            MCPSchema::object(
                { { "artboard", designProperty("string", "Artboard name without the .tsx, e.g. sign-in") },
                    { "width",
                        designProperty("integer",
                            "Render width: 1200 desktop, 768 tablet, 390 phone. Defaults to the widest "
                            "capture there is") } },
                { "artboard" })),
        MCPSchema::tool(QStringLiteral("design_search"),
            QStringLiteral(
                "Search the canvas \u2014 artboards, components, the brief, and the decisions and corrections "
                "already agreed. Read it before drawing something that may already exist, or being told a "
                "second time what you were told once."),
            MCPSchema::object(
                { { "query", designProperty("string", "Plain words; punctuation is ignored") },
                    { "limit", designProperty("integer", "How many hits, 8 by default and 20 at most") } },
                { "query" })),
        MCPSchema::tool(QStringLiteral("design_pick"),
            QStringLiteral("Put two to eight candidates on the canvas as cards and wait for the person to click one. "
                           "Each card shows its image, its label and one line of note, so this is how a shortlist of "
                           "references or directions gets decided \u2014 they can see these, which they cannot do in a "
                           "terminal.\n\nThe call does not return until a card is clicked or the person walks away, so "
                           "it costs you nothing to wait. Pass a real, publicly fetchable image URL per option; a card "
                           "without a picture is just a list again."),
            MCPSchema::closed(MCPSchema::object(
                { { "title", designCappedText(designLineLimit, "What they are choosing between, one short line") },
                    { "options", std::move(options) } },
                { "options" }))),
    });
}

Json designShot(const QString& designDir, const Json& arguments)
{
    const QString name = artboardName(arguments);
    std::vector<qint64> widths;
    if (const auto asked = MCPArgument::wholeNumber(arguments, "width"))
        widths.push_back(*asked);
    // The asked width goes first and the usual ones follow, widest first. Asking for 768 tries
    // 768, 1200, 768, 390; the repeat only costs a second failed read. Without a width, 1200 comes
    // first.
    widths.insert(widths.end(), { 1200, 768, 390 });
    const QString shots = designDir + QStringLiteral("/_design/.shots");
    for (const qint64 width : widths) {
        // A project's file: a capture linked elsewhere, a FIFO or a device is no capture.
        QByteArray bytes;
        try {
            bytes = DesignFiles(designDir).read(QStringLiteral("_design/.shots/") + name + QLatin1Char('@')
                                                + QString::number(width) + QStringLiteral(".png"));
        } catch (const Error&) {
            // A width that can't be read passes on to the next, so a single missing capture
            // doesn't fail the call.
            continue;
        }
        // The text names the width that was found, since it can differ from the one asked for: a
        // request for 500 may bring back the picture at 1200.
        return designResult(Json::array(
            { designTextBlock(name + QStringLiteral(" at ") + QString::number(width) + QStringLiteral("px.")),
                { { "type", "image" }, { "data", bytes.toBase64().toStdString() }, { "mimeType", "image/png" } } }));
    }
    throw MCPError(QStringLiteral("The canvas has not rendered ") + name + QStringLiteral(" yet \u2014 no capture in ")
        + shots
        + QStringLiteral(". It writes one a couple of seconds after the artboard changes, so edit the file and try "
                         "again, or carry on without the picture."));
}

// Something besides white space and line breaks.
bool designHasText(const QString& text)
{
    return !text.trimmed().isEmpty();
}

// Something besides spaces and tabs.
bool designHasWords(const QString& text)
{
    // Differs from `designHasText` on line breaks: a lone line feed is a control character, not a
    // space separator, so it counts here but is trimmed away there.
    return std::any_of(text.cbegin(), text.cend(),
        [](QChar c) { return c != QLatin1Char('\t') && c.category() != QChar::Separator_Space; });
}

Json designSearch(const QString& designDir, const Json& arguments)
{
    const std::optional<QString> query = designText(arguments, "query");
    if (!query || !designHasWords(*query))
        throw MCPError(QStringLiteral("query is required"));
    // Clamped while still 64 bits wide, so a huge number can't wrap when narrowed to int. No limit
    // gives 8, 0 or -3 gives 1, and 50 gives 20.
    const int limit = int(std::clamp<qint64>(MCPArgument::wholeNumber(arguments, "limit").value_or(8), 1, 20));
    const std::vector<Hit> hits = search(designDir, *query, limit);
    // No hits is an ordinary answer, not an error, so the agent learns that the search itself
    // worked.
    if (hits.empty())
        return designResult(Json::array(
            { designTextBlock(QStringLiteral("Nothing in the canvas matches ") + *query + QLatin1Char('.')) }));
    QStringList rendered;
    for (const Hit& hit : hits)
        rendered.append(hit.rendered());
    return designResult(Json::array({ designTextBlock(rendered.join(QStringLiteral("\n\n"))) }));
}

QString designPost(const Json& body, const Bridge& bridge)
{
    LoopbackHttpRequest request;
    // The narrowing loses nothing, because `bridge` only returns ports from 1 to 65535.
    request.port = quint16(bridge.port);
    request.target = QByteArrayLiteral("/pick");
    request.headers = { { "Content-Type", "application/json" }, { "X-Mirovanti-Token", bridge.token.toUtf8() } };
    request.body = dumpJson(body);
    // The picker gives up after 600 s; this waits a minute longer.
    request.timeout = std::chrono::seconds(660);
    LoopbackHttpAnswer answer;
    // Each LoopbackHttpError ends in the same sentence, which sends the agent back to asking in
    // the conversation. An endpoint file can still look usable when nobody answers on its port.
    try {
        answer = exchangeLoopback(request);
    } catch (const LoopbackHttpError&) {
        throw MCPError(notRunningSentence);
    }
    // The last argument turns parse exceptions off: malformed text yields a discarded value, which
    // is not an object and so meets the refusal below.
    const Json json
        = Json::parse(answer.body.constData(), answer.body.constData() + answer.body.size(), nullptr, false);
    if (!json.is_object())
        throw MCPError(QStringLiteral("the canvas answered with something that wasn't JSON"));
    // The HTTP status is not consulted; the bridge reports its failures in the body's "error",
    // which `read` turns into the agent's sentence.
    return read(json);
}

Json designPick(const Json& arguments)
{
    const auto options = arguments.find("options");
    // The tests run in this order because `size` and the member look-ups below only make sense for
    // an array of objects. Anything else counts as 0 options and gets the same refusal as a list
    // of one or nine.
    const bool listOfObjects = options != arguments.end() && options->is_array()
        && std::all_of(options->begin(), options->end(), [](const Json& option) { return option.is_object(); });
    const size_t count = listOfObjects ? options->size() : 0;
    if (count < 2 || count > 8)
        throw MCPError(QStringLiteral("design_pick takes between two and eight options"));
    // The bridge would silently drop an option without an id or label. Refusing it here keeps the
    // person from choosing out of a shorter list than the agent believes it sent.
    for (const Json& option : *options)
        if (!designHasText(designText(option, "id").value_or(QString()))
            || !designHasText(designText(option, "label").value_or(QString())))
            throw MCPError(QStringLiteral("every option needs a non-empty id and label"));
    // The options are forwarded as they came, notes and image addresses included. A title that
    // isn't a string is left out, and the bridge then uses its default one.
    Json body = { { "options", *options } };
    if (const auto title = arguments.find("title"); title != arguments.end() && title->is_string())
        body["title"] = *title;
    // Looked up only after the arguments have passed, so a malformed call gets its own error even
    // when the app is closed.
    const std::optional<Bridge> app = bridge();
    if (!app)
        throw MCPError(notRunningSentence);
    return designResult(Json::array({ designTextBlock(designPost(body, *app)) }));
}

// Counts graphemes, not UTF-16 units, so an emoji or an accented letter is never split. "abcd" cut
// at 2 gives "ab" and an ellipsis, while "ab" cut at 2 comes back unchanged.
QString designCut(const QString& text, qsizetype characters)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (count < characters && finder.toNextBoundary() > 0)
        ++count;
    // Either the text ran out before the limit, or no further boundary follows it, which means the
    // text is exactly that long; in both cases nothing needs cutting.
    if (count < characters || finder.toNextBoundary() < 0)
        return text;
    // The test above moved the finder one grapheme past the limit, so it steps back before the
    // position is used.
    finder.toPreviousBoundary();
    return text.left(finder.position()) + QStringLiteral("\u2026");
}

} // namespace

QString designDir(const QString& projectPath)
{
    HostFiles files(LocalHost::shared(), projectPath);
    return ProjectDirectory::child(ProjectDirectory::resolve(projectPath, files), QStringLiteral("design"));
}

StdioMCPServer server(const QString& designDir)
{
    StdioMCPServer made;
    made.name = serverName;
    made.instructions = designInstructions;
    made.tools = designTools();
    // The folder is captured by value, so the server doesn't depend on the caller's string.
    made.call = [designDir](const QString& tool, const Json& arguments) -> Json {
        if (tool == QLatin1String("design_shot"))
            return designShot(designDir, arguments);
        if (tool == QLatin1String("design_search"))
            return designSearch(designDir, arguments);
        // Every name other than the two above lands here, so a new tool needs its own branch
        // before this line.
        return designPick(arguments);
    };
    return made;
}

void run(const QString& projectPath)
{
    // Settled once before the first call; the tools then use this same path until the process
    // ends.
    const QString folder = designDir(StdioMCPServer::projectFolder(projectPath));
    server(folder).run(QStringLiteral("[design-mcp] design MCP ready \u2014 ") + folder);
}

QString artboardName(const Json& arguments)
{
    const std::optional<QString> given = designText(arguments, "artboard");
    if (!given)
        throw MCPError(QStringLiteral("artboard is required"));
    // Only one ending is dropped: "sign-in.tsx" becomes "sign-in" and "a.tsx.tsx" becomes "a.tsx".
    // A bare ".tsx" becomes empty, which the name check refuses.
    QString name = *given;
    if (name.endsWith(QLatin1String(".tsx")))
        name.chop(4);
    if (!BrisentaFiles::validShotName(name))
        throw MCPError(QStringLiteral("invalid artboard name: ") + MCPArgument::echoed(*given));
    return name;
}

QString Hit::rendered() const
{
    QString text = title + QStringLiteral(" \u2014 ") + kind;
    if (!path.isEmpty())
        text += QStringLiteral(" \u00b7 ") + path;
    // Trimmed before it is cut, so blank lines at the start don't use up the 600 characters.
    return text + QLatin1Char('\n') + designCut(body.trimmed(), 600);
}

std::vector<Hit> search(const QString& designDir, const QString& query, int limit)
{
    const QString database = designDir + QStringLiteral("/_design/.index/memory.db");
    // Tested before opening, so a canvas that was never indexed gets advice to read the files
    // rather than a bare database error.
    if (!QFileInfo::exists(database))
        throw MCPError(QStringLiteral("The canvas has not been indexed yet \u2014 no memory at ") + database
            + QStringLiteral(". Read the files under ") + designDir + QStringLiteral(" directly for now."));
    std::optional<SqliteDatabase> memory;
    try {
        // Opened read-only, so a search cannot create or change the memory.
        memory.emplace(database, SqliteDatabase::Mode::ReadOnly);
    } catch (const SqliteError&) {
        throw MCPError(QStringLiteral("couldn't open the design memory at ") + database);
    }
    const QString match = BrisentaIndex::ftsQuery(query);
    // A query that leaves no term to match is not a failure: it gives no hits, and `designSearch`
    // reports that nothing matches.
    if (match.isEmpty())
        return {};
    std::optional<SqliteStatement> statement;
    // SQLite resolves table and column names while preparing, so a database without the expected
    // tables fails here, before any row is read.
    try {
        // FTS5's bm25 gives better matches lower values, so ascending order puts the best first
        // and LIMIT drops the weakest.
        statement.emplace(
            memory->prepare("SELECT c.id, c.path, c.kind, c.title, c.span, c.body, bm25(chunks_fts) AS rank\n"
                            "FROM chunks_fts\n"
                            "JOIN chunks c ON c.rowid = chunks_fts.rowid\n"
                            "WHERE chunks_fts MATCH ?1\n"
                            "ORDER BY rank LIMIT ?2"));
    } catch (const SqliteError& error) {
        throw MCPError(QStringLiteral("The canvas at ") + designDir
            + QStringLiteral(" has no searchable memory yet \u2014 ") + error.message()
            + QStringLiteral(". It is built by Mirovanti while the canvas is open; read the files under that folder in "
                             "the meantime."));
    }
    statement->bind(1, match).bind(2, limit);
    std::vector<Hit> hits;
    try {
        // Column numbers count from 0 in the SELECT list: 2 is the kind, 3 the title, 1 the path
        // and 5 the body, in the order of Hit's fields. Reordering either side means changing this
        // line too.
        while (statement->step())
            hits.push_back({ statement->text(2), statement->text(3), statement->text(1), statement->text(5) });
    } catch (const SqliteError&) {
        // The rows read so far are the answer.
    }
    return hits;
}

std::optional<Bridge> bridge()
{
    // Must stay the same path that `BrisentaDesignBridge::shared` writes to. A missing file means
    // no bridge, not an error.
    const std::optional<QByteArray> read = readRegularFile(AppPaths::support(QStringLiteral("mcp/design-endpoint.json")));
    if (!read)
        return std::nullopt;
    const QByteArray& bytes = *read;
    const Json endpoint = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!endpoint.is_object())
        return std::nullopt;
    const std::optional<qint64> port = MCPArgument::wholeNumber(endpoint, "port");
    const std::optional<QString> token = designText(endpoint, "token");
    // Half an endpoint is of no use: a port outside 1 to 65535, or a missing or empty token,
    // counts as no app.
    if (!port || *port < 1 || *port > 65535 || !token || token->isEmpty())
        return std::nullopt;
    // The file can outlive the app that wrote it, so a recorded process that is gone means no
    // bridge. EPERM means the process exists but may not be signalled, which counts as running. A
    // pid that is absent or doesn't fit 32 bits skips the test and the endpoint is used.
    if (const std::optional<qint64> pid = MCPArgument::wholeNumber(endpoint, "pid");
        pid && *pid >= std::numeric_limits<qint32>::min() && *pid <= std::numeric_limits<qint32>::max()) {
        // Signal 0 only asks whether the process is there.
        if (::kill(pid_t(*pid), 0) != 0 && errno != EPERM)
            return std::nullopt;
    }
    return Bridge { int(*port), *token };
}

QString read(const Json& answer)
{
    const QString outcome = designText(answer, "outcome").value_or(QString());
    if (outcome == QLatin1String("chose")) {
        const QString id = designText(answer, "id").value_or(QString());
        // The label falls back to the id, so an answer with only the id "a" reads "They chose a",
        // a dash and "a" again.
        return QStringLiteral("They chose ") + id + QStringLiteral(" \u2014 ")
            + designText(answer, "label").value_or(id) + QLatin1Char('.');
    }
    if (outcome == QLatin1String("cancelled"))
        return QStringLiteral("They dismissed the picker without choosing.") + askInWords;
    if (outcome == QLatin1String("timedOut"))
        return QStringLiteral("Nobody answered the picker and it closed itself.") + askInWords;
    if (outcome == QLatin1String("superseded"))
        return QStringLiteral("A later pick replaced this one before it was answered.") + askInWords;
    // An answer without a known outcome ends here: {"error": "no handler"} reads as "no handler",
    // and one without an error text gets the fixed sentence.
    return designText(answer, "error").value_or(QStringLiteral("The canvas answered with nothing usable."));
}

} // namespace mirovanti::BrisentaDesignMCP
