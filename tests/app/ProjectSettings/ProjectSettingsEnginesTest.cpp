// The Engines and Remove Project pages of a project's settings: each
// engine's account line on this computer and on a server, the server
// sign-in button, the switches and the removal with its counts.
#include "core/Foundation/Json.h"
#include "app/Agent/BrowserControlServer.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Remote/RemoteEngineSignInTarget.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdClient.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineProfiles.h"
#include "app/Store/ProjectStore.h"
#include "app/Style/SystemStyle.h"
#include "app/Engines/BrainModel.h"
#include "app/Views/Brain/BrainLibrary.h"
#include "app/Views/Brain/MirovantiBrain.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Views/ProjectSettings/ProjectSettingsEngines.h"
#include "app/Views/ProjectSettings/ProjectSettingsOverlay.h"
#include "app/Views/ProjectSettings/ProjectSettingsRemoval.h"
#include "app/Views/ProjectSettings/ProjectSettingsView.h"
#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"
#include "app/Views/RemoteSignIn/RemoteEngineSignInSheet.h"
#include "app/Widgets/AppWindows.h"
#include "app/Widgets/SwitchButton.h"
#include "tests/app/BrainViews/LibraryRows.h"
#include "tests/support/HostdRouteLine.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/VisibleAlert.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// A host daemon that answers every engine-accounts request with one reply.
class EnginesHostd : public HostdClient {
public:
    // The future is already finished when it is returned, so no network or thread is involved. The
    // route is noted first, which lets a test check exactly what was asked and how often.
    QFuture<HostdReply> perform(const HostdRoute& route) override
    {
        requests << test::routeLine(route);
        return QtFuture::makeReadyFuture(HostdReply {200, "OK", reply});
    }
    QStringList requests;
    // A test sets this before it triggers a request, because perform answers at once with whatever
    // stands here.
    QByteArray reply;
};

