// The agents' panel command, through the control server and the panel tool
// it writes for a project.

#include "tests/app/Registry/RegistryFixture.h"

#include "app/Agent/BrowserBridge.h"
#include "app/Agent/BrowserControlServer.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Commands/PanelBridge.h"
#include "core/Host/LocalHost.h"
#include "tests/support/RawHttpClient.h"
#include "app/Store/ProjectStore.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Panel = HarnessPanels::Panel;

// Commands carry only a project id, so the project has to be in a live ProjectStore. Its
// conversation is made up front, which gives the tests an id to check layouts with.
class PanelCommand : public RegistryFixture {
protected:
    void SetUp() override
    {
        // The base comes first, because the store and the conversation are built on what it
        // prepares.
        RegistryFixture::SetUp();
        store = std::make_unique<ProjectStore>(dir.path() + "/projects.json");
        project = store->addProject(projectPath());
        conversation = HarnessSession::session(project).id;
    }
    void TearDown() override
    {
        // The store goes last, so whatever the base ends in its own teardown still finds a project
        // store.
        RegistryFixture::TearDown();
        store.reset();
    }

    // Calls the bridge directly with the project id already in the body, as `_project`. A missing
    // name leaves the key out, which is not the same input as an empty string.
    Json run(const QString& command, const std::optional<QString>& name = std::nullopt) const
    {
        Json body = {{"_project", project.id}};
        if (name)
            body["name"] = *name;
        QFuture<Json> answer = PanelBridge::perform(command, body);
        // The commands answer at once. An unfinished future would make result() block, so this
        // line records the reason before it does.
        EXPECT_TRUE(answer.isFinished());
        return answer.result();
    }

    std::unique_ptr<ProjectStore> store;
    Project project;
    QUuid conversation;
};

} // namespace

TEST_F(PanelCommand, TheListNamesEveryPanelOfThisConversation)
{
    const Json list = run("list");
    // The retired library is not offered, so nine names remain.
    ASSERT_EQ(list["panels"].size(), 9u);
    for (const Json& entry : list["panels"]) {
        EXPECT_EQ(entry["open"], false);
        // The key appears only on a wide panel; readers have to test for its presence, not for
        // false.
        EXPECT_FALSE(entry.contains("wide"));
        EXPECT_TRUE(entry["shares_a_slot_with"].is_array());
    }
    EXPECT_EQ(list["panels"][0]["name"], "orchestrator");
    EXPECT_EQ(list["note"], "panels belong to this conversation — opening one here changes nothing in another session "
                            "or another project");
    // setWide() also opens the panel, and it acts on the shared panels that the command reads.
    HarnessPanels::shared().setWide(Panel::editor, true, conversation);
    const Json wide = run("list");
    // Compares both ways in one line: the editor must have the key and the other eight must not.
    for (const Json& entry : wide["panels"])
        EXPECT_EQ(entry.contains("wide"), entry["name"] == "editor") << entry.dump();
}

TEST_F(PanelCommand, OpeningFoldsTheSiblingsAndSaysWhich)
{
    // The editor and tasks share a slot, so the next command has something to fold.
    run("open", "editor");
    EXPECT_EQ(run("open", "tasks"), Json::parse(R"({"panel": "tasks", "open": true, "wide": false, "folded": ["editor"]})"));
    // Opening a panel that is already open folds nothing, but the answer still carries the empty
    // array.
    EXPECT_EQ(run("open", "tasks")["folded"], Json::array());
    // Names are matched without regard to case, and the answer gives the panel's own name, not the
    // word that was asked for.
    EXPECT_EQ(run("open", "Agents")["panel"], "changes");

    // This folds tasks again, so widening design finds just the editor to fold. The steps after it
    // carry no "folded" key: narrowing keeps design open, toggling closes it, and closing it once
    // more gives the same answer.
    run("open", "editor");
    EXPECT_EQ(run("wide", "design"), Json::parse(R"({"panel": "design", "open": true, "wide": true, "folded": ["editor"]})"));
    EXPECT_EQ(run("narrow", "design"), Json::parse(R"({"panel": "design", "open": true, "wide": false})"));
    EXPECT_EQ(run("toggle", "design"), Json::parse(R"({"panel": "design", "open": false, "wide": false})"));
    EXPECT_EQ(run("close", "design"), Json::parse(R"({"panel": "design", "open": false, "wide": false})"));
    EXPECT_FALSE(HarnessPanels::shared().isOpen(Panel::design, conversation));
}

