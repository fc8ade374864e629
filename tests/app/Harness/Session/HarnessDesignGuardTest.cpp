// A design conversation's turns over the fake engines, guarded on a real git
// repository: what a turn changes outside the design folder is published,
// merged over turns, reverted here or asked of the host daemon; a design
// whose folder went away starts no engine, and a Work design's agent is given
// its work folder.
#include "tests/app/Harness/HarnessFixture.h"

#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "core/Design/DesignStudioMCP.h"

#include <QFile>
#include <QProcess>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Status = DesignTurnDiff::Status;
using Attribution = DesignTurnDiff::Attribution;

// A fake Claude whose turn names one file in a Write call (a call of its
// own each time), then holds until stopped.
Json heldWriteScenario(const QString& path)
{
    // A new id for each scenario gives every turn a tool row of its own, which heldTurn() needs in
    // order to count them.
    const std::string call = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    Json write = {{"type", "assistant"},
                 {"message", {{"id", call}, {"role", "assistant"},
                              {"content", {{{"type", "tool_use"}, {"id", call}, {"name", "Write"},
                                            {"input", {{"file_path", path.toStdString()}, {"content", "x"}}}}}}}}};
    Json scenario = Json::parse(R"({"claude": {"onUser": [
        {"stdout": "{\"type\":\"user\",\"message\":{\"role\":\"user\",\"content\":\"{content}\"}}"},
        {"wait": true}]}})");
    Json& steps = scenario["claude"]["onUser"];
    // Index 1 lies between the echoed message and the wait, so the order becomes echo, Write,
    // hold. After the wait the Write would not be printed while the turn is held.
    steps.insert(steps.begin() + 1, Json::object({{"stdout", write}}));
    return scenario;
}

// Gives each test a git repository with one committed file and a design folder inside it.
// heldTurn() then changes files during a turn, standing in for the agent, since the fake engine
// only prints its Write call and touches no file.
class HarnessDesignGuard : public HarnessFixture {
protected:
    void SetUp() override
    {
        HarnessFixture::SetUp();
        QDir().mkpath(designRoot());
        git({"init", "-q", "-b", "main"});
        put("README.md", "hello\n");
        git({"add", "-A"});
        // Name and address are given for this one command, so the commit works on a machine where
        // git has no identity set.
        git({"-c", "user.name=Guard", "-c", "user.email=guard@example.com", "commit", "-q", "-m", "start"});
    }

    QString workRoot() const { return projectPath(); }
    QString designRoot() const { return projectPath() + "/.mirovanti/design/landing"; }