// The tests work on process-wide objects: the settings windows, host registry, account store, app
// settings and conversations. SetUp points them at this fixture and TearDown has to undo it, or
// the next test starts with leftovers.
class ProjectSettingsEnginesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(1100, 820);
        host.show();
        // The overlay listens to the shared windows object, so tests open a page through that
        // object and then read the view from the overlay.
        overlay = std::make_unique<ProjectSettingsOverlay>(ProjectSettingsWindows::shared(), &host);
        // The folder is really made on disk, since the removal test later checks that it is still
        // there.
        QDir(folders.path()).mkpath(QStringLiteral("site"));
        project = store.addProject(folders.filePath(QStringLiteral("site")));
        HostRegistry::shared().hosts = {HostRecord {.id = QStringLiteral("box"), .displayName = QStringLiteral("box"),
                                                    .address = QStringLiteral("box.example"),
                                                    .user = QStringLiteral("me")}};
        // Whatever host is asked for, the fixture's own daemon answers. The lambda holds this
        // fixture's address, so TearDown must replace it before the fixture is destroyed.
        RemoteEngineAccounts::shared().client = [this](const QString&) -> HostdClient* { return &hostd; };
    }

    void TearDown() override
    {
        // A test may end with the panel open, as the removal test does, or with it already closed,
        // so the project is asked for first.
        if (const auto shown = ProjectSettingsWindows::shared().projectID())
            ProjectSettingsWindows::shared().close(*shown);
        // The overlay goes before the shared state it shows is cleared below, so no page is left
        // to redraw from half-cleared data.
        overlay.reset();
        // Conversations are kept outside the fixture under the project's id, and would otherwise
        // outlive the project.
        HarnessSession::forget(project.id);
        RemoteEngineAccounts::shared().client = [](const QString&) { return nullptr; };
        RemoteEngineAccounts::shared().reset();
        HostRegistry::shared().hosts.clear();
        // One test turns Claude off for the whole app, so the setting is put back for each test
        // that follows.
        AppSettings::shared().setClaudeAgentsEnabled(true);
        // Events still queued are delivered while the fixture's members exist.
        QApplication::processEvents();
    }

    // The result can be null when no view came up, so callers assert on it before use.
    ProjectSettingsView* open(const Project& shown, ProjectSettingsSection section)
    {
        ProjectSettingsWindows::shared().show(shown, store, section);
        QApplication::processEvents();
        return overlay->view();
    }

    // The cast gives null if another page is showing, which makes a wrong page fail the caller's
    // assertion instead of being misread.
    ProjectSettingsEngines* engines(const Project& shown)
    {
        ProjectSettingsView* view = open(shown, ProjectSettingsSection::engines);
        return view ? dynamic_cast<ProjectSettingsEngines*>(view->page()) : nullptr;
    }

    // The page as it stands after the owners' changes are drawn.
    ProjectSettingsEngines* shownEngines()
    {
        // A change in the store or the settings can replace the page, so tests fetch it again here
        // and don't hold on to an older pointer.
        QApplication::processEvents();
        return overlay->view() ? dynamic_cast<ProjectSettingsEngines*>(overlay->view()->page()) : nullptr;
    }

    static void click(QWidget* widget)
    {
        // A failed assertion returns from this helper only. The test is marked as failed, but the
        // caller carries on with its next line.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QApplication::processEvents();
    }

    // Fills the accounts of the host "box" with the daemon's reply for one engine's default account.
    void hostReports(const QByteArray& reply)
    {
        // Clearing first keeps an account from an earlier case out of the next one. The reply must
        // be in place before the refresh, because the daemon answers immediately.
        RemoteEngineAccounts::shared().reset();
        hostd.reply = reply;
        RemoteEngineAccounts::shared().refresh(remote(), std::nullopt);
        QApplication::processEvents();
    }

    Project remote()
    {
        // The project is added on first use and remembered, so repeated calls within a test give
        // the same project and don't fill the store with copies.
        if (!m_remote)
            m_remote = store.addRemoteProject(QStringLiteral("box"), QStringLiteral("/srv/site"), QStringLiteral("site"));
        return *m_remote;
    }

    Json savedProjects()
    {
        // Saving and reading the file back checks what reached the disk, not what the store holds
        // in memory.
        store.save();
        QFile file(store.filePath());
        // EXPECT is used because an ASSERT returns without a value and can't stand in a function
        // that returns one.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return parseJson(file.readAll());
    }

    // The order of these members matters: the store's path is built from the folder, so the folder
    // must come first, and it is then also destroyed after the store. Likewise the host widget
    // outlives the overlay placed on it.
    QTemporaryDir folders;
    ProjectStore store {folders.filePath(QStringLiteral("projects.json"))};
    QWidget host;
    std::unique_ptr<ProjectSettingsOverlay> overlay;
    Project project;
    EnginesHostd hostd;
    std::optional<Project> m_remote;
};

EngineUsageState usageOf(std::initializer_list<qint64> percents)
{
    // An empty list still gives a loaded reading, just one without windows. That is a different
    // case from having no usage at all.
    EngineUsageReading reading;
    for (qint64 percent : percents)
        reading.windows.push_back(EngineUsageWindow {.kind = QStringLiteral("session"), .percent = percent});
    return EngineUsageState::loaded(reading);
}

} // namespace

