// The MCP page of a project's settings, driven through its widgets.
#include "core/Agent/MCPCatalog.h"
#include "core/Agent/ProjectMCPTokens.h"
#include "core/Models/AppPaths.h"
#include "app/Host/RemoteHost.h"
#include "tests/app/MCPServers/ScriptedMCPAdapter.h"
#include "tests/app/Registry/ConnectedHost.h"
#include "tests/support/TestEnvironment.h"
#include "app/Views/ProjectSettings/HarnessMCPModel.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Views/ProjectSettings/ProjectSettingsMCP.h"
#include "app/Views/ProjectSettings/ProjectSettingsMCPCatalog.h"
#include "app/Views/ProjectSettings/ProjectSettingsMCPLogin.h"
#include "app/Widgets/SegmentedControl.h"
#include "app/Widgets/SwitchButton.h"
#include "app/Terminal/AppTerminalView.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Kind = ClaudeMCPServers::Status::Kind;

// Every text the widget shows now.
// Widgets added to a shown layout appear once the event loop has run.
QStringList shownTexts(const QWidget& root)
{
    QApplication::processEvents();
    QStringList out;
    // isVisibleTo() asks whether a label would show if the root did, so this also works on a part
    // of the page and on a root that is not on screen. The texts are returned raw, with any markup
    // in them; shownLabelTexts() gives them as rendered.
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && !label->text().isEmpty())
            out << label->text();
    return out;
}

// Finds the first visible button of type T by its text or its accessible name, the second being
// how icon buttons and switches are found. It returns null when there is none, which tests use to
// prove that a control is absent.
template <typename T = ProjectSettingsPillButton>
T* buttonNamed(const QWidget& root, const QString& text)
{
    QApplication::processEvents();
    // The controls have no meta-object of their own: findChildren would take any button.
    for (QAbstractButton* candidate : root.findChildren<QAbstractButton*>())
        if (T* button = dynamic_cast<T*>(candidate))
            if (button->isVisibleTo(&root) && (button->text() == text || button->accessibleName() == text))
                return button;
    return nullptr;
}

// A text as a label or tooltip shows it: rich text is rendered first.
QString asShown(const QString& text, Qt::TextFormat format = Qt::AutoText)
{
    // Follows QLabel's own rule: plain text stays as it is, and automatic format counts as rich
    // only if it looks like markup. "<b>x</b>" in automatic format comes back as "x", so a name
    // that was not protected from rendering no longer equals what was typed.
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

QStringList shownLabelTexts(const QWidget& root)
{
    QApplication::processEvents();
    QStringList out;
    // Each label is rendered by its own format, so a label set to plain text passes where the same
    // text in automatic format would lose its tags.
    for (const QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && !label->text().isEmpty())
            out << asShown(label->text(), label->textFormat());
    return out;
}

void click(QAbstractButton* button)
{
    // The assertion leaves this helper and not the test: a missing button is recorded as a failure
    // without a crash, and the test's next line still runs. Tests that go on to use the button
    // check it for null themselves.
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    // Rows and confirmations added by the click appear once the events have run, so callers can
    // look at the page at once.
    QApplication::processEvents();
}

// The tasks server as the app writes it into an engine's file for a session: it starts the app.
MCPServer ownTasksServer()
{
    MCPServer server = mcpServer("tasks");
    // The command is the app's own program. Compare the "memory" entry of the shadowing test,
    // which has an own server's name but starts npx, and is shown as a row.
    server.command = AppPaths::executable();
    server.args = {"--mcp", "--project", "/work/shop"};
    return server;
}

// Builds the page over a scripted adapter, which answers from lists held in memory and records in
// "ran" the commands it was asked for. A test adjusts the adapter or the project first and then
// calls pane(), because the first listing is read while the pane is being made. After that it
// works through widgets and checks both what the page shows and what was run.
class ProjectSettingsMCPTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project.id = QUuid::createUuid();
        project.path = home() + QStringLiteral("/work/shop");
        project.profileConnectors = true;
        // The entries cover all three scopes; those without one given are user scope, as the
        // "User" in their rows shows. The app's own tasks server is among them to prove that it is
        // left out of the rows.
        adapter->listed = {mcpServer("linear", ClaudeMCPServers::Transport::http),
                           mcpServer("docs", ClaudeMCPServers::Transport::stdio, ClaudeMCPServers::Scope::local),
                           mcpServer("github", ClaudeMCPServers::Transport::http, ClaudeMCPServers::Scope::project),
                           ownTasksServer(), mcpServer("broken", ClaudeMCPServers::Transport::stdio)};
        // Keyed by server name. The github entry has no known kind but a text of its own, which
        // the row shows in place of a standard wording.
        adapter->listedStatuses = {{"linear", {Kind::needsAuth, {}}},
                                   {"docs", {Kind::connected, {}}},
                                   {"broken", {Kind::failed, {}}},
                                   {"github", {Kind::unknown, "Signed in"}}};
        adapter->scopeList = {ClaudeMCPServers::Scope::user, ClaudeMCPServers::Scope::local,
                              ClaudeMCPServers::Scope::project};
    }

    std::unique_ptr<ProjectSettingsMCPServers> pane(bool needsUpdate = false)
    {
        auto made = std::make_unique<ProjectSettingsMCPServers>(project, adapter->engine, true, needsUpdate, adapter);
        made->resize(760, 1500);
        made->show();
        // Waits for the check as well as the listing, since statuses arrive after the names and
        // rows change when they do. A test therefore starts from a settled page.
        EXPECT_TRUE(waitUntil([&] { return made->model().hasListing && !made->model().isChecking; }));
        return made;
    }

    Project project;
    // Shared with the page's model, so that a test can change the answers and read the recorded
    // commands while the page is in use.
    std::shared_ptr<ScriptedMCPAdapter> adapter = std::make_shared<ScriptedMCPAdapter>();
};