    // ASSERT leaves only this function, so a failing command marks the test as failed while the
    // caller goes on to its next line.
    void git(const QStringList& arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(workRoot());
        process.start("git", arguments);
        ASSERT_TRUE(process.waitForFinished(-1));
        ASSERT_EQ(process.exitCode(), 0);
    }
    void put(const QString& relative, const QByteArray& bytes) const
    {
        QFile file(workRoot() + "/" + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A file that cannot be opened reads as a text of its own, which keeps it apart from an empty
    // file in a comparison.
    QByteArray read(const QString& relative) const
    {
        QFile file(workRoot() + "/" + relative);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    std::unique_ptr<HarnessSession> designSession()
    {
        // The host "local" together with a work folder is what gets this session a guard; the same
        // context with the host "lab" gets none.
        const WorkDesignContext context(QUuid::createUuid(), "local", workRoot(), QUuid::createUuid(), designRoot());
        return HarnessSession::designAgent(dir.path() + "/design.json", designRoot(), std::nullopt, {}, context);
    }

    // One turn that writes `path` (as the test does for it while the turn
    // runs) and is stopped; waits for the turn to settle.
    void heldTurn(HarnessSession& session, const QString& path, const std::function<void()>& change)
    {
        scenario(heldWriteScenario(path));
        // Counts the rows that name this path, because a second turn on the same path finds the
        // first turn's row still there.
        const auto writes = [&] {
            return std::count_if(session.items().begin(), session.items().end(), [&](const HarnessItem& row) {
                return row.kind() == HarnessItem::Kind::tool && row.input().value("file_path", "") == path.toStdString();
            });
        };
        // Taken before the send. For a second turn on draft.md it is 1, so the wait below ends at
        // the second row and not at once.
        const auto earlier = writes();
        session.send("draw", false, false);
        // The turn's own Write row: its snapshot before is taken by then.
        ASSERT_TRUE(waitUntil([&] { return writes() > earlier; }, turnGuard));
        // Runs while the script holds the turn open, so the change falls between the snapshot
        // before the turn and its end. The stop that follows is the only thing that ends the turn.
        change();
        session.stop(false);
        ASSERT_TRUE(waitUntil([&] { return idle(session); }, turnGuard));
    }
};

} // namespace

TEST_F(HarnessDesignGuard, AWriteOutsideTheDesignIsPublishedAndRevertedHere)
{
    auto session = designSession();
    ASSERT_TRUE(session->designTurnGuard());
    int changes = 0;
    QObject::connect(session.get(), &HarnessSession::changed, [&] { ++changes; });
    heldTurn(*session, "README.md", [&] { put("README.md", "agent was here\n"); });
    // The diff may come after the turn has settled, so it has a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return session->designTurnDiff().has_value(); }, turnGuard));
    // The entry reads as path, status before, status after and who did it: README.md was committed
    // and clean, is now modified, and is put down to the agent, whose Write call named the same
    // path.
    EXPECT_EQ(session->designTurnDiff()->outside,
              (std::vector<DesignTurnDiff::Entry> {{"README.md", Status::clean, Status::modified, Attribution::agent}}));
    EXPECT_GT(changes, 0);

    QFuture<void> reverting = session->revertDesignTurnDiff({});
    // Both conditions are awaited, as the revert must finish and also clear the published diff.
    ASSERT_TRUE(waitUntil([&] { return reverting.isFinished() && !session->designTurnDiff(); }, turnGuard));
    EXPECT_EQ(read("README.md"), QByteArray("hello\n"));
}

TEST_F(HarnessDesignGuard, AFileCreatedByOneTurnAndDeletedByTheNextLeavesNothing)
{
    auto session = designSession();
    heldTurn(*session, "draft.md", [&] { put("draft.md", "draft\n"); });
    ASSERT_TRUE(waitUntil([&] { return session->designTurnDiff().has_value(); }, turnGuard));
    // The file was never committed, so it shows as untracked after the turn and not as modified.
    EXPECT_EQ(session->designTurnDiff()->outside,
              (std::vector<DesignTurnDiff::Entry> {{"draft.md", Status::clean, Status::untracked, Attribution::agent}}));

    // The changes inside the design folder never count.
    heldTurn(*session, "draft.md", [&] {
        // Over both turns draft.md goes from clean to untracked and back to clean. The merged diff
        // is left without an entry and is withdrawn, even though the second turn did change
        // something.
        QFile::remove(workRoot() + "/draft.md");
        QDir().mkpath(designRoot());
        QFile page(designRoot() + "/page.tsx");
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    });
    ASSERT_TRUE(waitUntil([&] { return !session->designTurnDiff().has_value(); }, turnGuard));
}

TEST_F(HarnessDesignGuard, AConversationOfAnotherHostOrWithoutADesignIsNotGuarded)
{
    const WorkDesignContext elsewhere(QUuid::createUuid(), "lab", workRoot(), QUuid::createUuid(), designRoot());
    auto remote = HarnessSession::designAgent(dir.path() + "/lab.json", designRoot(), std::nullopt, {}, elsewhere);
    EXPECT_FALSE(remote->designTurnGuard());
    EXPECT_FALSE(make().designTurnGuard());

    // Set by hand, since without a guard no turn would publish one and there would be nothing to
    // refuse to revert.
    const DesignTurnDiff diff({{"README.md", Status::clean, Status::modified, Attribution::agent}});
    remote->setDesignTurnDiff(diff);
    put("README.md", "kept\n");
    QFuture<void> reverting = remote->revertDesignTurnDiff({});
    // The future is already finished when it is returned, so the checks on the diff and the file
    // can follow directly.
    ASSERT_TRUE(reverting.isFinished());
    EXPECT_EQ(remote->designTurnDiff(), diff) << "nothing here can revert it";
    EXPECT_EQ(read("README.md"), QByteArray("kept\n"));
    // Dismissing only drops the record, which needs no guard and therefore works here too.
    QFuture<void> dismissing = remote->dismissDesignTurnDiff();
    ASSERT_TRUE(dismissing.isFinished());
    EXPECT_EQ(remote->designTurnDiff(), std::nullopt);
}

TEST_F(HarnessDesignGuard, ADesignWhoseFolderIsGoneStartsNoEngineAndSaysWhy)
{
    auto session = designSession();
    // Removed after the session was made, so the missing folder has to be noticed when an engine
    // is about to start and not at creation.
    ASSERT_TRUE(QDir(designRoot()).removeRecursively());
    session->warmUp();
    session->send("draw", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(*session); }, turnGuard));
    QStringList notes;
    for (const HarnessItem& row : session->items())
        if (row.kind() == HarnessItem::Kind::note)
            notes << row.text();
    // Comparing the whole list shows that the note appears once, although both warmUp() and send()
    // met the missing folder.
    EXPECT_EQ(notes, QStringList {QStringLiteral("This design's folder is gone: %1 was moved or deleted. Close the design, "
                                                 "then locate it from its card or remove it.")
                                      .arg(designRoot())});
    EXPECT_FALSE(session->isRunning());
    QFile engines(log());
    // The log may not exist when no engine has run, so a file that does not open passes as well.
    EXPECT_FALSE(engines.open(QIODevice::ReadOnly) && engines.readAll().contains("\"start\"")) << "an engine was started";
}

TEST_F(HarnessDesignGuard, AWorkDesignsAgentGetsItsStudioServerWithTheWorkFolder)
{
    auto session = designSession();
    const Json servers = session->sessionMCPServers();
    // Has to stop the test on failure, because reading a missing key from a const Json below is
    // undefined.
    ASSERT_TRUE(servers.contains(DesignStudioMCP::serverName.toStdString())) << servers.dump();
    QStringList args;
    for (const Json& arg : servers[DesignStudioMCP::serverName.toStdString()]["args"])
        args << QString::fromStdString(arg.get<std::string>());
    // The design folder goes in as the project and the repository as the work folder; swapping the
    // two would still give a list of the same length.
    EXPECT_EQ(args, (QStringList {"--mcp-design-studio", "--project", designRoot(), "--work", workRoot()}));
}
