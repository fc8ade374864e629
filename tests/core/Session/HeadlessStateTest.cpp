/*
 * Checks what single calls on a live HeadlessSession change, which notices they send and whether
 * they write the record. Sessions from open() collect their notices in one list, which a test
 * clears after its preparation so that only the call under test is counted. To see a save, a test
 * deletes record.json first and then looks whether the call brought it back. Where a running
 * engine process matters, HeadlessSessionProbe sets a process id, so no engine has to be started.
 */
#include "HeadlessFixture.h"

#include "core/Brisenta/BrisentaError.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class HeadlessStateTest : public HeadlessFixture {
protected:
    // Holds the notices in the order they were sent, so a test can check the last one as well as
    // the number of each kind.
    std::vector<HeadlessSession::Change> changes;

    std::unique_ptr<HeadlessSession> open(HarnessProvider provider = HarnessProvider::claude)
    {
        auto session = std::make_unique<HeadlessSession>(config(provider));
        // Set after construction, so notices sent while the session restores are not recorded. The
        // handler writes into the fixture, which therefore has to outlive the session.
        session->onChange = [this](HeadlessSession::Change change) { changes.push_back(change); };
        return session;
    }

    long count(HeadlessSession::Change change) const { return std::count(changes.begin(), changes.end(), change); }

    // Removes record.json, so that a save shows by its return.
    void forgetRecord() { ASSERT_TRUE(QFile::remove(path(QStringLiteral("record.json")))); }
    // Tells something only after forgetRecord(), because a newly opened session already has its
    // record on disk.
    bool saved() const { return QFile::exists(path(QStringLiteral("record.json"))); }
};

TEST_F(HeadlessStateTest, AnIdentityOnAGeminiSessionSetsOnlyItsThreadWithFiveStateNotices)
{
    auto session = open(HarnessProvider::gemini);
    // Gives the gemini session a Claude id first, so that the import is seen to clear it and not
    // merely to leave it unset.
    session->setClaudeSessionID(QStringLiteral("claude-id"));
    changes.clear();
    session->importSession(QStringLiteral("agy-conversation"), {});
    EXPECT_EQ(session->geminiThreadID(), "agy-conversation");
    EXPECT_FALSE(session->claudeSessionID());
    EXPECT_FALSE(session->codexThreadID());
    // The number is exact: a state notice added to or dropped from the import fails here. The
    // notice for the rows has to come after them all.
    EXPECT_EQ(count(HeadlessSession::Change::state), 5);
    EXPECT_EQ(changes.back(), HeadlessSession::Change::items);
}

TEST_F(HeadlessStateTest, TheEngineIdentityIsTheOneOfTheProvider)
{
    auto session = open(HarnessProvider::codex);
    // A Claude id on a codex session does not show through cliID(), which stays empty until the
    // codex thread is set.
    session->setClaudeSessionID(QStringLiteral("claude-id"));
    EXPECT_FALSE(session->cliID());
    session->setCodexThreadID(QStringLiteral("codex-thread"));
    EXPECT_EQ(session->cliID(), "codex-thread");
}

TEST_F(HeadlessStateTest, BusyNotifiesEveryAssignmentButMovesTheClockOnlyOnAChange)
{
    auto session = open();
    const QDateTime before = session->activityClock().lastActivity;
    // The session is already idle, so this assignment changes nothing. It still sends a notice,
    // but the clock must not take it for activity.
    session->setBusy(false);
    EXPECT_EQ(count(HeadlessSession::Change::state), 1);
    EXPECT_EQ(session->activityClock().lastActivity, before);
    EXPECT_FALSE(session->activityClock().turnSince);

    session->setBusy(true);
    EXPECT_EQ(count(HeadlessSession::Change::state), 2);
    EXPECT_TRUE(session->activityClock().turnSince);
    session->setBusy(false);
    EXPECT_FALSE(session->activityClock().turnSince);
}

TEST_F(HeadlessStateTest, ADesignDiffIsAnnouncedOnlyWhenItDiffers)
{
    auto session = open();
    QStringList order;
    // Replaces the handler from open() with one that writes into the same list as the diff
    // callback, so that the order between the two callbacks can be checked.
    session->onChange = [&](HeadlessSession::Change change) {
        if (change == HeadlessSession::Change::state)
            order << QStringLiteral("state");
    };
    session->onDesignTurnDiff = [&](const std::optional<DesignTurnDiff>& diff) {
        order << (diff ? QStringLiteral("diff") : QStringLiteral("none"));
    };
    const DesignTurnDiff diff({{"src/a.ts", DesignTurnDiff::Status::clean, DesignTurnDiff::Status::modified,
                                DesignTurnDiff::Attribution::agent}});
    // Of the four calls only the first and the third differ from the value before them. Each of
    // those gives the diff callback first and a state notice second, and the repeats give neither.
    session->setDesignTurnDiff(diff);
    session->setDesignTurnDiff(diff);
    session->setDesignTurnDiff(std::nullopt);
    session->setDesignTurnDiff(std::nullopt);
    EXPECT_EQ(order, (QStringList {"diff", "state", "none", "state"}));
}

