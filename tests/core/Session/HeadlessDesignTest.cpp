/*
 * Checks how a session with a design guard finds out which files a turn changed and whether the
 * agent changed them. The session asks the guard for a snapshot of the work folder before the
 * engine starts and for another at the turn's end. The difference is sorted by what the turn is
 * known to have written, merged into the diff already published, and kept until it is reverted or
 * dismissed. The fake guard leaves each snapshot open until the test answers it by index; in these
 * tests even indexes are the state before a turn and odd ones the state after it.
 */
#include "core/Session/HeadlessSession.h"
#include "tests/support/FakeEngines.h"

#include <QPromise>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Snapshot = DesignTurnGuard::Snapshot;
using Status = DesignTurnDiff::Status;
using Attribution = DesignTurnDiff::Attribution;

// A design guard whose snapshots arrive when the test gives them, and which
// records what it was asked to revert.
class FakeDesignGuard : public DesignTurnGuard {
public:
    // One promise for each snapshot asked for, in call order. They are kept here because
    // destroying an unfinished QPromise cancels its future, and the waiting session would be told
    // so.
    std::vector<std::shared_ptr<QPromise<std::optional<Snapshot>>>> asked;
    std::vector<std::pair<DesignTurnDiff, QSet<QString>>> reverted;

    QFuture<std::optional<Snapshot>> snapshot() override
    {
        auto promise = std::make_shared<QPromise<std::optional<Snapshot>>>();
        // The future is running but has no result, so the session stays held until give() is
        // called.
        promise->start();
        asked.push_back(promise);
        return promise->future();
    }

    QFuture<void> revert(const DesignTurnDiff& diff, const QSet<QString>& including) override
    {
        reverted.push_back({diff, including});
        return QtFuture::makeReadyFuture();
    }

    // Answers the snapshot asked for at `index`.
    void give(std::size_t index, std::optional<Snapshot> snapshot)
    {
        // at() throws for a snapshot nobody has asked for yet, so a test first waits for `asked`
        // to grow. The result has to be added before finish(), since a finished promise takes no
        // more.
        asked.at(index)->addResult(std::move(snapshot));
        asked.at(index)->finish();
    }
};

Snapshot folder(std::initializer_list<std::pair<const char*, const char*>> files)
{
    Snapshot snapshot;
    for (const auto& [path, code] : files)
        snapshot.files.insert(QString::fromLatin1(path), {QString::fromLatin1(code), std::nullopt, std::nullopt});
    return snapshot;
}

// A fake Claude whose every turn calls one tool, then answers "ok".
Json toolScenario(const QString& tool, const Json& input)
{
    // The base scenario must already have a step for a user message, because the tool call and its
    // result are inserted right after the first one. The result refers to the call by the ID t1,
    // so the two have to match.
    Json scenario = slowClaudeScenario(0);
    Json call = {{"type", "assistant"},
                 {"message", {{"id", "m0"}, {"role", "assistant"},
                              {"content", {{{"type", "tool_use"}, {"id", "t1"}, {"name", tool.toStdString()}, {"input", input}}}}}}};
    Json result = {{"type", "user"},
                   {"message", {{"role", "user"}, {"content", {{{"type", "tool_result"}, {"tool_use_id", "t1"}, {"content", "done"}}}}}}};
    Json& steps = scenario["claude"]["onUser"];
    steps.insert(steps.begin() + 1, Json::object({{"stdout", call}}));
    steps.insert(steps.begin() + 2, Json::object({{"stdout", result}}));
    return scenario;
}

class HeadlessDesignTest : public FakeEngines {
protected:
    QTemporaryDir root;
    std::shared_ptr<FakeDesignGuard> guard = std::make_shared<FakeDesignGuard>();

    void SetUp() override
    {
        useFakeEngines(BrisentaAgent::shared());
        scenario(slowClaudeScenario(0));
        // The root lets the guard match the absolute paths that tools name with the relative paths
        // of its snapshots.
        guard->workRoot = root.path();
    }
    void TearDown() override { stopEngines(BrisentaAgent::shared()); }

    std::unique_ptr<HeadlessSession> designSession()
    {
        auto session = std::make_unique<HeadlessSession>(HeadlessSession::Config {
            .id = QUuid::createUuid(), .projectID = QUuid::createUuid(), .name = QStringLiteral("Design"),
            .provider = HarnessProvider::claude,
            .projectPath = root.path(), .workingPath = root.path(), .storage = root.filePath(QStringLiteral("session"))});
        // The guard has to be set before the first send, since the turn asks it for a snapshot
        // before it starts the engine.
        session->designGuard = guard;
        return session;
    }

    static bool ended(const HeadlessSession& session, std::size_t turns)
    {
        const std::vector<EngineTurn> all = session.turns();
        return !session.isBusy() && all.size() == turns && EngineTurn::isTerminal(all.back().state);
    }
};