TEST_F(ProjectSettingsMCPTest, ServersShowTheirStateSignInSwitchAndRemoval)
{
    auto servers = pane();
    const QStringList texts = shownTexts(*servers);
    for (const char* expected : {"linear", "User \u00b7 Sign-in required", "Local \u00b7 Connected",
                                 "Project \u00b7 Signed in", "User \u00b7 Failed", "Your servers", "Provided by Mirovanti",
                                 "Added to every session by Mirovanti", "Changes apply to new sessions."})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_FALSE(texts.contains("tasks")) << "our own servers are chips, never rows";
    ASSERT_NE(buttonNamed<SwitchButton>(*servers, "Enable docs"), nullptr);
    EXPECT_TRUE(buttonNamed<SwitchButton>(*servers, "Enable docs")->isChecked());
    // linear signs in by OAuth, github by a pasted token; docs needs nothing.
    int signIns = 0;
    // Counted by hand because buttonNamed() stops at the first match and there should be two.
    for (auto* button : servers->findChildren<QAbstractButton*>())
        signIns += dynamic_cast<ProjectSettingsPillButton*>(button) && button->isVisibleTo(servers.get())
                && button->text() == QStringLiteral("Sign in\u2026");
    EXPECT_EQ(signIns, 2);
    saveWidgetPictures(*servers, QStringLiteral("project-settings-mcp-claude"));

    click(buttonNamed<SwitchButton>(*servers, "Enable docs"));
    EXPECT_TRUE(servers->model().disabled.contains("docs"));
    EXPECT_FALSE(buttonNamed<SwitchButton>(*servers, "Enable docs")->isChecked());
    // Switched back on, so the removals that follow start from the same state as the other rows.
    servers->model().toggle("docs");

    // The bin only opens a confirmation. Asking for docs and then for broken moves the one
    // confirmation to broken, and the "Remove" button acts on that.
    click(buttonNamed<ProjectSettingsIconButton>(*servers, "Remove docs"));
    click(buttonNamed<ProjectSettingsIconButton>(*servers, "Remove broken"));
    EXPECT_EQ(servers->removal()->name, QStringLiteral("broken"));
    EXPECT_TRUE(shownTexts(*servers).contains("Remove broken?"));
    EXPECT_FALSE(shownTexts(*servers).contains("Remove docs?")) << "one confirmation at a time";
    click(buttonNamed(*servers, "Remove"));
    EXPECT_TRUE(waitUntil([&] { return !shownTexts(*servers).contains("broken"); }));
    // Just one removal in the log: the abandoned request for docs ran nothing.
    EXPECT_EQ(std::count_if(adapter->ran.begin(), adapter->ran.end(), [](const QStringList& a) { return a.contains("remove"); }), 1);
}

