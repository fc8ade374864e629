// The manager window's project chips, over real repositories and terminals.

#include "app/PanelChat/AgentChat.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/PanelChat/AgentChatView.h"
#include "tests/app/Registry/RegistryFixture.h"

#include "app/Harness/Commands/ManagerCommands.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/ManagerWindow/ManagerWindowView.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/WidgetPicture.h"

#include <QFile>
#include <QLabel>
#include <QProcess>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// This machine, counting the processes it is asked to start.
class CountingHost : public FakeRemoteHost {
public:
    CountingHost()
        : FakeRemoteHost(QStringLiteral("counting"), QString())
    {
    }
    // Counts the request, then lets the local host start the process, so git gives real answers
    // while the test sees how many processes were asked for.
    QFuture<std::shared_ptr<HostProcess>> spawn(const HostProcessSpec& spec) override
    {
        ++runs;
        return LocalHost::shared().spawn(spec);
    }
    // Atomic, so a spawn from another thread is counted correctly too.
    std::atomic<int> runs { 0 };
};

class ManagerWindow : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        store = std::make_unique<ProjectStore>(dir.path() + "/projects.json");
    }
    void TearDown() override
    {
        // The view goes first because it refers to the store and calls back into this fixture. The
        // terminals are closed while the store can still list its projects, and the store goes
        // last.
        view.reset();
        for (const Project& project : store->projects())
            TerminalRegistry::shared().closeAll(project);
        RegistryFixture::TearDown();
        store.reset();
    }
    static void git(const QString& in, const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(in);
        process.start("git", arguments);
        process.waitForFinished(60000);
    }
    // Replaces the file's whole content. It returns nothing because ASSERT_TRUE can only be used
    // in a function that returns void.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A repository with three committed files.
    Project repository(const QString& name, TintColor tint)
    {
        const QString path = dir.path() + "/" + name;
        QDir().mkpath(path);
        git(path, { "init", "-q", "-b", "main" });
        git(path, { "config", "user.email", "t@example.com" });
        git(path, { "config", "user.name", "T" });
        for (const char* file : { "a.txt", "b.txt", "c.txt" })
            write(path + "/" + file, "a\n");
        git(path, { "add", "." });
        git(path, { "commit", "-q", "-m", "first" });
        const Project project = store->addProject(path);
        // The tint is set in the store by id; the project returned here was copied before that.
        store->setTint(tint, project.id);
        return project;
    }
    void open()
    {
        // One counting host serves whichever project is asked for, so its count covers the whole
        // window.
        view = std::make_unique<ManagerWindowView>(*store, [this](const Project&) { return host; });
        // Connected before show(), so the refresh that showing the window brings is counted.
        QObject::connect(&view->overview(), &ManagerOverview::rowsChanged, [this] { ++publishedCount; });
        view->resize(460, 620);
        view->show();
    }
    // Waits until that many refreshes have published their rows.
    bool published(int count)
    {
        // At least that many, since a further refresh may publish while the test is still waiting.
        return waitUntil([&] { return publishedCount >= count; }, 60000);
    }
    // Finds the label by its text whether or not it is visible, so callers ask isVisible
    // themselves.
    const QLabel* emptyText() const
    {
        for (const QLabel* label : view->findChildren<QLabel*>())
            if (label->text() == "No projects yet")
                return label;
        return nullptr;
    }

    std::unique_ptr<ProjectStore> store;
    std::shared_ptr<CountingHost> host = std::make_shared<CountingHost>();
    std::unique_ptr<ManagerWindowView> view;
    int publishedCount = 0;
};

} // namespace

TEST_F(ManagerWindow, WithoutProjectsItSaysSo)
{
    open();
    ASSERT_TRUE(waitUntil([&] { return emptyText() && emptyText()->isVisible(); }, 30000));
    EXPECT_TRUE(view->chipTexts().isEmpty());
    // Below the chips, the manager's chat.
    ASSERT_TRUE(view->chat());
    // Compares addresses: the window shows the one shared manager chat and not a chat of its own.
    EXPECT_EQ(&view->chat()->chat(), &AgentChat::chat(AgentChat::Context::manager()));
    EXPECT_EQ(view->chat()->shownTint(), systemColor(ManagerWindowView::tint, view->chat()->palette()));
    EXPECT_TRUE(view->chat()->isVisible());
    saveWidgetPictures(*view, "manager-window-empty");
}

TEST_F(ManagerWindow, ChipsShowBranchChangesAndRunningTerminals)
{
    const Project web = repository("web", TintColor::orange);
    for (const char* file : { "a.txt", "b.txt", "c.txt" })
        write(web.path + "/" + file, "changed\n");
    write(web.path + "/new.txt", "new\n");
    const Project api = repository("api", TintColor::teal);
    // A folder without a repository, so its chip is the name alone.
    QDir().mkpath(dir.path() + "/notes");
    store->addProject(dir.path() + "/notes");

    // A terminal runs in api.
    const Json started = ManagerCommands::sessionStart(Json { { "kind", "shell" } }, *store, api);
    TerminalController* terminal = TerminalRegistry::shared().existingController(
        *parseUuid(QString::fromStdString(started["started"].get<std::string>())));
    ASSERT_NE(terminal, nullptr);
    // The terminal must be running before the window opens, or the first refresh could publish api
    // without its mark.
    ASSERT_TRUE(waitUntil([&] { return terminal->isRunning(); }, 30000));

    open();
    ASSERT_TRUE(published(1));
    // The 4 is three changed files plus the new untracked one. Api has no changes, so it shows no
    // number, only its branch and the running mark.
    EXPECT_EQ(view->chipTexts(), QStringList({ "web main 4", "api main running", "notes" }));
    EXPECT_FALSE(emptyText()->isVisible());
    saveWidgetPictures(*view, "manager-window");
    view->resize(900, 300);
    saveWidgetPictures(*view, "manager-window-wide");

    // The mark goes at the next refresh after the terminal ends.
    ManagerCommands::sessionSend(Json { { "session", started["started"] }, { "text", "exit" } });
    ASSERT_TRUE(waitUntil([&] { return !terminal->isRunning(); }, 30000));
    // Taken after the terminal has ended, so the wait below needs rows published later than that.
    const int before = publishedCount;
    view->overview().refresh(*store);
    ASSERT_TRUE(published(before + 1));
    EXPECT_EQ(view->chipTexts()[1], "api main");
}

TEST_F(ManagerWindow, NothingRunsWhileTheWindowIsHidden)
{
    repository("web", TintColor::blue);
    open();
    ASSERT_TRUE(published(1));
    // One refresh of a single repository starts two processes, so the second refresh below brings
    // the total to 4.
    EXPECT_EQ(host->runs, 2);
    // Waits until the next refresh is planned, so that hiding has a plan to cancel.
    ASSERT_TRUE(waitUntil([&] { return view->refreshPlanned(); }, 30000));
    view->hide();
    EXPECT_FALSE(view->refreshPlanned());
    // Lets pending events run, so a refresh still queued from before the hide would show up in the
    // count.
    QCoreApplication::processEvents();
    EXPECT_EQ(host->runs, 2);
    view->show();
    ASSERT_TRUE(published(2));
    EXPECT_EQ(host->runs, 4);
}