TEST_F(HeadlessDesignTest, ATurnWaitsForThePreviousSettlingAndSettlesAtItsEnd)
{
    // The tool names an absolute path, and the published entry further down is the relative
    // src/app.cpp.
    scenario(toolScenario(QStringLiteral("Edit"), {{"file_path", root.filePath(QStringLiteral("src/app.cpp")).toStdString()}}));
    auto session = designSession();
    std::vector<std::optional<DesignTurnDiff>> published;
    session->onDesignTurnDiff = [&](const std::optional<DesignTurnDiff>& diff) { published.push_back(diff); };

    session->send(QStringLiteral("First"), {}, false, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return guard->asked.size() == 1; }));
    guard->give(0, folder({}));
    // The turn's end asks for the folder after it.
    ASSERT_TRUE(waitUntil([&] { return ended(*session, 1) && guard->asked.size() == 2; }));

    // The next turn's snapshot waits for that settling, and its engine with it.
    session->send(QStringLiteral("Second"), {}, false, std::nullopt, std::nullopt, false);
    // Leaves time for a third snapshot or a second start to show up by mistake. The session
    // already counts as busy although the engine has not been given the turn.
    settle(100);
    EXPECT_EQ(guard->asked.size(), 2u);
    EXPECT_EQ(starts().size(), 1u);
    EXPECT_TRUE(session->isBusy());

    // The file is absent before the turn and changed after it, and the Edit call named it. The
    // change is therefore the agent's and can be reverted.
    guard->give(1, folder({{"src/app.cpp", " M"}}));
    ASSERT_TRUE(waitUntil([&] { return guard->asked.size() == 3; }));
    ASSERT_EQ(published.size(), 1u);
    ASSERT_TRUE(published.front());
    ASSERT_EQ(published.front()->outside.size(), 1u);
    EXPECT_EQ(published.front()->outside.front().path, "src/app.cpp");
    EXPECT_EQ(published.front()->outside.front().attribution, Attribution::agent);
    EXPECT_EQ(published.front()->revertable, published.front()->outside);
    // The change of the first turn is already in this snapshot, so it does not count as a change
    // of the second turn.
    guard->give(2, folder({{"src/app.cpp", " M"}}));
    // The fourth snapshot is asked for but not answered: a turn ends without waiting for its own
    // settling.
    ASSERT_TRUE(waitUntil([&] { return ended(*session, 2) && guard->asked.size() == 4; }));
    EXPECT_EQ(starts().size(), 1u) << "Claude's process lives across turns";
    EXPECT_EQ(session->turns().back().state, EngineTurn::State::completed);
}

} // namespace