TEST(ProjectSettingsMCPOnAServer, TheLiveHostsDaemonListsAndRemovesTheServers)
{
    ConnectedHost host(QStringLiteral("mcp-page-box"));
    Project project = serverProject(host.hostID);
    project.id = QUuid::createUuid();
    project.profileConnectors = true;
    // Without "project-mcp" among the capabilities the page would hold changes back, and the
    // removal below could not be clicked.
    host.daemon.capabilities(QStringList {QStringLiteral("session-archive"), QStringLiteral("project-mcp")});
    // The listing is read from this route, and a single server is addressed by adding its name, as
    // in ".../mcp/claude/docs".
    const QString route = QStringLiteral("/projects/") + uuidText(project.id) + QStringLiteral("/mcp/claude");
    host.daemon.answer(route, {{200, R"({"servers": [{"name": "docs", "transport": "stdio", "command": "docs-mcp",
                                         "status": "connected"}]})"}});
    host.daemon.answer(route + QStringLiteral("/docs"), {{200, "{}"}});
    HostRegistry::shared().setConnection(host.hostID, {HostConnectionState::Kind::connected},
                                         std::make_shared<RemoteHost>(host.hostID, host.client, nullptr));
    // The registry is shared by the whole process. The guard disconnects the host even when an
    // assertion leaves the test early, so later tests do not find it live.
    const auto disconnect = qScopeGuard(
        [&] { HostRegistry::shared().setConnection(host.hostID, {HostConnectionState::Kind::disconnected}); });

    ProjectSettingsMCP page(project);
    page.resize(760, 1200);
    page.show();
    // The list arrives over the connection, so it is polled for. A failure prints the requests
    // made, which tells a missing request from an answer that was not shown.
    ASSERT_TRUE(waitUntil([&] { return shownTexts(page).contains(QStringLiteral("User \u00b7 Connected")); }))
        << host.routes().join(u'\n').toStdString();
    EXPECT_TRUE(shownTexts(page).contains(QStringLiteral("docs")));
    EXPECT_FALSE(shownTexts(page).contains(QStringLiteral("This server is offline")));
    EXPECT_TRUE(host.routes().contains(QStringLiteral("GET ") + route));
    saveWidgetPictures(page, QStringLiteral("project-settings-mcp-server-live"));

    // The button is looked up anew at each poll, since the row may be rebuilt in between, and has
    // to be enabled too: a click on a disabled button does nothing and raises no error.
    ASSERT_TRUE(waitUntil([&] {
        const auto* trash = buttonNamed<ProjectSettingsIconButton>(page, "Remove docs");
        return trash && trash->isEnabled();
    })) << host.routes().join(u'\n').toStdString();
    click(buttonNamed<ProjectSettingsIconButton>(page, "Remove docs"));
    click(buttonNamed(page, "Remove"));
    // The request leaves some time after the click. Waiting for DELETE on the server's own route
    // shows that the removal went to the daemon and not to a local engine.
    ASSERT_TRUE(waitUntil([&] { return host.routes().contains(QStringLiteral("DELETE ") + route + QStringLiteral("/docs")); }))
        << host.routes().join(u'\n').toStdString();
    EXPECT_EQ(host.lastBody(route + QStringLiteral("/docs")), Json::object()) << "the default profile";
}

TEST_F(ProjectSettingsMCPTest, OtherEnginesHaveNoSwitchAndSayWhatTheyCannotDo)
{
    // Set before pane(), which hands this engine to the page and lets the model read its
    // limitations.
    adapter->engine = HarnessProvider::codex;
    adapter->limitationList = {QStringLiteral("Switching a server off for one project is Claude-only.")};
    project.profileConnectors = false;
    auto servers = pane();
    EXPECT_EQ(buttonNamed<SwitchButton>(*servers, "Enable docs"), nullptr);
    const QStringList texts = shownTexts(*servers);
    EXPECT_TRUE(texts.contains("Switching a server off for one project is Claude-only."));
    // Only the start of the sentence is compared, so the advice after it can be reworded freely.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.startsWith("Profile connectors are off."); }));
    EXPECT_TRUE(texts.contains("Added to every session by Mirovanti, without changing config.toml"));
    // A user-scope row is out of sessions while profile connectors are off; others stay usable.
    EXPECT_FALSE(buttonNamed<ProjectSettingsIconButton>(*servers, "Remove linear")->isEnabled());
    EXPECT_TRUE(buttonNamed<ProjectSettingsIconButton>(*servers, "Remove docs")->isEnabled());
}

TEST_F(ProjectSettingsMCPTest, AServerThatNeedsANewerDaemonHoldsChangesBack)
{
    project.hostID = QStringLiteral("box");
    // Three answers about the daemon's capabilities lead to different results: not known yet gives
    // false, known but empty gives true, and known with "project-mcp" gives false. The first
    // matters while a host is still connecting, when the page should not yet claim that an update
    // is needed.
    EXPECT_FALSE(ProjectSettingsMCP(project, false, std::nullopt).needsUpdate()) << "unknown capabilities hold nothing back";
    EXPECT_TRUE(ProjectSettingsMCP(project, false, QSet<QString>()).needsUpdate());
    EXPECT_FALSE(ProjectSettingsMCP(project, false, QSet<QString> {"project-mcp"}).needsUpdate());
    // The same project without a host. Capabilities do not count for it, so even an empty set
    // holds nothing back.
    Project local = project;
    local.hostID.reset();
    EXPECT_FALSE(ProjectSettingsMCP(local, false, QSet<QString>()).needsUpdate());

    auto servers = pane(true);
    EXPECT_TRUE(shownTexts(*servers).contains("This server's hostd needs an update for MCP servers."));
    EXPECT_TRUE(shownTexts(*servers).contains("Sign in on the server"));
    // The two controls are held back differently: the switch is left out altogether, while the bin
    // stays in the row but is disabled.
    EXPECT_EQ(buttonNamed<SwitchButton>(*servers, "Enable docs"), nullptr);
    ASSERT_NE(buttonNamed<ProjectSettingsIconButton>(*servers, "Remove docs"), nullptr);
    EXPECT_FALSE(buttonNamed<ProjectSettingsIconButton>(*servers, "Remove docs")->isEnabled());
    saveWidgetPictures(*servers, QStringLiteral("project-settings-mcp-remote"));
    // Adding goes through the daemon as well, so the form can be opened but its button stays
    // disabled.
    servers->setAddTab("Custom");
    ASSERT_NE(buttonNamed(*servers, "Add"), nullptr);
    EXPECT_FALSE(buttonNamed(*servers, "Add")->isEnabled());
}

