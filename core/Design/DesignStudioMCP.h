#pragma once

// The design-studio MCP server (stdio): one design project's tools for an
// agent. Full mode serves the design agent over a folder fixed at start;
// read-only mode serves a Work project's other agents over the design chosen
// in its Design panel, looked up again at every call, and refuses every tool
// that would change the design. Tools that need the running app (shots,
// picks) reach it over the design bridge. Nothing is kept between calls.

#include "core/Design/DesignBridgeTransport.h"
#include "core/Design/DesignExport.h"
#include "core/Design/DesignTeam.h"
#include "core/Foundation/StdioMCPServer.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace mirovanti::DesignStudioMCP {

inline const QString serverName = QStringLiteral("design-studio");
inline constexpr double shotTimeout = 30;
inline constexpr double pickTimeout = 660;
inline const QString noSelection = QStringLiteral(
    "No design project is chosen in the Design panel \u2014 open it with `panel open design` and pick one.");
inline const QString readOnlyRefusal = QStringLiteral(
    "design-studio is read-only here: the design agent in this Work project\u2019s Design studio changes the design.");
// Character for character the bridge client's sentence for an app it cannot reach.
inline const QString appClosed = DesignBridgeTransport::unavailable;
inline const QString pickClosed = QStringLiteral(
    "The design bridge is unavailable. Open this Work project's Design studio on the connected computer and call "
    "design_pick again, or ask in words.");
extern const QString instructions;
extern const QString readOnlyInstructions;

struct Context {
    QString root; // in read-only mode the Work root until a call resolves the chosen design
    QString endpoint; // the bridge endpoint file
    bool readOnly = false;
    std::optional<QUuid> workProject;
    std::optional<QString> work;
    std::optional<QString> selectionFile; // none: the app-wide legacy file
    bool unchosen = false; // full mode on a folder that holds no design

    static Context readOnlyContext(const QUuid& workProject, const QString& work,
                                   const std::optional<QString>& selectionFile);
};

struct Tool {
    QString name;
    QString description;
    Json schema;
    // The result's content blocks; throws MCPError for a refusal.
    std::function<Json(const Json& arguments, const Context& context)> run;

    Json descriptor() const;
};

// Schema and content helpers of every tool declaration.
Json object(std::vector<std::pair<const char*, Json>> properties, const std::vector<const char*>& required = {});
Json string(const QString& description);
// The longest texts a tool that writes takes, in characters: a name or a
// line, a brief, a path or an address.
inline constexpr int lineLimit = 300;
inline constexpr int briefLimit = 4000;
inline constexpr int pathLimit = 4096;
// A string of at most `cap` characters.
Json text(int cap, const QString& description);
Json block(const QString& text);

// Filled by the executable before it serves; appended to the tool lists.
std::vector<Tool>& extraTools();
std::vector<Tool>& extraReadOnlyTools();
void registerTeamTools();

std::vector<Tool> tools();
std::vector<Tool> readOnlyTools();

bool isDesignProject(const QString& folder);
Context context(const QString& projectPath);
// The context of the chosen design; a full-mode context as it is. Throws.
Context resolveContext(const Context& context);
// Runs a tool by name (Algorithms of dispatch); throws MCPError and the tools' errors.
Json call(const QString& name, const Json& arguments, const Context& context);
Json call(const QString& name, const Json& arguments, const QString& root);
// The server over a context.
StdioMCPServer server(const Context& context);

// "[design-studio-mcp] " + text on standard error.
void log(const QString& text);

[[noreturn]] void run(const QString& projectPath, const QString& workPath);
// Refuses an absent or malformed id with a message and status 64.
[[noreturn]] void runReadOnly(const QString& workProject, const QString& workPath);
[[noreturn]] void runUnchosen();

// ---- Shot and listing tools -------------------------------------------------

// "home", "home.tsx" or "artboards/home.tsx" → "artboards/home.tsx".
QString resolveArtboard(const Json& arguments, const QString& root);
int shotWidth(const Json& arguments, const QString& artboard, const QString& root);
bool isFresh(const QString& root, const QString& artboard, int width);
// The shot file's location when it exists inside the root.
std::optional<QString> shotURL(const QString& root, const QString& artboard, int width);
std::optional<std::pair<quint32, quint32>> pngSize(const QByteArray& bytes);
// "12 s", "3 min", "1 h", "2 d".
QString age(const QDateTime& since, const QDateTime& now = QDateTime::currentDateTimeUtc());
std::optional<DesignBridgeTransport::Endpoint> bridge(const QString& endpointFile);
// A bridge failure becomes an MCPError of its sentence.
Json post(const Json& body, const QString& route, const DesignBridgeTransport::Endpoint& endpoint, double timeout);
// Where a remote host's daemon puts uploaded files, with a final "/".
QString uploadFolder();
// `work`: the Work project a design agent's design belongs to, its one linked
// folder; without it the linked folders are the former layout's.
QString listing(const QString& root, bool readOnly, const std::optional<QString>& work = std::nullopt);
Json shot(const Json& arguments, const Context& context);

// ---- Text tools ----------------------------------------------------------------

Json search(const Json& arguments, const Context& context);
Json lint(const Json& arguments, const Context& context);
Json tokens(const Json& arguments, const Context& context);
Json templateList(const Json& arguments, const Context& context);
Json templateApply(const Json& arguments, const Context& context);

// ---- Read and export tools ------------------------------------------------------

// The most bytes design_read returns whole.
inline constexpr qsizetype readLimit = 204800;
// First path components of the app's own folders, never read.
inline const QStringList unreadable {QStringLiteral(".shots"), QStringLiteral(".index"), QStringLiteral("sessions")};
// A path or artboard name → the root-relative path to read; throws MCPError.
QString readablePath(const QString& path, const QString& root);
QStringList readableFiles(const QString& root);
QString exportText(const DesignExport::Report& report, const QStringList& existing, const QString& prefix,
                   const DesignExport::Options& options);
Tool readTool();
Tool exportTool();

// ---- Pick tool ----------------------------------------------------------------

// Text with something besides blanks and line breaks.
bool named(const Json& value);
QString pickAnswer(const Json& reply);
Json pick(const Json& arguments, const Context& context);

// ---- Design team tools ---------------------------------------------------------

inline const QString teamClosed = QStringLiteral(
    "Mirovanti isn't running, so the team has nowhere to run \u2014 open the Work project\u2019s Design studio and "
    "call design_delegate again.");
Tool delegateTool();
Tool jobTool();
Tool assetsTool();
// An optional whole number within [low, high]; throws MCPError for anything else.
std::optional<int> integer(const Json& arguments, const char* key, int low, int high);
// The model text without its trailing "/"; "default model" when nothing is left.
QString modelName(const QString& model);
QString jobText(const DesignJob& job, const QString& root);

} // namespace mirovanti::DesignStudioMCP