TEST(ProjectSettingsEngineStatus, ALocalLineNamesTheProfileTheSignInAndTheFullestWindow)
{
    struct Case {
        std::optional<QString> signIn;
        std::optional<EngineUsageState> usage;
        QString expected;
    };
    // The parts are joined by a middle dot. Windows of 40 and 72 percent give "72% used", as only
    // the highest counts. A loaded reading without windows adds nothing, and a missing sign-in
    // reads "Not checked" even when the usage is unavailable.
    const Case cases[] = {
        {std::nullopt, std::nullopt, QStringLiteral("Work · Not checked")},
        {QStringLiteral("a@b"), usageOf({40, 72}), QStringLiteral("Work · a@b · 72% used")},
        {QStringLiteral("a@b"), usageOf({}), QStringLiteral("Work · a@b")},
        {QStringLiteral("Checking…"), EngineUsageState {EngineUsageState::Kind::loading}, QStringLiteral("Work · Checking…")},
        {std::nullopt, EngineUsageState::unavailable(QStringLiteral("no")), QStringLiteral("Work · Not checked")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectSettingsEngines::engineStatus(QStringLiteral("Work"), c.signIn, c.usage), c.expected);
}

TEST_F(ProjectSettingsEnginesTest, ARemoteLineSaysWhatTheHostReported)
{
    // One moment serves both to build the expiry dates and to judge them, so the result doesn't
    // depend on how long the test takes.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The extra 600 seconds keep rounding down from losing a unit, since the ISO text drops
    // fractions of a second. 5 hours and 10 minutes reads "5 hours", and 30 hours and 10 minutes
    // reads "1 day". At -48 hours the date is still well past.
    const auto expiring = [&](qint64 hours) {
        return now.addSecs(hours * 3600 + 600).toString(Qt::ISODate).toUtf8();
    };
    struct Case {
        QByteArray account; // the Claude and agy account the host reports; empty: none read
        QString claude;
        QString gemini;
    };
    // The cases fix which fact wins. An email is shown before a plan, and "Signed in" appears only
    // when neither is known. A signed-out account with an email shows no expiry, and a date that
    // can't be parsed is left out without an error.
    const Case cases[] = {
        {{}, QStringLiteral("box · Default · Not checked"), QStringLiteral("box · Default · Sign-in not reported")},
        {R"("exists":true,"loggedIn":true,"email":"a@b","loginExpiresAt":")" + expiring(30) + '"',
         QStringLiteral("box · Default · a@b · Login expires in 1 day"), {}},
        {R"("exists":true,"loggedIn":true,"email":"a@b","loginExpiresAt":")" + expiring(5) + '"',
         QStringLiteral("box · Default · a@b · Login expires in 5 hours"), {}},
        {R"("exists":true,"loggedIn":true,"email":"a@b","loginExpiresAt":")" + expiring(-48) + '"',
         QStringLiteral("box · Default · a@b · Login expired"), {}},
        {R"("exists":true,"loggedIn":false,"email":"a@b","loginExpiresAt":")" + expiring(5) + '"',
         QStringLiteral("box · Default · a@b"), {}},
        {R"("exists":false)", QStringLiteral("box · Default · Not set up"), {}},
        {R"("exists":true,"loggedIn":false)", QStringLiteral("box · Default · Not signed in"), {}},
        {R"("exists":true,"loggedIn":true,"plan":"Max")", QStringLiteral("box · Default · Max"), {}},
        {R"("exists":true,"loggedIn":true)", QStringLiteral("box · Default · Signed in"), {}},
        {R"("exists":true,"loggedIn":true,"email":"a@b","loginExpiresAt":"someday")", QStringLiteral("box · Default · a@b"), {}},
    };
    for (const Case& c : cases) {
        // An empty account stands for a host that hasn't been read, so the accounts are cleared
        // and no request is made.
        if (c.account.isEmpty()) {
            RemoteEngineAccounts::shared().reset();
        } else {
            // The shared fields end in a comma so that the case's own fields can follow directly.
            // Both engines get the same fields and differ only in their name.
            const QByteArray fields = R"("directory":"/home/me","signInCommand":"x",)" + c.account;
            hostReports(R"({"claude":{"engine":"claude",)" + fields + R"(},"gemini":{"engine":"gemini",)" + fields + "}}");
        }
        EXPECT_EQ(ProjectSettingsEngines::remoteEngineStatus(remote(), HarnessProvider::claude,
                                                             RemoteEngineAccounts::shared(), now),
                  c.claude)
            << c.account.constData();
        // An empty expectation means the case says nothing about this engine, so it is skipped.
        if (!c.gemini.isEmpty())
            EXPECT_EQ(ProjectSettingsEngines::remoteEngineStatus(remote(), HarnessProvider::gemini,
                                                                 RemoteEngineAccounts::shared(), now),
                      c.gemini);
    }
    // A project on this computer has no server line.
    EXPECT_EQ(ProjectSettingsEngines::remoteEngineStatus(project, HarnessProvider::claude, RemoteEngineAccounts::shared(),
                                                         now),
              QStringLiteral("Server profile"));
}

