// The real `mirovanti --mcp-design-studio` over its pipes, in full and read-only mode.
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignSelection.h"
#include "core/Design/DesignStudioMCP.h"
#include "core/Models/AppPaths.h"

#include "tests/support/MCPProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace mirovanti;
using test::MCPProcess;

namespace {

// Runs the design server as a child process and talks to it in JSON lines, matching replies to
// requests by id. In full mode the server is given a design folder; in read-only mode it gets a
// Work project id and looks up the chosen design itself. The tests cover the protocol, the tool
// list of each mode, the choice of design from the selection files, and start-up failures. Replies
// come on standard output and the ready line on standard error, so both are compared. One test
// hands the same server to an outside client.
const QString workID = QStringLiteral("6F1D2C3B-4A59-4E6F-8A7B-9C0D1E2F3A4B");

// Holds one design folder and one Work project side by side, so the design is outside the
// project's own catalog. Tests that need a catalog create it themselves.
class DesignStudioServer : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString design = QDir(folder.path()).canonicalPath() + QStringLiteral("/design");
    QString work = QDir(folder.path()).canonicalPath() + QStringLiteral("/work");

    // The theme file is what makes the folder a design. A folder without one is answered with the
    // no-selection text, as a later test shows.
    void SetUp() override
    {
        DesignFiles(design).write("{}", QStringLiteral("theme.json"));
        QDir().mkpath(work);
    }
    QStringList full() const { return {QStringLiteral("--mcp-design-studio"), QStringLiteral("--project"), design}; }
    // No design is named here. The server has to find it through the Work project's id and folder.
    QStringList readOnly() const
    {
        return {QStringLiteral("--mcp-design-studio"), QStringLiteral("--read-only"), QStringLiteral("--work-project"),
                workID, QStringLiteral("--work"), work};
    }
    static Json request(int id, const char* method, const Json& params = Json::object())
    {
        return {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}};
    }
    // Asks under the fixed id 90, which the callers leave free for it. The schema test fetches the
    // reply to 90 a second time instead of asking again.
    static std::vector<std::string> toolNames(MCPProcess& server)
    {
        server.send(request(90, "tools/list"));
        std::vector<std::string> names;
        const Json reply = server.replyTo(90).value_or(Json());
        for (const Json& tool : reply["result"]["tools"])
            names.push_back(tool["name"]);
        return names;
    }
};

TEST_F(DesignStudioServer, SpeaksTheLineProtocolAndEndsWithItsInput)
{
    MCPProcess server(full());
    // A version from the future is echoed back as it came, so the client's own choice is kept.
    server.send(request(1, "initialize", {{"protocolVersion", "2099-01-01"}}));
    const Json first = server.replyTo(1).value_or(Json())["result"];
    EXPECT_EQ(first["protocolVersion"], "2099-01-01");
    EXPECT_EQ(first["serverInfo"]["name"], "design-studio");
    EXPECT_EQ(first["capabilities"], Json::parse(R"({"tools":{"listChanged":false}})"));
    EXPECT_EQ(first["instructions"], DesignStudioMCP::instructions.toStdString());
    server.send(request(2, "initialize"));
    // Without a version in the request the server names its own default.
    EXPECT_EQ(server.replyTo(2).value_or(Json())["result"]["protocolVersion"], "2025-06-18");

    // Nothing answers a notification, a blank line, a line of spaces or an array.
    server.send(R"({"jsonrpc":"2.0","method":"ping"})");
    server.send("");
    server.send("   \t");
    server.send("[]");
    // Broken JSON gets no reply either. The next request is still answered, which shows that the
    // bad line did not end the loop.
    server.send("{not json");
    server.send(request(3, "foo"));
    const Json unknown = server.replyTo(3).value_or(Json());
    // The JSON-RPC code for an unknown method. An unknown tool gets the code for invalid
    // parameters, because tools/call itself is known.
    EXPECT_EQ(unknown["error"], (Json {{"code", -32601}, {"message", "unknown method: foo"}}));
    server.send(request(4, "tools/call", {{"name", "nope"}}));
    EXPECT_EQ(server.replyTo(4).value_or(Json())["error"], (Json {{"code", -32602}, {"message", "unknown tool: nope"}}));
    server.send(request(5, "ping"));
    EXPECT_EQ(server.replyTo(5).value_or(Json())["result"], Json::object());

    ASSERT_TRUE(server.finish());
    EXPECT_EQ(server.exitCode(), 0);
    // One line for each of the ids 1 to 5. Any reply to the five silent inputs would raise this
    // count.
    EXPECT_EQ(server.lines.size(), 5);
    // The ready line is all that standard error holds, even after the broken input.
    EXPECT_EQ(server.errors(), (QStringLiteral("[design-studio-mcp] design-studio MCP ready \u2014 ") + design + u'\n').toUtf8());
}