TEST_F(ProjectSettingsMCPTest, ANoteThatArrivesLaterHoldsTheShownRowsBack)
{
    // Starts with changes allowed, so the rows exist with enabled buttons before the note arrives.
    // That is the difference from pane(true), where they are built with it.
    auto servers = pane();
    ASSERT_NE(buttonNamed<ProjectSettingsIconButton>(*servers, "Remove docs"), nullptr);
    EXPECT_TRUE(buttonNamed<ProjectSettingsIconButton>(*servers, "Remove docs")->isEnabled());
    EXPECT_FALSE(shownTexts(*servers).contains("This server's hostd needs an update for MCP servers."));

    servers->setNeedsUpdate(true);
    EXPECT_TRUE(shownTexts(*servers).contains("This server's hostd needs an update for MCP servers."));
    EXPECT_FALSE(buttonNamed<ProjectSettingsIconButton>(*servers, "Remove docs")->isEnabled());
    // github takes a pasted token; its sign-in needs the daemon too.
    QWidget* github = nullptr;
    // Goes from the name's label to the row that holds it. linear has a sign-in button with the
    // same text, so a search over the whole page could find the wrong one.
    for (QLabel* label : servers->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("github") && label->isVisibleTo(servers.get()))
            github = label->parentWidget();
    ASSERT_NE(github, nullptr);
    ProjectSettingsPillButton* signIn = buttonNamed(*github, QStringLiteral("Sign in\u2026"));
    ASSERT_NE(signIn, nullptr);
    EXPECT_FALSE(signIn->isEnabled());
}

TEST_F(ProjectSettingsMCPTest, NamesStatusesAndEngineOutputShowAsTyped)
{
    // Text that Qt would take for markup. Rendered, the name would show as a bold x; the page has
    // to show the tags themselves.
    const QString name = QStringLiteral("<b>x</b>");
    const QString output = QStringLiteral(R"(<img src="file:///nowhere/x.png">)");
    adapter->listed = {mcpServer(name)};
    adapter->listedStatuses = {{name, {Kind::unknown, QStringLiteral("<i>up</i>")}}};
    // The next command ends with status 1 and this output, which the model then takes as its error
    // text. That brings engine output onto the page.
    adapter->nextRun = {1, output};
    auto servers = pane();
    EXPECT_TRUE(shownLabelTexts(*servers).contains(name));
    EXPECT_TRUE(shownLabelTexts(*servers).contains(QStringLiteral("User \u00b7 <i>up</i>")));
    ProjectSettingsIconButton* trash = buttonNamed<ProjectSettingsIconButton>(*servers, "Remove " + name);
    ASSERT_NE(trash, nullptr);
    // A tooltip has no plain text setting and renders whatever looks like markup, so its text must
    // be escaped. asShown() undoes that as the tooltip would, and the result has to be the name as
    // typed.
    EXPECT_EQ(asShown(trash->toolTip()), "Remove " + name);

    click(trash);
    EXPECT_TRUE(shownLabelTexts(*servers).contains("Remove " + name + "?"));
    click(buttonNamed(*servers, "Remove"));
    EXPECT_TRUE(waitUntil([&] { return servers->model().error == output; }));
    EXPECT_TRUE(shownLabelTexts(*servers).contains(output));

    // While a check runs, the row's indicator names the server as typed.
    adapter->holdLists = true;
    servers->model().reload(true);
    ASSERT_TRUE(waitUntil([&] { return !adapter->heldLists.empty(); }));
    QApplication::processEvents();
    QStringList checking;
    // The indicator is found by its tooltip, on widgets of any type, because it has neither a
    // label nor a button's name to go by.
    for (const QWidget* widget : servers->findChildren<QWidget*>())
        if (widget->isVisibleTo(servers.get()) && widget->toolTip().contains("Checking"))
            checking << asShown(widget->toolTip());
    EXPECT_EQ(checking, QStringList {"Checking " + name + "\u2026"});
    // Each held promise needs both a result and a finish. Until then the model goes on checking,
    // and the wait below would run out.
    for (const auto& held : adapter->heldLists) {
        held->addResult(EngineMCPCommandResult {});
        held->finish();
    }
    EXPECT_TRUE(waitUntil([&] { return !servers->model().isChecking; }));
}

TEST_F(ProjectSettingsMCPTest, ACancelledLoginReloadsOnceThoughTheCommandEndsAfter)
{
    adapter->engine = HarnessProvider::codex;
    // A real command that outlasts the test, so the login can end through Cancel and not by
    // itself.
    adapter->loginLine = QStringLiteral("sleep 30");
    QDir().mkpath(project.path);
    auto servers = pane();
    // Counts the listings run so far. The figure is taken after pane() has settled, so the first
    // listing is already part of it.
    const auto lists = [&] { return int(adapter->ran.count(adapter->listArguments())); };
    const int before = lists();
    servers->authorize("linear");
    // The sheet is deleted after it closes. The guarded pointer turns null then, which the wait
    // below uses as the sign that closing is complete.
    QPointer<ProjectSettingsMCPLogin> sheet = servers->loginSheet();
    ASSERT_NE(sheet, nullptr);
    // The command is started from the event loop, so a process id is awaited; Cancel then meets a
    // running login.
    ASSERT_TRUE(waitUntil([&] { return sheet->terminal()->session().processID() != 0; }));

    ProjectSettingsPillButton* cancel = buttonNamed(*sheet, "Cancel");
    ASSERT_NE(cancel, nullptr);
    // Clicked directly and not through click(), which would run the event loop and might delete
    // the sheet before the signal below is sent from its session.
    QTest::mouseClick(cancel, Qt::LeftButton);
    ASSERT_FALSE(sheet.isNull());
    // The command's end, reported after the Cancel, finishes the dialog again.
    Q_EMIT sheet->terminal()->session().processEnded(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return sheet.isNull() && lists() > before; }));
    // Two more rounds of events give a second reload, queued by the repeated end, the chance to
    // show up in the count.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(lists(), before + 1);
    EXPECT_FALSE(servers->loginCommand());
}