TEST_F(ProjectSettingsEnginesTest, TheServerSignInButtonFollowsTheAccountAndTheHostsCapabilities)
{
    RemoteEngineSignInTarget target {.provider = HarnessProvider::gemini, .hostID = QStringLiteral("box"),
                                     .hostName = QStringLiteral("box")};
    struct Case {
        bool signedIn;
        // No value means the host's ability isn't known yet. It is treated like a yes: only a
        // definite false turns the help into the request to update.
        std::optional<bool> supports;
        QString title;
        bool tinted;
        QString help;
    };
    // The help calls the gemini provider agy, so the wording here differs from the provider's name
    // in the code.
    const QString run = QStringLiteral("Run agy's sign-in on box for profile Default.");
    const QString update = QStringLiteral("Update Mirovanti host on box to sign in from here.");
    const Case cases[] = {
        {true, std::nullopt, QStringLiteral("Sign in again"), false, run},
        {false, std::nullopt, QStringLiteral("Sign in on box"), true, run},
        {false, true, QStringLiteral("Sign in on box"), true, run},
        {false, false, QStringLiteral("Sign in on box"), true, update},
    };
    // Only the host's ability changes on the target. Whether the account is signed in is passed
    // separately, and it alone decides the title and the tint.
    for (const Case& c : cases) {
        target.hostSupportsSignIn = c.supports;
        const auto button = ProjectSettingsEngines::remoteSignInButton(target, c.signedIn);
        EXPECT_EQ(button.title, c.title);
        EXPECT_EQ(button.tinted, c.tinted);
        EXPECT_EQ(button.help, c.help);
    }

    // On the page: the host's accounts are read when it opens, and the cards follow them.
    hostd.reply = R"({"claude":{"engine":"claude","directory":"/h","exists":true,"loggedIn":true,"email":"a@b","signInCommand":"x"},)"
                  R"("codex":{"engine":"codex","directory":"/h","exists":true,"loggedIn":false,"signInCommand":"x"},)"
                  R"("gemini":{"engine":"gemini","directory":"/h","exists":false,"signInCommand":"x"}})";
    ProjectSettingsEngines* page = engines(remote());
    ASSERT_NE(page, nullptr);
    // The page is fetched again on each try because the arriving accounts may replace it. When the
    // wait succeeds, the pointer is the page that shows them.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            page = shownEngines();
            return page && page->status(HarnessProvider::claude)->text() == QStringLiteral("box · Default · a@b");
        },
        test::eventTimeoutMs));
    // The whole list is compared, so this also proves that one request covers all three engines
    // and that opening the page didn't ask twice.
    EXPECT_EQ(hostd.requests, QStringList {QStringLiteral("GET /host/engines?claude=&codex=&gemini=")});
    EXPECT_EQ(page->signInButton(HarnessProvider::claude)->text(), QStringLiteral("Sign in again"));
    EXPECT_EQ(page->signInButton(HarnessProvider::codex)->text(), QStringLiteral("Sign in on box"));
    EXPECT_EQ(page->signInButton(HarnessProvider::gemini)->toolTip(), run);
    EXPECT_EQ(page->status(HarnessProvider::gemini)->text(), QStringLiteral("box · Default · Not set up"));
    // Claude is signed in and Codex is not in the reply above, so their dots must differ. The
    // colours themselves are left open.
    EXPECT_NE(page->status(HarnessProvider::claude)->color(), page->status(HarnessProvider::codex)->color())
        << "a signed-in account has its own dot";
    click(page->signInButton(HarnessProvider::codex));
    ASSERT_TRUE(overlay->view()->remoteSignIn().has_value());
    EXPECT_EQ(overlay->view()->remoteSignIn()->provider, HarnessProvider::codex);
    // The button presents the server sign-in sheet for that engine.
    RemoteEngineSignInSheet* sheet = overlay->view()->remoteSignInSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->titleLabel()->text(), QStringLiteral("Sign in to Codex on box"));
    // The sheet must carry a command to fall back on, which the host's reply supplies for each
    // engine.
    EXPECT_TRUE(sheet->model().target().fallbackCommand.has_value());
    sheet->reject();
    // The view may let go of the sign-in only after the sheet has closed, so the test waits for it
    // and doesn't check at once.
    EXPECT_TRUE(test::waitUntil([&] { return !overlay->view()->remoteSignIn().has_value(); }));
    test::saveWidgetPictures(*overlay->view(), QStringLiteral("project-settings-engines-remote"));
    overlay->view()->resize(812, 472); // the panel in the smallest main window
    test::saveWidgetPictures(*overlay->view(), QStringLiteral("project-settings-engines-remote-narrow"));
}

