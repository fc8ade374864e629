/*
 * Declares a design server's tools, each with a schema and a handler, and dispatches calls to them
 * by name. An entry point (run, runReadOnly or runUnchosen) builds a Context, server() turns it
 * into a StdioMCPServer, and a request then goes through call() to the handler of the matching
 * Tool. In read-only mode call() first swaps the Work root for the chosen design through
 * resolveContext(). The tool lists are rebuilt at each call from the built-in tools plus two
 * shared registries, which have to be filled before server() copies the descriptors.
 */
#include "core/Design/DesignStudioMCP.h"

#include "core/Design/DesignSelection.h"
#include "core/Design/DesignTemplates.h"
#include "core/Foundation/Environment.h"
#include "core/Foundation/JsonRpcStdio.h"

#include <QDir>
#include <QFileInfo>
#include <cstdlib>
#include <unistd.h>

namespace mirovanti::DesignStudioMCP {

// server() hands this to the client in full mode. It refers to tools by their literal names, so
// renaming a tool below means changing the text here as well.
const QString instructions = QStringLiteral(
    "The design project you are working in. `design_list` first, to see the artboards and theme. `design_search` for "
    "what the brief, memory and artboards already say. `design_lint` after writing an artboard \u2014 fix everything "
    "it reports. `design_shot` to see an artboard as it renders, after every significant change: 1200 first, 390 "
    "after layout work. `design_pick` to let the person choose between two to eight variants on cards \u2014 shoot "
    "them first and pass the shots as images. `design_template_list` and `design_template_apply` start a new page "
    "from a page-type template. `design_tokens` gives the theme's tokens as json, css or tailwind. Export to a code "
    "project is the person's action in the studio, never yours.");

// The last sentence is kept by resolveContext(), which throws noSelection before a tool handler
// runs.
const QString readOnlyInstructions = QStringLiteral(
    "The design project chosen in this Work project's Design panel, for looking at and exporting \u2014 never for "
    "changing: the design agent in the Work project\u2019s Design studio changes the design, so take design changes "
    "to the person. `design_list` first, for the artboards and theme. `design_read` for a file's text (an artboard, "
    "theme.json, brief.md, art-direction.md, pages.json), `design_search` for what the project already says, "
    "`design_shot` to see an artboard as it renders, `design_lint`, `design_tokens` for the rest. `design_export` "
    "writes the chosen pages as React or HTML, with the theme files, into this Work project only: it creates files "
    "and skips ones that exist unless overwrite is true. With no design project chosen, every tool says so \u2014 the "
    "person picks one with `panel open design`.");

namespace {

Json studioProperty(const char* type, const QString& description)
{
    return {{"type", type}, {"description", description}};
}

// Ignores its arguments. The handler gets a context that call() has already resolved, so
// context.root is the design folder in both modes.
Tool listTool()
{
    return {QStringLiteral("design_list"),
            QStringLiteral("The project at a glance: every artboard with its page name, device width, measured height, "
                           "whether a shot exists, and the theme's colour names. Call it at the start of a conversation."),
            object({}), [](const Json&, const Context& context) {
                // The read-only server is the Work project's own: its root is no linked folder there.
                return Json::array({block(listing(context.root, context.readOnly,
                                                  context.readOnly ? std::nullopt : context.work))});
            }};
}

Tool shotTool()
{
    Json width {{"type", "integer"},
                {"enum", {1200, 768, 390}},
                {"description", "1200 desktop, 768 tablet, 390 phone. Defaults to the artboard's device"}};
    return {QStringLiteral("design_shot"),
            QStringLiteral("Look at an artboard as it actually renders. The picture comes back in this call. A missing "
                           "or stale capture is rendered by Mirovanti first (up to 30 s). Check 1200 after every "
                           "significant change, and 390 after layout work."),
            object({{"artboard", string(QStringLiteral("Artboard name or path: home, home.tsx or artboards/home.tsx"))},
                    {"width", std::move(width)}},
                   {"artboard"}),
            shot};
}

Tool searchTool()
{
    // Only query is required, so search() must cope with a missing limit: call() forwards the
    // arguments as they came and adds no defaults.
    const Json limit {{"type", "integer"}, {"minimum", 1}, {"maximum", 20}, {"default", 8}};
    return {QStringLiteral("design_search"),
            QStringLiteral("Search this project's own files \u2014 brief.md, memory.md, theme.json, design-system.tsx, "
                           "pages.json and the artboards \u2014 for what is already drawn and already decided. Hits "
                           "carry file:line."),
            object({{"query", string(QStringLiteral("Plain words; punctuation is ignored"))}, {"limit", limit}},
                   {"query"}),
            search};
}

Tool lintTool()
{
    return {QStringLiteral("design_lint"),
            QStringLiteral("Check artboards against the design rules: imports the preview refuses, raw Tailwind palette "
                           "instead of theme tokens, vh units, GSAP and Motion+, href navigation, placeholder copy, a "
                           "missing default export, animation without data-anim. Run it after writing every artboard "
                           "and fix everything it reports."),
            object({{"artboard", string(QStringLiteral("One artboard; omit to check all of them and design-system.tsx"))}}),
            lint};
}

Tool pickTool()
{
    // An option needs just an id and a label; note and image may be absent. Image takes pathLimit
    // (4096 characters) rather than lineLimit (300) because it holds a path or an address.
    Json items = object({{"id", text(lineLimit, QStringLiteral("Your own handle for this option \u2014 what comes "
                                                               "back"))},
                         {"label", text(lineLimit, QStringLiteral("What it is: a direction, a variant"))},
                         {"note", text(lineLimit, QStringLiteral("One line on the single idea worth taking from it"))},
                         {"image", text(pathLimit, QStringLiteral("A picture inside this project "
                                                                  "(.shots/home@1200.png) or an http(s) URL"))}},
                        {"id", "label"});
    Json options {{"type", "array"},
                  {"minItems", 2},
                  {"maxItems", 8},
                  {"description", "The candidates, two to eight of them."},
                  {"items", std::move(items)}};
    return {QStringLiteral("design_pick"),
            QStringLiteral("Put two to eight directions or variants on the studio as cards and wait for the person to "
                           "click one. Each card shows its image, label and one line of note. For variants you drew, "
                           "design_shot each first and pass image \".shots/<name>@1200.png\"; an http(s) URL also "
                           "works. The call returns when a card is clicked or the picker is dismissed \u2014 if nothing "
                           "was chosen, ask; do not guess."),
            MCPSchema::closed(object(
                {{"title", text(lineLimit, QStringLiteral("What they are choosing between, one short line"))},
                 {"options", std::move(options)}},
                {"options"})),
            pick};
}

Tool templateListTool()
{
    // The enum is read from DesignTemplates at each build of the tool, so a new page type shows up
    // in the schema without a change here.
    Json types = Json::array();
    for (const QString& type : DesignTemplates::types())
        types.push_back(type.toStdString());
    Json type {{"type", "string"}, {"enum", std::move(types)}, {"description", "One page type; omit for all of them"}};
    return {QStringLiteral("design_template_list"),
            QStringLiteral("The page-type templates: complete artboards to start a page from \u2014 e-commerce, SaaS, "
                           "portfolio, news, dashboard, mobile, docs, local business, event. Each lists its sections, "
                           "motion and the design-knowledge pattern it follows."),
            object({{"type", std::move(type)}}),
            templateList};
}

Tool templateApplyTool()
{
    // Left out, overwrite means false: an existing artboard is replaced on explicit request. Only
    // the template id is required.
    Json overwrite {{"type", "boolean"}, {"default", false}, {"description", "Replace an artboard of that name"}};
    return {QStringLiteral("design_template_apply"),
            QStringLiteral("Copy a template into this project as artboards/<name>.tsx and list it in pages.json. A "
                           "starting point, not a finished page: adapt its copy, tokens and sections to brief.md "
                           "afterwards."),
            MCPSchema::closed(object(
                {{"id", text(lineLimit, QStringLiteral("Template id from design_template_list, e.g. saas-landing"))},
                 {"name",
                  text(lineLimit, QStringLiteral("Artboard name; defaults to the template id, numbered if taken"))},
                 {"overwrite", std::move(overwrite)}},
                {"id"})),
            templateApply};
}

Tool tokensTool()
{
    Json format {{"type", "string"},
                 {"enum", {"json", "css", "tailwind"}},
                 {"default", "json"},
                 {"description", "json by default"}};
    return {QStringLiteral("design_tokens"),
            QStringLiteral("The theme's current tokens, theme.json merged over the defaults: json (colors, fonts, "
                           "radius, shadow, surface), css (the custom properties the preview sets) or tailwind (the "
                           "config object)."),
            object({{"format", std::move(format)}}),
            tokens};
}

// The result points into the caller's list, so that list must outlive any use of the pointer. The
// first match wins, and null means no tool has that name.
const Tool* findTool(const std::vector<Tool>& list, const QString& name)
{
    for (const Tool& tool : list)
        if (tool.name == name)
            return &tool;
    return nullptr;
}

// Makes a relative path absolute against the current directory, then drops "." and ".." parts and
// a trailing slash: "x/../site/" started in /home/a becomes /home/a/site. Works on the text alone,
// so symbolic links are not resolved.
QString standardized(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

Context Context::readOnlyContext(const QUuid& workProject, const QString& work,
                                 const std::optional<QString>& selectionFile)
{
    // Positional initialisation: the values must follow the field order of Context. root and work
    // are both filled from the Work folder, and root is replaced later, per call, by
    // resolveContext().
    return {work, DesignBridgeTransport::endpointURL(), true, workProject, work, selectionFile, false};
}

// Leaves out run: a client sees just the description of a tool and reaches the handler by name
// through call().
Json Tool::descriptor() const
{
    return {{"name", name}, {"description", description}, {"inputSchema", schema}};
}

Json object(std::vector<std::pair<const char*, Json>> properties, const std::vector<const char*>& required)
{
    // Started as an explicit object so that a tool without arguments, such as design_list, gets an
    // empty "properties" object and not null. A key given twice keeps its last schema.
    Json members = Json::object();
    for (auto& [key, schema] : properties)
        members[key] = std::move(schema);
    // An explicit array for the same reason: with nothing required it is written as [].
    Json names = Json::array();
    for (const char* name : required)
        names.push_back(name);
    return {{"type", "object"}, {"properties", std::move(members)}, {"required", std::move(names)}};
}

Json string(const QString& description)
{
    return studioProperty("string", description);
}

Json text(int cap, const QString& description)
{
    return MCPSchema::capped(string(description), cap);
}

Json block(const QString& text)
{
    return {{"type", "text"}, {"text", text}};
}

// A function-local static is created on first use, so registration does not depend on the
// initialisation order of other globals. A tool added after server() has run could be called,
// since call() rebuilds its list, but it would be missing from the descriptors the client sees.
std::vector<Tool>& extraTools()
{
    static std::vector<Tool> list;
    return list;
}

// A tool registered in extraTools() but not here is answered with readOnlyRefusal in read-only
// mode.
std::vector<Tool>& extraReadOnlyTools()
{
    static std::vector<Tool> list;
    return list;
}

std::vector<Tool> tools()
{
    std::vector<Tool> list {shotTool(),  listTool(),         searchTool(),        lintTool(),
                            pickTool(),  templateListTool(), templateApplyTool(), tokensTool()};
    // Appended after the built-in tools, so findTool() picks the built-in one if a name occurs
    // twice.
    list.insert(list.end(), extraTools().begin(), extraTools().end());
    return list;
}

// Picking and both template tools are left out, which makes call() refuse them here. A tool that
// changes the design must not be added to this list, because call() makes no other check for
// writes.
std::vector<Tool> readOnlyTools()
{
    std::vector<Tool> list {listTool(), searchTool(), shotTool(), lintTool(), tokensTool(), readTool(), exportTool()};
    list.insert(list.end(), extraReadOnlyTools().begin(), extraReadOnlyTools().end());
    return list;
}

// Either file is enough, and its content is not read. A folder that does not exist gives false.
bool isDesignProject(const QString& folder)
{
    const QDir dir(folder);
    return QFileInfo::exists(dir.filePath(QStringLiteral("theme.json")))
        || QFileInfo::exists(dir.filePath(QStringLiteral("pages.json")));
}

Context context(const QString& projectPath)
{
    Context context;
    context.root = standardized(projectPath);
    context.endpoint = DesignBridgeTransport::endpointURL();
    // Decided once, when the context is built. The server keeps its own copy, so a theme.json
    // created later does not lift the refusal in a running server.
    context.unchosen = !isDesignProject(context.root);
    return context;
}

Context resolveContext(const Context& context)
{
    // Full mode works on the folder fixed at start and needs no lookup.
    if (!context.readOnly || !context.workProject)
        return context;
    if (!context.work)
        throw MCPError(noSelection);
    // Only the exact value "1" counts as remote; "true" would not. The flag is passed on inverted.
    const bool remote = processEnvironment().value(QStringLiteral("MIROVANTI_DESIGN_REMOTE")) == u"1";
    // Looked up afresh for this call, so a new choice in the panel takes effect at the next call
    // without a restart.
    const std::optional<QString> chosen = DesignSelection::root(*context.workProject, *context.work, !remote,
                                                                context.selectionFile.value_or(
                                                                    DesignSelection::legacyFileURL()))
                                              .result();
    if (!chosen)
        throw MCPError(noSelection);
    // Only root changes. readOnly and work carry over, and listTool() relies on readOnly to leave
    // the Work folder out of its listing.
    Context resolved = context;
    resolved.root = *chosen;
    return resolved;
}

Json call(const QString& name, const Json& arguments, const Context& context)
{
    // Comes before the name lookup, so even an unknown tool name gets the noSelection answer.
    if (context.unchosen)
        throw MCPError(noSelection);
    if (context.readOnly) {
        // Held in a local because findTool() returns a pointer into it. The name is matched before
        // resolveContext() runs, so a refused or unknown name is answered the same way whether or
        // not a design is chosen.
        const std::vector<Tool> list = readOnlyTools();
        if (const Tool* tool = findTool(list, name))
            return tool->run(arguments, resolveContext(context));
        // The temporary list is fine here: the pointer is tested for null and not followed. This
        // separates a known tool that is barred in this mode from a name that does not exist.
        if (findTool(tools(), name))
            throw MCPError(readOnlyRefusal);
        throw MCPError(QStringLiteral("unknown tool: ") + name);
    }
    const std::vector<Tool> list = tools();
    if (const Tool* tool = findTool(list, name))
        return tool->run(arguments, context);
    throw MCPError(QStringLiteral("unknown tool: ") + name);
}

// Full mode without the isDesignProject() test: unchosen stays false, so tools run even on a
// folder with neither theme.json nor pages.json. work stays unset.
Json call(const QString& name, const Json& arguments, const QString& root)
{
    Context full;
    full.root = standardized(root);
    full.endpoint = DesignBridgeTransport::endpointURL();
    return call(name, arguments, full);
}

StdioMCPServer server(const Context& context)
{
    StdioMCPServer server;
    server.name = serverName;
    server.instructions = context.readOnly ? readOnlyInstructions : instructions;
    // A snapshot for listing; dispatch does not use it, as call() builds its own list.
    const std::vector<Tool> listed = context.readOnly ? readOnlyTools() : tools();
    for (const Tool& tool : listed)
        server.tools.push_back(tool.descriptor());
    // A full-mode tool stays known in read-only mode, where it meets the refusal.
    if (context.readOnly)
        for (const Tool& tool : tools())
            server.unlistedTools.append(tool.name);
    // Captures the context by value because the handler outlives this function's parameter.
    // isError is false since a refusal leaves call() as an exception and never reaches this line.
    server.call = [context](const QString& tool, const Json& arguments) {
        return Json {{"content", call(tool, arguments, context)}, {"isError", false}};
    };
    return server;
}

// Goes to standard error because standard output carries the protocol messages of a stdio server,
// and a stray line there would corrupt them.
void log(const QString& text)
{
    JsonRpcStdio::writeLocked(STDERR_FILENO, (QStringLiteral("[design-studio-mcp] ") + text + u'\n').toUtf8());
}

void run(const QString& projectPath, const QString& workPath)
{
    Context full = context(projectPath);
    // An empty path leaves work unset, which listing() takes as no Work project. This has to
    // precede server(full), which copies the context.
    if (!workPath.isEmpty())
        full.work = standardized(workPath);
    // A folder without a design is still served: the tools are listed and calls answer
    // noSelection.
    server(full).run(QStringLiteral("[design-studio-mcp] design-studio MCP ready \u2014 ") + full.root
                     + (full.unchosen ? QStringLiteral(" (no design project)") : QString()));
}

void runReadOnly(const QString& workProject, const QString& workPath)
{
    // Parsed before anything is served, since without a project id resolveContext() would return
    // the context unchanged and tools would run on the Work folder itself.
    const std::optional<QUuid> id = parseUuid(workProject);
    if (!id) {
        log(QStringLiteral("--read-only needs --work-project <work project uuid>"));
        std::exit(64);
    }
    // No selection file is given, so resolveContext() falls back to
    // DesignSelection::legacyFileURL(). The ready line shows workPath as it was passed in, while
    // the context holds the standardized form.
    server(Context::readOnlyContext(*id, standardized(workPath), std::nullopt))
        .run(QStringLiteral("[design-studio-mcp] design-studio MCP ready, read-only \u2014 work project ") + uuidText(*id)
             + QStringLiteral(" at ") + workPath);
}

void runUnchosen()
{
    Context none;
    // A filler: with unchosen set, call() throws before a tool handler could read the root.
    none.root = QStringLiteral("/");
    none.endpoint = DesignBridgeTransport::endpointURL();
    none.unchosen = true;
    StdioMCPServer quiet = server(none);
    // Takes an empty text where the other two entry points pass their ready line.
    quiet.run({});
}

} // namespace mirovanti::DesignStudioMCP