// An entry the person made under one of the app's own names never loads; the page says so and removes it,
// and a new one under such a name is refused before the engine is asked.
TEST_F(ProjectSettingsMCPTest, OwnServerNamesAreRefusedAndAnEntryShadowingOneIsShownWithItsRemoval)
{
    // Has an own server's name but another command, which makes it the person's entry: it gets a
    // row and a warning, whereas the tasks entry, which starts the app, does not.
    MCPServer shadow = mcpServer("memory");
    shadow.command = "npx";
    shadow.args = {"-y", "memory-mcp"};
    adapter->listed.push_back(shadow);
    auto servers = pane();
    const QString warning = "Named like Mirovanti's own memory server, so sessions leave it out. Remove it and add it "
                            "again under another name.";
    EXPECT_TRUE(shownTexts(*servers).contains("memory"));
    EXPECT_TRUE(shownTexts(*servers).contains(warning));
    EXPECT_FALSE(shownTexts(*servers).contains("tasks")) << "the app's own entry stays a chip";

    servers->setAddTab("Custom");
    servers->resize(760, 1500);
    // The command is valid, so the name is the one thing that can be refused.
    QTest::keyClicks(servers->nameField(), "tasks");
    QTest::keyClicks(servers->commandField(), "npx -y my-tasks");
    click(buttonNamed(*servers, "Add"));
    const QString refusal = QString::fromUtf8("tasks is one of Mirovanti's own servers \u2014 pick another name");
    EXPECT_EQ(servers->model().error, refusal);
    EXPECT_TRUE(shownTexts(*servers).contains(refusal));
    // The refusal comes from the model before any command is run. value(0) gives an empty string
    // for an empty argument list, so the comparison holds for that too.
    EXPECT_TRUE(std::none_of(adapter->ran.begin(), adapter->ran.end(), [](const QStringList& a) { return a.value(0) == "add"; }));
    saveWidgetPictures(*servers, QStringLiteral("project-settings-mcp-own-name"));

    click(buttonNamed<ProjectSettingsIconButton>(*servers, "Remove memory"));
    click(buttonNamed(*servers, "Remove"));
    EXPECT_TRUE(waitUntil([&] { return !shownTexts(*servers).contains(warning); }));
    // Counts removals that name this server, so the entry taken out is the one that was shown with
    // the warning.
    EXPECT_EQ(std::count_if(adapter->ran.begin(), adapter->ran.end(),
                  [](const QStringList& a) { return a.contains("remove") && a.contains("memory"); }),
        1);
}