TEST_F(ProjectSettingsEnginesTest, SwitchesKeepOneEngineOnAndRewriteTheProjectsTools)
{
    ProjectSettingsEngines* page = engines(project);
    ASSERT_NE(page, nullptr);
    // Only the end is compared, because the name of the profile in front of it isn't fixed by this
    // test.
    EXPECT_TRUE(page->status(HarnessProvider::claude)->text().endsWith(QStringLiteral(" · Not checked")))
        << page->status(HarnessProvider::claude)->text().toStdString();
    // A project on this computer has no server to sign in on, so the button is null and not merely
    // hidden.
    EXPECT_EQ(page->signInButton(HarnessProvider::claude), nullptr);
    test::saveWidgetPictures(*overlay->view(), QStringLiteral("project-settings-engines-local"));
    // The size is kept because the view is shrunk for one picture and must be wide again for the
    // clicks that follow.
    const QSize wide = overlay->view()->size();
    overlay->view()->resize(812, 472);
    test::saveWidgetPictures(*overlay->view(), QStringLiteral("project-settings-engines-local-narrow"));
    overlay->view()->resize(wide);
    // The status dots follow the appearance.
    applyColorScheme(ColorScheme::dark);
    QApplication::processEvents();
    page = shownEngines();
    ASSERT_NE(page, nullptr);
    // The expected colour is taken from the page's own palette after the switch to dark, so a dot
    // that kept its light colour would fail.
    EXPECT_EQ(page->status(HarnessProvider::claude)->color(), labelColor(LabelLevel::secondary, page->palette()));
    applyColorScheme(ColorScheme::light);
    page = shownEngines();
    ASSERT_NE(page, nullptr);

    // Flipping Codex: stored, and both tool folders written again (a tool gone from them is back;
    // the writer leaves a file whose content is already right as it is).
    const QString stage = BrowserControlServer::shared().stageToolDirectory(project.id);
    const QString tools = BrowserControlServer::shared().projectToolDirectory(project.id);
    // Removing must succeed, which proves that both files were there. If toolsWritten is true
    // afterwards, they can only have been written again.
    const auto dropTools = [&] {
        for (const QString& folder : {stage, tools})
            ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/agent")));
    };
    const auto toolsWritten = [&] {
        return QFileInfo::exists(stage + QStringLiteral("/agent")) && QFileInfo::exists(tools + QStringLiteral("/agent"));
    };
    dropTools();
    // The starting state is read, not assumed, so the test holds whichever way Codex is set by
    // default.
    const bool codexWasOn = page->engineSwitch(HarnessProvider::codex)->isChecked();
    click(page->engineSwitch(HarnessProvider::codex));
    EXPECT_EQ(store.project(project.id)->codexAgents, !codexWasOn);
    // The store and the saved file are checked separately, since a change could reach one without
    // the other.
    EXPECT_EQ(savedProjects()["projects"][0]["codexAgents"], !codexWasOn);
    EXPECT_TRUE(toolsWritten());

    // Only one engine on: its switch stays on.
    store.storeAgents(HarnessProvider::claude, false, project.id);
    // The engines are set through the store and not by clicking, so the page fetched below has to
    // follow changes it didn't make itself.
    store.storeAgents(HarnessProvider::codex, false, project.id);
    store.storeAgents(HarnessProvider::gemini, true, project.id);
    page = shownEngines();
    ASSERT_NE(page, nullptr);
    SwitchButton* gemini = page->engineSwitch(HarnessProvider::gemini);
    EXPECT_TRUE(gemini->isChecked());
    // With Gemini the only engine left on, its switch is locked and the tooltip says why, while
    // the Codex switch keeps the ordinary help.
    EXPECT_FALSE(gemini->isEnabled());
    EXPECT_EQ(gemini->toolTip(), QStringLiteral("At least one engine must stay on"));
    EXPECT_EQ(page->engineSwitch(HarnessProvider::codex)->toolTip(), QStringLiteral("Choose the engines this project uses"));
    // Even flipped from outside the switch, the store keeps the last engine on, and the tools are still written.
    dropTools();
    // A disabled widget ignores the mouse, so the switch is enabled by hand to let the click
    // through to the store's own rule.
    gemini->setEnabled(true);
    click(gemini);
    EXPECT_EQ(store.project(project.id)->geminiAgents, true);
    EXPECT_TRUE(toolsWritten());

    // Claude off app-wide.
    store.storeAgents(HarnessProvider::codex, true, project.id);
    // Codex and Gemini are both on at this point, so the locked Claude switch comes from the
    // app-wide setting and not from the rule about the last engine.
    AppSettings::shared().setClaudeAgentsEnabled(false);
    page = shownEngines();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->engineSwitch(HarnessProvider::claude)->isEnabled());
    EXPECT_EQ(page->engineSwitch(HarnessProvider::claude)->toolTip(),
              QStringLiteral("Enable Claude in Settings → Engines first"));

    // Profile connectors: off until chosen, then stored.
    EXPECT_FALSE(page->profileConnectorsSwitch()->isChecked());
    // As with Codex, the flip is checked in the store and then in the file.
    click(page->profileConnectorsSwitch());
    EXPECT_EQ(store.project(project.id)->profileConnectors, true);
    EXPECT_EQ(savedProjects()["projects"][0]["profileConnectors"], true);

    // The Brain stands in for the page.
    page = shownEngines();
    click(page->brainButton());
    // The Brain appears inside the same settings view, which changes its header to match.
    EXPECT_TRUE(overlay->view()->isShowingBrain());
    EXPECT_EQ(overlay->view()->headerTitle(), QStringLiteral("Brain"));
}