namespace {

TEST_F(HeadlessDesignTest, ChangedFilesAreAttributedToTheTurnsWrites)
{
    const Snapshot before = folder({{"docs/old.md", " M"}});
    // Covers three cases: a path with the same status as before, a changed path that the turn
    // named, and a changed path that it did not name.
    const Snapshot after = folder({{"docs/old.md", " M"}, {"src/named.cpp", " M"}, {"src/other.cpp", "??"}});
    DesignTurnWrites named;
    named.paths = {root.filePath(QStringLiteral("src/named.cpp"))};
    DesignTurnWrites shell = named;
    shell.usedShell = true;

    // The comparison knows nothing of the turn's writes. It returns both changes, and attributed()
    // decides afterwards what becomes of them.
    const DesignTurnDiff compared = DesignTurnGuard::compare(before, after);
    ASSERT_EQ(compared.outside.size(), 2u) << "an unchanged path is no change";
    const DesignTurnDiff quiet = guard->attributed(compared, named);
    ASSERT_EQ(quiet.outside.size(), 1u) << "without a shell the unexplained change is left out";
    EXPECT_EQ(quiet.outside.front().path, "src/named.cpp");
    EXPECT_EQ(quiet.outside.front().attribution, Attribution::agent);
    EXPECT_EQ(quiet.revertable, quiet.outside);

    // A shell command can write files that no tool call names. src/other.cpp is therefore kept
    // this time, but marked as unverified and listed as uncertain.
    const DesignTurnDiff loud = guard->attributed(compared, shell);
    ASSERT_EQ(loud.outside.size(), 2u);
    EXPECT_EQ(loud.outside[1].path, "src/other.cpp");
    EXPECT_EQ(loud.outside[1].after, Status::untracked);
    EXPECT_EQ(loud.outside[1].attribution, Attribution::unverified);
    ASSERT_EQ(loud.uncertain.size(), 1u);
    EXPECT_EQ(loud.uncertain.front().path, "src/other.cpp");
}

TEST_F(HeadlessDesignTest, TwoTurnsPublishOneMergedDiffThatCanBeDismissedOrReverted)
{
    auto session = designSession();
    std::vector<std::optional<DesignTurnDiff>> published;
    int stateChanges = 0;
    session->onDesignTurnDiff = [&](const std::optional<DesignTurnDiff>& diff) { published.push_back(diff); };
    session->onChange = [&](HeadlessSession::Change change) { stateChanges += change == HeadlessSession::Change::state; };

    DesignTurnWrites first;
    first.paths = {QStringLiteral("a.txt")};
    // Calls the two halves of a turn's bookkeeping directly, without an engine. The capture must
    // be finished before the settling starts, because the settling compares against it.
    QFuture<void> capturing = session->captureDesignBefore();
    guard->give(0, folder({}));
    ASSERT_TRUE(waitUntil([&] { return capturing.isFinished(); }));
    QFuture<void> settling = session->settleDesignTurnNow(first);
    // Nothing is awaited before this answer, so settleDesignTurnNow has to ask the guard before it
    // returns.
    guard->give(1, folder({{"a.txt", " M"}}));
    ASSERT_TRUE(waitUntil([&] { return settling.isFinished(); }));

    // A turn that changed nothing leaves the published diff as it was.
    capturing = session->captureDesignBefore();
    guard->give(2, folder({{"a.txt", " M"}}));
    ASSERT_TRUE(waitUntil([&] { return capturing.isFinished(); }));
    settling = session->settleDesignTurnNow(DesignTurnWrites());
    // a.txt has the same status before and after, so this turn's own diff is empty and the
    // callback does not run again.
    guard->give(3, folder({{"a.txt", " M"}}));
    ASSERT_TRUE(waitUntil([&] { return settling.isFinished(); }));
    EXPECT_EQ(published.size(), 1u);

    DesignTurnWrites second;
    second.paths = {QStringLiteral("b.txt")};
    second.usedShell = true;
    capturing = session->captureDesignBefore();
    guard->give(4, folder({{"a.txt", " M"}}));
    ASSERT_TRUE(waitUntil([&] { return capturing.isFinished(); }));
    settling = session->settleDesignTurnNow(second);
    // a.txt is unchanged by this turn and comes from the earlier diff. b.txt was named, and c.txt
    // is kept only because a shell was used. Merged, that makes three entries, of which a.txt and
    // b.txt can be reverted and c.txt is uncertain.
    guard->give(5, folder({{"a.txt", " M"}, {"b.txt", " M"}, {"c.txt", "??"}}));
    ASSERT_TRUE(waitUntil([&] { return settling.isFinished(); }));
    ASSERT_TRUE(session->designTurnDiff());
    QStringList paths;
    for (const DesignTurnDiff::Entry& entry : session->designTurnDiff()->outside)
        paths << entry.path;
    EXPECT_EQ(paths, QStringList({"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(session->designTurnDiff()->revertable.size(), 2u);
    EXPECT_EQ(session->designTurnDiff()->uncertain.size(), 1u);

    // Revert with an empty set: the guard is handed the diff; only its revertable entries go.
    const DesignTurnDiff shown = *session->designTurnDiff();
    // The copy above is needed because reverting clears the session's own diff.
    QFuture<void> reverting = session->revertDesignTurnDiff({});
    ASSERT_TRUE(waitUntil([&] { return reverting.isFinished(); }));
    ASSERT_EQ(guard->reverted.size(), 1u);
    EXPECT_EQ(guard->reverted.front().first, shown);
    EXPECT_TRUE(guard->reverted.front().second.isEmpty());
    EXPECT_EQ(session->designTurnDiff(), std::nullopt);
    // The first turn, the merged diff and the clearing by the revert make three calls.
    ASSERT_EQ(published.size(), 3u);
    EXPECT_EQ(published.back(), std::nullopt);

    // Dismissing: none published notifies nothing; a published one is cleared.
    stateChanges = 0;
    session->dismissDesignTurnDiff();
    EXPECT_EQ(stateChanges, 0);
    EXPECT_EQ(published.size(), 3u);
    session->setDesignTurnDiff(shown);
    // Counting starts again here so that putting the diff back is not counted with the dismissal.
    stateChanges = 0;
    session->dismissDesignTurnDiff();
    EXPECT_EQ(published.back(), std::nullopt);
    EXPECT_EQ(stateChanges, 1);
    // With no diff published the returned future is already finished and the guard is not called,
    // so its list still holds one entry.
    EXPECT_TRUE(session->revertDesignTurnDiff({}).isFinished());
    EXPECT_EQ(guard->reverted.size(), 1u);
}

TEST_F(HeadlessDesignTest, AnInterruptDuringTheSnapshotStartsNoEngine)
{
    auto session = designSession();
    session->send(QStringLiteral("Draw"), {}, false, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return guard->asked.size() == 1; }));
    session->interrupt();
    // The turn is cancelled before interrupt() returns, while the snapshot is still open.
    EXPECT_EQ(session->turns().front().state, EngineTurn::State::cancelled);
    // The late answer wakes whatever was waiting for the snapshot. That code has to notice that
    // its turn is over and start nothing.
    guard->give(0, folder({}));
    settle(200);
    EXPECT_TRUE(starts().empty());
    EXPECT_FALSE(session->isBusy());
}

} // namespace