TEST_F(ProjectSettingsMCPTest, TheCustomFormChecksThenAddsAndClears)
{
    adapter->nextAdd = {0, "added"};
    auto servers = pane();
    servers->setAddTab("Custom");
    struct Case {
        QString name;
        QString transport;
        QString command;
        QString url;
        QString error;
    };
    // Checks run in the order name, then command or URL: "a.b" with an empty command reports the
    // name. In "'' arg" the first word is a pair of quotes with nothing inside, so the command is
    // empty although the field is not. A scheme with no host after it counts as no URL.
    const std::vector<Case> cases {
        {"  ", "STDIO", "npx x", "", "Name can use letters, digits, - and _ only."},
        {"a.b", "STDIO", "", "", "Name can use letters, digits, - and _ only."},
        {QString::fromUtf8("caf\u00e9"), "STDIO", "x", "", "Name can use letters, digits, - and _ only."},
        {"ok", "STDIO", "  ", "", "Enter the command that starts the server."},
        {"ok", "STDIO", "'' arg", "", "Enter the command that starts the server."},
        {"ok", "HTTP", "", "https://", "URL must start with http:// or https://."},
        {"ok", "HTTP", "", "example.com/mcp", "URL must start with http:// or https://."},
    };
    // All four fields are set for each case, so nothing is left over from the one before.
    for (const Case& c : cases) {
        servers->nameField()->setText(c.name);
        servers->transportPicker()->setCurrentText(c.transport);
        servers->commandField()->setText(c.command);
        servers->urlField()->setText(c.url);
        click(buttonNamed(*servers, "Add"));
        // Compared straight after the click, as these checks need no answer from the engine.
        EXPECT_EQ(servers->model().error, c.error) << c.name.toStdString() << " " << c.command.toStdString();
    }
    EXPECT_TRUE(std::none_of(adapter->ran.begin(), adapter->ran.end(), [](const QStringList& a) { return a.value(0) == "add"; }));

    servers->nameField()->setText("  files ");
    servers->transportPicker()->setCurrentText("STDIO");
    // Split like a shell line: node becomes the command, and the quoted path stays one argument
    // with its space, giving "--root" and "/a b".
    servers->commandField()->setText(R"(node --root "/a b")");
    // Of the three lines one survives: blanks around KEY and v are trimmed, the line without an
    // equals sign is dropped, and so is the one with no name before it.
    servers->environmentField()->setPlainText(" KEY = v \nnoequals\n=x");
    click(buttonNamed(*servers, "Add"));
    // Emptying the form is the last sign of a successful add, so by then the adapter's list holds
    // the new server at its end.
    EXPECT_TRUE(waitUntil([&] { return servers->nameField()->text().isEmpty(); }));
    ASSERT_FALSE(adapter->listed.empty());
    const MCPServer added = adapter->listed.back();
    EXPECT_EQ(added.name, QStringLiteral("files"));
    EXPECT_EQ(added.command, QStringLiteral("node"));
    EXPECT_EQ(added.args, (QStringList {"--root", "/a b"}));
    EXPECT_EQ(added.env, (QMap<QString, QString> {{"KEY", "v"}}));
    EXPECT_TRUE(servers->commandField()->text().isEmpty());
    EXPECT_EQ(servers->transportPicker()->currentText(), QStringLiteral("STDIO")) << "the transport stays";
    // The form is as tall as its fields, whatever the catalogue's height: "Add" sits right under them.
    QWidget* shown = &*servers;
    QPlainTextEdit* environment = servers->environmentField();
    // Both positions are mapped to the pane, since the field and the button may sit in different
    // containers. The gap between the field's lower edge and the top of "Add" has to stay under 40
    // pixels.
    const int fieldsEnd = environment->mapTo(shown, QPoint(0, environment->height())).y();
    EXPECT_LT(buttonNamed(*servers, "Add")->mapTo(shown, QPoint(0, 0)).y() - fieldsEnd, 40);
    EXPECT_LT(environment->height(), 160);
    saveWidgetPictures(*servers, QStringLiteral("project-settings-mcp-custom"));
}