TEST_F(ProjectSettingsEnginesTest, OpenBrainShowsTheBrainWindowAndItsDismissReturnsToEngines)
{
    ProjectSettingsEngines* page = engines(project);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->brainButton()->text(), QStringLiteral("Open Brain…"));
    click(page->brainButton());
    // The view's page has itself become the Brain, so the same accessor now gives another class.
    auto* brain = dynamic_cast<MirovantiBrain*>(overlay->view()->page());
    ASSERT_NE(brain, nullptr);
    EXPECT_TRUE(brain->isVisible());
    // The Brain must work on the project whose settings are open, not on a default one.
    EXPECT_EQ(brain->model().projectID(), project.id);
    // No accounts action of its own: "Accounts…" opens the window of its identifier.
    int made = 0;
    // The factory counts its calls, which shows that the button finds the window by its identifier
    // alone. It has to be declared before the click.
    AppWindows::shared().declare({QStringLiteral("claude-accounts"), QStringLiteral("Claude Accounts"), QSize(400, 300),
                                  [&made] { ++made; return new QWidget; }});
    click(brain->library()->accountsButton(HarnessProvider::claude));
    EXPECT_EQ(made, 1);
    // The window belongs to the shared registry and not to the settings view, so it is closed
    // here.
    if (QWidget* opened = AppWindows::shared().window(QStringLiteral("claude-accounts")))
        opened->close();
    click(brain->closeButton());
    EXPECT_FALSE(overlay->view()->isShowingBrain());
    // A page that isn't null proves the return to Engines, since the helper gives null for any
    // other page.
    EXPECT_NE(shownEngines(), nullptr);
}