TEST_F(DesignStudioServer, ListsEveryToolWithItsSchema)
{
    MCPProcess server(full());
    // The order is part of the check, and the schema checks below pick tools by their place in
    // this list: 1 is design_list, 4 is design_pick, 8 is design_delegate.
    EXPECT_EQ(toolNames(server), (std::vector<std::string> {"design_shot", "design_list", "design_search", "design_lint",
                                                            "design_pick", "design_template_list", "design_template_apply",
                                                            "design_tokens", "design_delegate", "design_job",
                                                            "design_assets"}));
    const Json tools = server.replyTo(90).value_or(Json())["result"]["tools"];
    // A tool without arguments still states an object with empty properties and an empty required
    // list.
    EXPECT_EQ(tools[1]["inputSchema"], Json::parse(R"({"type":"object","properties":{},"required":[]})"));
    EXPECT_EQ(tools[0]["inputSchema"], Json::parse(R"({"type":"object","required":["artboard"],"properties":{
        "artboard":{"type":"string","description":"Artboard name or path: home, home.tsx or artboards/home.tsx"},
        "width":{"type":"integer","enum":[1200,768,390],"description":"1200 desktop, 768 tablet, 390 phone. Defaults to the artboard's device"}}})"));
    EXPECT_EQ(tools[4]["inputSchema"]["properties"]["options"]["items"]["required"], Json::parse(R"(["id","label"])"));
    // This matches the tool's own check, which refuses a pick with a single option.
    EXPECT_EQ(tools[4]["inputSchema"]["properties"]["options"]["minItems"], 2);
    // The bounds guide the client. The tool itself pulls a whole number outside them back to the
    // nearest bound instead of refusing it.
    EXPECT_EQ(tools[2]["inputSchema"]["properties"]["limit"], Json::parse(R"({"type":"integer","minimum":1,"maximum":20,"default":8})"));
    EXPECT_EQ(tools[8]["inputSchema"]["required"], Json::parse(R"(["brief"])"));
    EXPECT_EQ(tools[8]["inputSchema"]["properties"]["count"],
              Json::parse(R"({"type":"integer","minimum":1,"maximum":4,"default":1,"description":"How many images, 1 to 4"})"));
    EXPECT_EQ(tools[9]["inputSchema"]["required"], Json::parse(R"(["id"])"));
    EXPECT_EQ(tools[10]["inputSchema"], Json::parse(R"({"type":"object","properties":{},"required":[]})"));

    MCPProcess readOnlyServer(readOnly());
    // Picking, templates, delegation and jobs are gone, while design_read and design_export are
    // added. That makes eight tools in place of eleven.
    EXPECT_EQ(toolNames(readOnlyServer),
              (std::vector<std::string> {"design_list", "design_search", "design_shot", "design_lint", "design_tokens",
                                         "design_read", "design_export", "design_assets"}));
}

TEST_F(DesignStudioServer, AnswersListAndShotCallsOverADesignFolder)
{
    // No device comment, so the listing says "project device" and the shot below falls back to
    // 1200.
    DesignFiles(design).write("export default () => null;\n", QStringLiteral("artboards/home.tsx"));
    MCPProcess server(full());
    const Json listed = server.callTool(QStringLiteral("design_list"), Json::object());
    EXPECT_EQ(listed["isError"], false);
    EXPECT_TRUE(MCPProcess::resultText(listed).startsWith(
        QStringLiteral("Artboards (1):\n- artboards/home.tsx \u2014 \"Home\" \u00B7 project device \u00B7 no shot\n\nTheme colours: accent (")));
    // Nothing has been captured yet, so the call ends as a tool result marked as an error and not
    // as a protocol error.
    const Json shot = server.callTool(QStringLiteral("design_shot"), {{"artboard", "home"}});
    EXPECT_EQ(shot["isError"], true);
    EXPECT_TRUE(MCPProcess::resultText(shot).startsWith(QStringLiteral("No capture of artboards/home.tsx at 1200px. ")));
}

// A state of the Work project's own selection file, or of the app-wide legacy file.
struct ModeCase {
    // Shown with any failure, to tell which round of the loop it came from.
    const char* name;
    // Writes the selection state before the server starts. It is given the Work project, the
    // fixture's design and the legacy file.
    std::function<void(const QString& work, const QString& design, const QString& legacyFile)> arrange;
    // Sets the environment variable that makes the server act as if on a remote host.
    bool remote;
    // How the listing's text must begin. It takes the design path because one of the sentences
    // quotes it.
    std::function<QString(const QString& design)> answer;
};