TEST_F(ProjectSettingsMCPTest, TheCatalogFindsAddsAndAsksForTokens)
{
    // An empty query matches the whole catalogue, so this number has to change together with its
    // entries.
    EXPECT_EQ(ProjectSettingsMCPCatalog::matching(QString()).size(), 38u);
    EXPECT_EQ(ProjectSettingsMCPCatalog::matching(" ").size(), 38u) << "a blank query is a query, and id and name are joined by one";
    EXPECT_EQ(ProjectSettingsMCPCatalog::matching("no-such-server").size(), 0u);
    // The text searched is "github GitHub", id and name with a blank between. In lower case "hub
    // gith" runs across that blank, which shows that the two are searched as one string.
    EXPECT_EQ(ProjectSettingsMCPCatalog::matching("hub GitH").size(), 1u) << "the end of the id and the start of the name";
    EXPECT_EQ(ProjectSettingsMCPCatalog::matching("BRAVE").front()->id, QStringLiteral("brave-search"));

    // The adapter reports success for the next add; the entry pushed below must be listed before
    // pane() is called, so that its tile starts out disabled.
    adapter->nextAdd = {0, "added"};
    adapter->listed.push_back(mcpServer("memory-reference"));
    auto servers = pane();
    ProjectSettingsMCPCatalog& catalog = *servers->catalog();
    EXPECT_FALSE(catalog.tile("memory")->isEnabled()) << "memory is added as memory-reference";
    EXPECT_FALSE(catalog.tile("postgres")->isEnabled()) << "archived";
    EXPECT_TRUE(shownTexts(catalog).contains("Cloudflare"));
    saveWidgetPictures(*servers, QStringLiteral("project-settings-mcp-catalog"));

    QTest::keyClicks(catalog.searchField(), "zzz");
    EXPECT_TRUE(shownTexts(catalog).contains("No matching servers"));
    EXPECT_FALSE(shownTexts(catalog).contains("Cloudflare"));
    // setText() replaces the old query, whereas keyClicks() would add to it. tile() returns null
    // for an entry the query leaves out, as github shows.
    catalog.searchField()->setText("docs");
    EXPECT_NE(catalog.tile("cloudflare-docs"), nullptr);
    EXPECT_EQ(catalog.tile("github"), nullptr);

    // A server that needs nothing is added at once.
    click(qobject_cast<QAbstractButton*>(catalog.tile("cloudflare-docs")));
    EXPECT_TRUE(waitUntil([&] { return adapter->ran.contains(QStringList {"add", "cloudflare-docs"}); }));
    // After the add the servers are listed again, and the tile turns disabled because its server
    // is now among them. The pointer is fetched on each poll, as the grid may have been rebuilt.
    EXPECT_TRUE(waitUntil([&] { return catalog.tile("cloudflare-docs") && !catalog.tile("cloudflare-docs")->isEnabled(); }));

    // One that needs a token opens the prompt, which waits for the token.
    catalog.searchField()->setText("brave");
    click(qobject_cast<QAbstractButton*>(catalog.tile("brave-search")));
    // The prompt takes the grid's place within the catalogue, so the search field is hidden while
    // it is open and returns with its text afterwards.
    ProjectSettingsMCPTokenPrompt* prompt = catalog.prompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_FALSE(catalog.searchField()->isVisibleTo(&catalog));
    EXPECT_FALSE(prompt->continueButton()->isEnabled());
    QTest::keyClicks(prompt->tokenField(), "bsa_key");
    EXPECT_TRUE(prompt->continueButton()->isEnabled());
    saveWidgetPictures(*servers, QStringLiteral("project-settings-mcp-token"));
    click(prompt->continueButton());
    EXPECT_TRUE(waitUntil([&] { return catalog.prompt() == nullptr; }));
    // The token goes in as the variable the catalogue entry names, on the server handed to the
    // adapter.
    EXPECT_EQ(adapter->listed.back().env.value("BRAVE_API_KEY"), QStringLiteral("bsa_key"));
    EXPECT_EQ(catalog.searchField()->text(), QStringLiteral("brave")) << "back to the grid with the same search";
}

TEST_F(ProjectSettingsMCPTest, TheCatalogIgnoresCaseHoldsBackWhileBusyAndGoesBackToTheSameQuery)
{
    // Turns entries into their ids, so that a failed comparison prints names and not addresses.
    const auto ids = [](const std::vector<const MCPCatalogEntry*>& entries) {
        QStringList out;
        for (const MCPCatalogEntry* entry : entries)
            out << entry->id;
        return out;
    };
    // Two empty lists would be equal as well, so the query has to find something first.
    EXPECT_FALSE(ProjectSettingsMCPCatalog::matching("linear").empty());
    EXPECT_EQ(ids(ProjectSettingsMCPCatalog::matching("LINEAR")), ids(ProjectSettingsMCPCatalog::matching("linear")));

    // An entry that leaves an engine out is refused for it.
    MCPCatalogEntry withoutAgy = *MCPCatalog::entry("cloudflare-docs");
    // Works on a copy, which leaves the shared catalogue entry as it is for the other tests.
    withoutAgy.engines.erase(HarnessProvider::gemini);
    try {
        withoutAgy.server(HarnessProvider::gemini, {}, {});
        // Reached only if no exception was thrown. Without it a silent success would pass.
        ADD_FAILURE() << "an engine the entry leaves out is refused";
    } catch (const EngineMCPServers::Refusal& refusal) {
        EXPECT_EQ(refusal.message(), QStringLiteral("Not supported by this engine"));
    }

    auto servers = pane();
    ProjectSettingsMCPCatalog& catalog = *servers->catalog();
    ASSERT_NE(catalog.tile("brave-search"), nullptr);
    EXPECT_TRUE(catalog.tile("brave-search")->isEnabled());
    // The last argument marks the model as busy. It is set directly, because a real add would
    // finish too soon to look at the tiles.
    catalog.setState({}, false, true);
    int enabledTiles = 0;
    // Entries without a tile are passed over, and each enabled tile adds one. brave-search was
    // enabled just before, so a total of 0 is the busy state's doing.
    for (const MCPCatalogEntry& entry : MCPCatalog::entries())
        if (QWidget* tile = catalog.tile(entry.id))
            enabledTiles += tile->isEnabled();
    EXPECT_EQ(enabledTiles, 0) << "no tile is chosen while the model works";
    catalog.setState({}, false, false);

    QTest::keyClicks(catalog.searchField(), "Brave");
    click(qobject_cast<QAbstractButton*>(catalog.tile("brave-search")));
    ASSERT_NE(catalog.prompt(), nullptr);
    // "Back" leaves the prompt without submitting. The grid has to return filtered by the same
    // query, so brave-search has a tile and github none.
    click(buttonNamed(*catalog.prompt(), "Back"));
    EXPECT_EQ(catalog.prompt(), nullptr);
    EXPECT_TRUE(catalog.searchField()->isVisibleTo(&catalog));
    EXPECT_EQ(catalog.searchField()->text(), QStringLiteral("Brave"));
    EXPECT_NE(catalog.tile("brave-search"), nullptr);
    EXPECT_EQ(catalog.tile("github"), nullptr);
}