// In the settings' page the Brain lies stacked, and its unfolded library shows
// every model in the page's one scroller, none in a scroller of its own.
TEST_F(ProjectSettingsEnginesTest, TheBrainsLibraryUnfoldsToAllItsRowsInThePagesScroller)
{
    ProjectSettingsEngines* page = engines(project);
    ASSERT_NE(page, nullptr);
    click(page->brainButton());
    auto* brain = dynamic_cast<MirovantiBrain*>(overlay->view()->page());
    ASSERT_NE(brain, nullptr);
    // The rest of the test is about the stacked layout, so it stops if the Brain chose the wide
    // one.
    ASSERT_FALSE(brain->isWide());
    click(brain->libraryToggle());
    BrainLibrary& library = *brain->library();
    // Both conditions are needed. The animation also isn't running before it starts, and the
    // library can be visible while still unfolding.
    ASSERT_TRUE(test::waitUntil([&] {
        return brain->libraryFold()->state() != QAbstractAnimation::Running && library.isVisible();
    }));
    QApplication::processEvents();
    EXPECT_TRUE(test::libraryShowsEveryRow(library))
        << library.tiles().size() << " tiles, the list " << library.list()->height() << " tall of "
        << library.list()->widget()->height();
    // The page's scroller reaches the last of them.
    brain->stack()->ensureWidgetVisible(library.tiles().back());
    // The scroll position has to settle before the tile is measured against the viewport.
    QApplication::processEvents();
    const QWidget* viewport = brain->stack()->viewport();
    // The tile's rectangle is moved into the viewport's coordinates. contains() needs the whole of
    // it inside, so a tile cut off at the bottom edge fails.
    EXPECT_TRUE(viewport->rect().contains(
        QRect(library.tiles().back()->mapTo(viewport, QPoint(0, 0)), library.tiles().back()->size())));
    test::saveWidgetPictures(*overlay->view(), QStringLiteral("project-settings-brain-library"));
    // So at the least window too.
    host.resize(860, 539);
    // The overlay follows its host's new size, and a view shorter than the host's 539 shows that
    // this has happened before the rows are checked again.
    ASSERT_TRUE(test::waitUntil([&] { return overlay->view()->height() < 539; }));
    QApplication::processEvents();
    EXPECT_TRUE(test::libraryShowsEveryRow(library));
    brain->stack()->ensureWidgetVisible(library.tiles().back());
    test::saveWidgetPictures(*overlay->view(), QStringLiteral("project-settings-brain-library-least"));
}