TEST_F(HeadlessStateTest, TheTitleTakesTheNameThenTheFirstRequestThenNewSession)
{
    auto session = open();
    EXPECT_EQ(session->title(), "New session");
    // The title skips the assistant's row h1, takes the first user row h2 and uses its first line
    // only. The later request h3 has no effect.
    session->importSession(std::nullopt, {row("h1", HarnessItem::Kind::assistant, "Hello"),
                                          row("h2", HarnessItem::Kind::user, "Fix the login form\nIt fails."),
                                          row("h3", HarnessItem::Kind::user, "Second request")});
    EXPECT_EQ(session->title(), "Fix the login form");
    session->rename(QStringLiteral("   "));
    EXPECT_EQ(session->title(), "Fix the login form");
    session->rename(QStringLiteral("Login work"));
    EXPECT_EQ(session->title(), "Login work");

    HeadlessSession::Config unnamed = config();
    // A name that is present but empty differs from no name at all, yet the title has to pass over
    // it in the same way. This session gets its own storage, because the first one still uses the
    // shared folder.
    unnamed.name = QString();
    unnamed.storage = root.filePath(QStringLiteral("sessions/two"));
    HeadlessSession other(unnamed);
    EXPECT_EQ(other.title(), "New session");
    other.importSession(std::nullopt, {row("h1", HarnessItem::Kind::user, "Rename the page")});
    EXPECT_EQ(other.title(), "Rename the page");
}

TEST_F(HeadlessStateTest, ABlankRenameChangesAndSavesNothingAndANameIsTrimmed)
{
    auto session = open();
    forgetRecord();
    changes.clear();
    session->rename(QStringLiteral("  \n"));
    EXPECT_FALSE(session->config().name);
    EXPECT_FALSE(saved());
    EXPECT_TRUE(changes.empty());

    // Only the outer white space goes; the space between the two words stays.
    session->rename(QStringLiteral(" \n Parser port \n"));
    EXPECT_EQ(session->config().name, "Parser port");
    EXPECT_EQ(stored(QStringLiteral("record.json"))["name"], "Parser port");
    EXPECT_EQ(changes, std::vector {HeadlessSession::Change::state});
}

TEST_F(HeadlessStateTest, AModelChangeStopsTheProcessAndSavesOnlyWhenSomethingDiffers)
{
    auto session = open();
    // Sets the starting values before the process id is planted, because a model change that
    // differs drops the process.
    session->changeModel(QStringLiteral("opus"), std::nullopt);
    HeadlessSessionProbe::setProcess(*session, QUuid::createUuid());
    const QUuid generation = HeadlessSessionProbe::generation(*session);
    forgetRecord();

    // The same model and effort again: the process, its generation and the deleted record all have
    // to stay as they are.
    session->changeModel(QStringLiteral("opus"), std::nullopt);
    EXPECT_TRUE(session->processID());
    EXPECT_EQ(HeadlessSessionProbe::generation(*session), generation);
    EXPECT_FALSE(saved());

    // A different effort alone is enough to end the process and start a new generation. The save
    // writes the whole record, so the unchanged model is there too.
    session->changeModel(QStringLiteral("opus"), QStringLiteral("high"));
    EXPECT_FALSE(session->processID());
    EXPECT_NE(HeadlessSessionProbe::generation(*session), generation);
    EXPECT_EQ(stored(QStringLiteral("record.json"))["effort"], "high");
    EXPECT_EQ(stored(QStringLiteral("record.json"))["model"], "opus");
}

TEST_F(HeadlessStateTest, OptionsAreRefusedWhileATurnRuns)
{
    auto session = open();
    session->changeModel(QStringLiteral("opus"), std::nullopt);
    const QUuid process = QUuid::createUuid();
    HeadlessSessionProbe::setProcess(*session, process);
    session->setBusy(true);
    forgetRecord();
    // Both calls have to be refused before they touch anything. The checks after the loop would
    // show a half-applied change, such as a new model without its effort.
    for (const auto& change : std::vector<std::function<void()>> {
             [&] { session->changeModel(QStringLiteral("sonnet"), QStringLiteral("low")); },
             [&] { session->changePermission(HarnessPermission::plan); }}) {
        try {
            change();
            ADD_FAILURE() << "no refusal";
        } catch (const BrisentaError& error) {
            EXPECT_EQ(error.message(), "The conversation is running. Stop it before changing options.");
        }
    }
    EXPECT_EQ(session->config().model, "opus");
    EXPECT_FALSE(session->config().effort);
    EXPECT_EQ(session->processID(), process);
    EXPECT_FALSE(saved());

    session->setBusy(false);
    // The session is idle now, so the call no longer throws. The permission still reads
    // bypassPermissions, and neither the process nor the record is touched.
    session->changePermission(HarnessPermission::plan);
    EXPECT_EQ(std::optional<QString>(session->config().permission), "bypassPermissions");
    EXPECT_EQ(session->processID(), process);
    EXPECT_FALSE(saved());
}

TEST_F(HeadlessStateTest, ReopeningOpensOnlyAClosedSessionWithoutProcess)
{
    Json record = recordJson();
    record["closed"] = true;
    writeRecord(record);
    auto session = open();
    ASSERT_TRUE(session->isClosed());
    HeadlessSessionProbe::setProcess(*session, QUuid::createUuid());
    // The session is closed, but the process id blocks the reopening, which does nothing and
    // throws nothing.
    session->reopen();
    EXPECT_TRUE(session->isClosed());

    HeadlessSessionProbe::setProcess(*session, std::nullopt);
    changes.clear();
    session->reopen();
    EXPECT_FALSE(session->isClosed());
    EXPECT_EQ(stored(QStringLiteral("record.json"))["closed"], false);
    // Reopening saves the record but sends no notice, so an owner does not learn of it through
    // onChange.
    EXPECT_TRUE(changes.empty());
}

TEST_F(HeadlessStateTest, AFailedSaveWhileReopeningLeavesTheSessionClosed)
{
    Json record = recordJson();
    record["closed"] = true;
    writeRecord(record);
    auto session = open();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // Puts a plain file where the storage folder was, so that no record can be written below that
    // path. The folder has to go first, because a file cannot be created in its place.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(session->reopen(), Error);
    // The closed state in memory must not run ahead of the record: when the save fails, the
    // session stays closed.
    EXPECT_TRUE(session->isClosed());
}

} // namespace