// Each case starts from an empty state, arranges one selection and starts its own server. Two
// files can hold the choice, and the cases settle which one counts and when neither does.
TEST_F(DesignStudioServer, ReadOnlyModeServesTheChosenDesignOrSaysWhyNot)
{
    const QString legacyFile = AppPaths::support(QStringLiteral("design/selection.json"));
    const QUuid id = *parseUuid(workID);
    // A new random id, so no catalog can hold a design under it.
    const QUuid missing = QUuid::createUuid();
    // Writes raw bytes to the Work project's own selection file, so that a case can store the
    // cleared marker as well as an encoded choice.
    const auto select = [](const QString& workRoot, const QByteArray& bytes) {
        DesignFiles(workRoot).write(bytes, QStringLiteral(".mirovanti/design/.local/selection.json"));
    };
    const std::vector<ModeCase> cases {
        {"cleared, with a legacy entry",
         [&](const QString& w, const QString& d, const QString& legacy) {
             // A usable legacy entry is recorded first, to show that clearing the choice is itself
             // a choice and stops the fallback.
             DesignSelection::record(d, id, legacy);
             select(w, DesignSelection::clearedMarker);
         },
         false, [](const QString&) { return DesignStudioMCP::noSelection; }},
        {"nothing recorded, the legacy entry of a design in the Work project counts",
         [&](const QString& w, const QString&, const QString& legacy) {
             // Unlike the fixture's design, this one lies inside the Work project's catalog, which
             // is what lets its legacy entry count.
             const QString old = w + QStringLiteral("/.mirovanti/design/old");
             DesignFiles(old).write("{}", QStringLiteral("theme.json"));
             DesignFiles(old).write("x", QStringLiteral("artboards/kept.tsx"));
             DesignSelection::record(old, id, legacy);
         },
         false, [](const QString&) { return QStringLiteral("Artboards (1):\n- artboards/kept.tsx"); }},
        {"nothing recorded on a remote host", [&](const QString&, const QString& d, const QString& legacy) {
             DesignSelection::record(d, id, legacy);
         }, true, [](const QString&) { return DesignStudioMCP::noSelection; }},
        {"a legacy root on a remote host",
         [&](const QString& w, const QString& d, const QString&) {
             // The choice carries a folder path besides its id. On a remote host that path is
             // refused, and the answer quotes it.
             select(w, DesignSelection::encoded(DesignSelection::Choice {missing, d}));
         },
         true, [](const QString& d) { return QStringLiteral("Unsafe design path: ") + d; }},
        {"an id the catalog does not hold",
         [&](const QString& w, const QString&, const QString&) {
             // No path this time, so the id has to be looked up in the catalog, and the answer
             // names the id that was not found.
             select(w, DesignSelection::encoded(DesignSelection::Choice {missing, std::nullopt}));
         },
         false, [&](const QString&) { return QStringLiteral("Design unavailable: ") + uuidText(missing); }},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(legacyFile);
        // Removes both the project's own selection and any catalog an earlier case made. Otherwise
        // the design named old would still be there for the cases after it.
        QDir(work + QStringLiteral("/.mirovanti")).removeRecursively();
        c.arrange(work, design, legacyFile);
        QProcessEnvironment env = test::mcpModeEnvironment();
        if (c.remote)
            env.insert(QStringLiteral("MIROVANTI_DESIGN_REMOTE"), QStringLiteral("1"));
        MCPProcess server(readOnly(), env);
        const Json listed = server.callTool(QStringLiteral("design_list"), Json::object());
        EXPECT_TRUE(MCPProcess::resultText(listed).startsWith(c.answer(design))) << MCPProcess::resultText(listed).toStdString();
        // A listing and an error exclude each other, so the flag is worked out from the text and
        // not stored in each case.
        EXPECT_EQ(listed["isError"], !MCPProcess::resultText(listed).startsWith(QStringLiteral("Artboards (")));
        // The options are missing, yet the answer is the read-only refusal, so the mode is checked
        // before the arguments. The tool is not listed in this mode but still gets its own
        // sentence.
        const Json picked = server.callTool(QStringLiteral("design_pick"), Json::object());
        EXPECT_EQ(MCPProcess::resultText(picked), DesignStudioMCP::readOnlyRefusal);
        EXPECT_EQ(picked["isError"], true);
        server.finish();
        // The ready line is the same whatever the selection says, because a design that cannot be
        // served is reported by the tool call and not at start-up.
        EXPECT_TRUE(server.errors().startsWith(
            ("[design-studio-mcp] design-studio MCP ready, read-only \u2014 work project " + workID + " at " + work + "\n").toUtf8()));
    }
    // This file lies outside the temporary folder, so it has to be removed by hand.
    QFile::remove(legacyFile);
}