TEST_F(ProjectSettingsEnginesTest, RemovalCountsWhatClosesAndAsksOnce)
{
    Project shown = project;
    // Two shells are put on a copy of the project, which then replaces the store's list, so the
    // counts below start from known data.
    shown.sessions = {SessionSpec::make(QStringLiteral("zsh"), SessionSpec::Kind {SessionSpec::Kind::Shell {}}),
                      SessionSpec::make(QStringLiteral("zsh 2"), SessionSpec::Kind {SessionSpec::Kind::Shell {}})};
    store.setProjects({shown});
    HarnessSession& root = HarnessSession::session(shown); // the project's first conversation
    // Three conversations are opened under the first one, and the last is closed at once. The
    // expected 2 threads are the two still open; the 3 sessions fit the two shells and the first
    // conversation.
    HarnessSession& worker = HarnessSession::open(shown, root.id, false);
    HarnessSession::open(shown, root.id, false);
    HarnessSession::open(shown, root.id, false).isClosed = true;

    ProjectSettingsView* view = open(shown, ProjectSettingsSection::danger);
    ASSERT_NE(view, nullptr);
    auto* page = dynamic_cast<ProjectSettingsRemoval*>(view->page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->countLabel()->text(),
              QStringLiteral("Closes 3 sessions and 2 threads. Worktrees and Git history are not touched."));
    EXPECT_EQ(page->countLabel()->textFormat(), Qt::PlainText);
    test::saveWidgetPictures(*view, QStringLiteral("project-settings-removal"));
    // The page is already open, so its label has to follow the change by itself, and the test
    // waits for that. The space before the 1 keeps a count such as 11 from matching.
    worker.isClosed = true;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->countLabel()->text().contains(QStringLiteral(" 1 threads")); }, test::eventTimeoutMs));

    // "Keep" goes back to General without asking.
    click(page->keepButton());
    // The keep button moves within the same view, so the panel stays open and only the section
    // changes.
    EXPECT_EQ(view->section(), ProjectSettingsSection::general);
    EXPECT_EQ(test::visibleAlert(), nullptr);

    // "Cancel" changes nothing.
    view->navigate(ProjectSettingsSection::danger);
    // Leaving the section and coming back calls for a new pointer, as the earlier page was left
    // behind.
    page = dynamic_cast<ProjectSettingsRemoval*>(view->page());
    click(page->removeButton());
    QMessageBox* alert = test::visibleAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Remove this project from Mirovanti?"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Sessions will close. The project folder and its files will stay on disk."));
    ASSERT_TRUE(test::clickAlertButton(*alert, QStringLiteral("Cancel")));
    QApplication::processEvents();
    // Cancelling must leave both the project in the store and the open panel as they were.
    EXPECT_TRUE(store.project(project.id).has_value());
    EXPECT_TRUE(ProjectSettingsWindows::shared().isShowing());

    // "Remove Project": gone from the store and the file, the folder stays, the panel closes.
    click(page->removeButton());
    // The first alert has been answered, so the pointer is fetched again for the second question.
    alert = test::visibleAlert();
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(test::clickAlertButton(*alert, QStringLiteral("Remove Project")));
    QApplication::processEvents();
    EXPECT_FALSE(store.project(project.id).has_value());
    // The list in the file must be empty, which shows that the General project isn't saved among
    // these.
    EXPECT_TRUE(savedProjects()["projects"].empty());
    // Removal ends at the app's own records: the directory made in SetUp has to survive.
    EXPECT_TRUE(QFileInfo(project.path).isDir());
    EXPECT_FALSE(ProjectSettingsWindows::shared().isShowing());

    // The General project cannot be removed.
    view = open(store.general(), ProjectSettingsSection::danger);
    // The panel was closed by the removal, so opening it for General builds a new view, and both
    // pointers are taken afresh.
    ASSERT_NE(view, nullptr);
    page = dynamic_cast<ProjectSettingsRemoval*>(view->page());
    ASSERT_NE(page, nullptr);
    // The button stays in place with its usual text and is only disabled, so no alert can be
    // reached from it.
    EXPECT_FALSE(page->removeButton()->isEnabled());
    EXPECT_EQ(page->removeButton()->text(), QStringLiteral("Remove Project…"));
}