TEST_F(ProjectSettingsMCPTest, ATokenPromptSaysWhatIsMissing)
{
    // Stays empty until the prompt submits, so it tells a refusal by the prompt itself from one by
    // the engine.
    std::optional<MCPServer> submitted;
    ProjectSettingsMCPTokenPrompt prompt(*MCPCatalog::entry("filesystem"), HarnessProvider::claude, false, [] {},
                                         [&](const MCPServer& server) {
                                             submitted = server;
                                             return QtFuture::makeReadyFuture(true);
                                         });
    EXPECT_EQ(prompt.tokenField(), nullptr) << "the filesystem server needs a folder, not a token";
    // Fields are looked up by the placeholder's id, which is the text that stands in the entry's
    // arguments until it is replaced.
    QLineEdit* folder = prompt.valueField("<ABSOLUTE_ALLOWED_DIRECTORY>");
    ASSERT_NE(folder, nullptr);
    // The leading blank is the point: the value does not begin with a slash, so it is refused as
    // it was typed and not quietly trimmed.
    QTest::keyClicks(folder, " /srv");
    click(prompt.continueButton());
    EXPECT_EQ(prompt.error(), QStringLiteral("Absolute allowed directory must be an absolute path."));
    EXPECT_FALSE(submitted);
    folder->setText("/srv");
    click(prompt.continueButton());
    ASSERT_TRUE(submitted);
    // The folder has taken the placeholder's position, here the last argument.
    EXPECT_EQ(submitted->args.last(), QStringLiteral("/srv"));

    EXPECT_EQ(ProjectSettingsMCPTokenPrompt::tokenHint(HarnessProvider::codex, false),
              QStringLiteral("The token stays in this computer's keychain; Codex reads it from an environment variable."));
    // The second argument says whether the project lives on a server, which adds "on the server"
    // to the sentence. The first picks the engine's way of keeping the token.
    EXPECT_EQ(ProjectSettingsMCPTokenPrompt::tokenHint(HarnessProvider::gemini, true),
              QStringLiteral("The token is passed to the engine's own config (agy stores it in its settings file) on the server."));
}

TEST_F(ProjectSettingsMCPTest, TheLoginSheetRunsTheCommandAndClosesWhenItEnds)
{
    // The environment can be asked for without a sheet. It names a terminal type, as the command
    // runs in the app's terminal view, and leaves out CLAUDECODE.
    const Environment environment = ProjectSettingsMCPLogin::loginEnvironment(project, HarnessProvider::codex);
    EXPECT_EQ(environment.value("TERM"), QStringLiteral("xterm-256color"));
    EXPECT_FALSE(environment.contains("CLAUDECODE"));

    // The sheet takes its shell from this variable, so a fixed one keeps the test independent of
    // the shell of whoever runs it.
    qputenv("SHELL", "/bin/sh");
    QDir().mkpath(project.path);
    // The pause after the text keeps the command alive while the screen is read and the picture is
    // taken; without it the sheet might already be closed.
    ProjectSettingsMCPLogin sheet(project, HarnessProvider::claude,
                                  QStringLiteral("printf 'Open this page to sign in: https://example.com/auth'; sleep 1"));
    sheet.show();
    EXPECT_TRUE(waitUntil([&] { return sheet.terminal()->session().screen().text().contains("sign in"); }));
    saveWidgetPictures(sheet, QStringLiteral("project-settings-mcp-login"));
    EXPECT_TRUE(waitUntil([&] { return sheet.hasEnded(); }));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    qunsetenv("SHELL");
}

TEST_F(ProjectSettingsMCPTest, PickingAnotherEngineStartsItsOwnPane)
{
    ProjectSettingsMCP page(project, false);
    page.resize(760, 900);
    page.show();
    // Kept to compare with the pane after the switch: another engine gets a pane with its own
    // model and adapter, and the old one is not reused.
    ProjectSettingsMCPServers* first = page.servers();
    EXPECT_EQ(first->model().adapter().provider(), HarnessProvider::claude);
    // With three equal segments the last runs from 4/6 to 6/6 of the width, so 5/6 is its middle.
    // Adding an engine to the picker moves this point.
    QTest::mouseClick(page.picker(), Qt::LeftButton, {}, QPoint(page.picker()->width() * 5 / 6, page.picker()->height() / 2));
    EXPECT_EQ(page.provider(), HarnessProvider::gemini);
    EXPECT_EQ(page.servers()->model().adapter().provider(), HarnessProvider::gemini);
    EXPECT_NE(page.servers(), first);
    EXPECT_TRUE(shownTexts(page).contains("Registered in this profile by Mirovanti; each session says which it uses"));
    saveWidgetPictures(page, QStringLiteral("project-settings-mcp-page-agy"));
}

} // namespace