TEST_F(DesignStudioServer, AFolderWithoutADesignAnswersEveryKnownToolWithTheNoSelectionText)
{
    const QString empty = QDir(folder.path()).canonicalPath() + QStringLiteral("/empty");
    QDir().mkpath(empty);
    MCPProcess server({QStringLiteral("--mcp-design-studio"), QStringLiteral("--project"), empty});
    // Arguments each tool's schema takes: what is wrong with them is said first.
    const std::pair<const char*, const char*> calls[] = {{"design_list", "{}"}, {"design_shot", R"({"artboard":"home"})"},
        {"design_pick", R"({"options":[{"id":"a","label":"A"},{"id":"b","label":"B"}]})"}};
    for (const auto& [tool, arguments] : calls) {
        const Json result = server.callTool(QString::fromLatin1(tool), Json::parse(arguments));
        EXPECT_EQ(result["isError"], true) << tool;
        EXPECT_EQ(MCPProcess::resultText(result), DesignStudioMCP::noSelection) << tool;
    }
    // This tool belongs to the read-only list, so full mode treats the name as unknown and replies
    // with a protocol error.
    server.send(request(7, "tools/call", {{"name", "design_read"}}));
    EXPECT_EQ(server.replyTo(7).value_or(Json())["error"]["message"], "unknown tool: design_read");
    server.finish();
    // A missing design does not keep the server from starting; the ready line just says so.
    EXPECT_EQ(server.errors(),
              (QStringLiteral("[design-studio-mcp] design-studio MCP ready \u2014 ") + empty + QStringLiteral(" (no design project)\n")).toUtf8());
}

TEST_F(DesignStudioServer, ReadOnlyModeWithoutAWorkProjectIdEndsBeforeReadingInput)
{
    // A bare process, because this server is expected to end without a single exchange.
    QProcess process;
    process.setProcessEnvironment(test::mcpModeEnvironment());
    // The id is given but is not a UUID, which is treated like a missing one.
    process.start(test::mirovantiExecutable(), {QStringLiteral("--mcp-design-studio"), QStringLiteral("--read-only"),
                                                QStringLiteral("--work-project"), QStringLiteral("abc")});
    // The input stays open: the process ends on its own.
    ASSERT_TRUE(test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(process.exitCode(), 64);
    EXPECT_EQ(process.readAllStandardError(), "[design-studio-mcp] --read-only needs --work-project <work project uuid>\n");
    // Standard output belongs to the protocol, so the complaint must not appear there.
    EXPECT_EQ(process.readAllStandardOutput(), "");
}

TEST_F(DesignStudioServer, TheOfficialClientListsTheToolsAndCallsThem)
{
    DesignFiles(design).write("# Brief\nA bakery that sells sourdough.\n", QStringLiteral("brief.md"));
    const test::MCPSDKClientRun run = test::runMCPSDKClient(
        full(), QStringLiteral(R"([{"name":"design_list","arguments":{}},{"name":"design_search","arguments":{"query":"sourdough"}},
                              {"name":"design_template_apply","arguments":{"id":"saas-landing"}}])"));
    // A missing client is a reason to skip and not a failure of the server.
    if (!run.skipped.empty())
        SKIP_MISSING(run.skipped);
    ASSERT_TRUE(run.report) << run.failure;
    EXPECT_EQ(run.report->at("server").at("name"), "design-studio");
    EXPECT_EQ(run.report->at("tools").size(), 11u);
    const Json& calls = run.report->at("calls");
    // The calls run in the order given, so the listing still counts no artboards; the template is
    // applied two calls later.
    EXPECT_TRUE(MCPProcess::resultText(calls.at(0)).startsWith(QStringLiteral("Artboards (0):")));
    // File and line, then the source, then its heading, followed by the passage itself.
    EXPECT_EQ(MCPProcess::resultText(calls.at(1)),
              QStringLiteral("brief.md:1 \u2014 brief.md \u2014 Brief\n# Brief\nA bakery that sells sourdough."));
    EXPECT_TRUE(MCPProcess::resultText(calls.at(2)).startsWith(QStringLiteral("Wrote artboards/saas-landing.tsx.\n")));
    // Looks at the disk as well, since the answer alone would not prove that the file was written.
    EXPECT_TRUE(DesignFiles(design).exists(QStringLiteral("artboards/saas-landing.tsx")));
}

} // namespace