TEST_F(PanelCommand, MistakesAreAnsweredInOrder)
{
    // The order is that of the panel list, and the text is repeated in both kinds of error.
    const QString names = "one of orchestrator, threads, terminal, browser, phone, editor, tasks, design, changes";
    // Commands are matched exactly, so "Open" is unknown although its panel exists. A missing and
    // an empty name get the same question. A single space is not empty, so it reaches the lookup
    // and is quoted back as it was given.
    const std::vector<std::tuple<QString, std::optional<QString>, QString>> cases = {
        {"Open", "editor", "unknown panel command \"Open\""},
        {"open", std::nullopt, "which panel? " + names},
        {"open", "", "which panel? " + names},
        {"open", " ", "no panel called \" \" — " + names},
        {"wide", "Sidebar", "no panel called \"Sidebar\" — " + names},
    };
    for (const auto& [command, name, error] : cases)
        EXPECT_EQ(run(command, name), Json({{"error", error}})) << command.toStdString();
    // No id, a malformed id and an id that no project has all end in one answer.
    for (const Json& body : {Json::object(), Json {{"_project", "not a uuid"}}, Json {{"_project", QUuid::createUuid()}}})
        EXPECT_EQ(PanelBridge::perform("list", body).result(), Json({{"error", "no agent pane for this call"}}));
}

TEST_F(PanelCommand, OnlyTheToolsOwnCredentialNamesItsProject)
{
    BrowserControlServer server;
    // The handler and the panel commands are in place before the server starts, so its first
    // request already finds them.
    server.setHandler(&BrowserBridge::perform);
    PanelBridge::install();
    server.start();
    ASSERT_TRUE(server.isStarted());

    // The panel tool of the project's agents, as an agent runs it.
    HostProcessSpec spec("/bin/bash");
    // The tool directory is made for this one project, so the command line names no project: the
    // tool itself says whose agent is calling.
    spec.arguments = {server.stageToolDirectory(project.id) + "/panel", "open", "tasks"};
    QFuture<HostProcessResult> running = LocalHost::shared().run(spec);
    // The tool's request comes back to the server in this same process, so the test polls here
    // instead of blocking in result().
    ASSERT_TRUE(waitUntil([&] { return running.isFinished(); }, 60000));
    EXPECT_EQ(parseJson(running.result().stdout),
              Json::parse(R"({"panel": "tasks", "open": true, "wide": false, "folded": []})"))
        << running.result().stderr.toStdString();
    EXPECT_TRUE(HarnessPanels::shared().isOpen(Panel::tasks, conversation));

    // A caller with the token that names the project itself reaches nothing.
    const Project other = store->addProject(dir.path() + "/other");
    // The other project gets a conversation as well, so the refusal below cannot come from a
    // missing one.
    HarnessSession::session(other);
    const QByteArray body = R"({"name": "editor", "_project": ")" + uuidText(other.id).toUtf8() + "\"}";
    RawHttpClient client(server.port());
    // The token is the server's own, but the credential is just the first ten characters of the
    // first project's. Naming the other project in the stage header and in the body does not make
    // up for that.
    ASSERT_TRUE(client.send("POST /panel/open HTTP/1.1\r\nX-Mirovanti-Token: " + server.token().toUtf8()
                            + "\r\nX-Mirovanti-Stage: " + uuidText(other.id).toUtf8()
                            + "\r\nX-Mirovanti-Credential: " + server.projectCredential(project.id).left(10).toUtf8()
                            + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body));
    ASSERT_TRUE(client.readUntilClosed());
    EXPECT_TRUE(client.received.endsWith(R"({"error":"no agent pane for this call"})")) << client.received.toStdString();
    // One project's credential therefore cannot stand for another's.
    EXPECT_NE(server.projectCredential(project.id), server.projectCredential(other.id));
}
