/*
 * Checks how an archive finds the sessions that engines left in their own folders and merges them
 * into its records. A test writes transcripts into the homes, sets their times, then opens the
 * archive or refreshes it and looks at the merged records. Opening reads the homes as well, so
 * sessions and settings that must be seen from the start are written before open, and those that
 * should arrive later after it. Matching goes by the engine's session id: a known record is
 * updated, an unknown session gets a record under that id.
 */
#include "tests/core/Sessions/ArchiveFixture.h"

#include "core/Sessions/EngineSessionDiscovery.h"

#include <sys/time.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Gives a file a fixed time on the clock the tests count from. It has to follow the last write,
// which would set the time to now again. A failed ASSERT ends just this helper, not the test that
// called it, though the test is still marked as failed.
void setModified(const QString& path, int seconds)
{
    const timeval times[2] = {{1700000000 + seconds, 0}, {1700000000 + seconds, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

// One JSONL line; the line break lets pieces be joined and appended freely.
QByteArray refreshLine(const Json& json) { return QByteArray::fromStdString(json.dump()) + '\n'; }

} // namespace

// Sets up two Claude homes, one Codex home and one Gemini home, with helpers that write
// transcripts as the engines would. Two homes of the same engine are needed for the cases where
// one session lies in both.
class RefreshTest : public ArchiveTest {
protected:
    QString claudeA = QDir::homePath() + "/claude-a";
    QString claudeB = QDir::homePath() + "/claude-b";
    QString codexHome = QDir::homePath() + "/codex";
    QString geminiHome = QDir::homePath() + "/gemini";
    QUuid workProfile = QUuid::createUuid();

    void SetUp() override
    {
        // The tests of a process share its home: each finds only the sessions it writes.
        for (const QString& folder : {claudeA, claudeB, codexHome, geminiHome})
            QDir(folder).removeRecursively();
        ArchiveTest::SetUp();
        // The first Claude home belongs to a profile, the second has a name alone, and the Codex
        // and Gemini homes have neither. These names become the account of a record, so a session
        // from the last two has no account.
        homes = {{.provider = HarnessProvider::claude, .path = claudeA, .profileID = workProfile, .profileName = "Work"},
                 {.provider = HarnessProvider::claude, .path = claudeB, .profileName = "claude-b"},
                 {.provider = HarnessProvider::codex, .path = codexHome},
                 {.provider = HarnessProvider::gemini, .path = geminiHome}};
    }

    // A Claude Code transcript of the project in a home, last used `modified`
    // seconds after the fixture's epoch (its reply's time and its file's).
    QString claudeSession(const QString& home, const QString& id, const QString& entrypoint, const Json& firstUser,
                          int modified, const QByteArray& extra = {})
    {
        // The file must lie in the folder named after the project's path. The system line supplies
        // the working directory, entry point, creation time and model; the user line supplies the
        // title; the reply's timestamp supplies the last activity. Extra lines go last, after the
        // reply.
        const QString path = home + "/projects/" + EngineSessionDiscovery::claudeSlug(projectPath) + "/" + id + ".jsonl";
        writeFile(path, refreshLine({{"type", "system"}, {"cwd", projectPath.toStdString()}, {"entrypoint", entrypoint.toStdString()},
                                     {"timestamp", "2025-01-02T03:04:05Z"}, {"message", {{"model", "claude-x"}}}})
                            + refreshLine({{"type", "user"}, {"uuid", "u1"}, {"message", {{"role", "user"}, {"content", firstUser}}}})
                            + refreshLine({{"type", "assistant"}, {"uuid", "a1"},
                                           {"timestamp", at(modified).toString(Qt::ISODateWithMs).toStdString()},
                                           {"message", {{"content", {{{"type", "text"}, {"text", "Reply"}}}}}}})
                            + extra);
        setModified(path, modified);
        return path;
    }

    QString codexSession(const QString& id, int modified)
    {
        // The first line ties the session to the project and the second names the model; the two
        // messages then become the rows. No line has a timestamp, so the file's modification time
        // is the one sign of when the session was last used.
        const QString path = codexHome + "/sessions/2025/01/02/rollout-" + id + ".jsonl";
        writeFile(path, refreshLine({{"type", "session_meta"}, {"payload", {{"id", id.toStdString()}, {"cwd", projectPath.toStdString()},
                                                                             {"source", "exec"}}}})
                            + refreshLine({{"type", "turn_context"}, {"payload", {{"model", "gpt-test"}}}})
                            + refreshLine({{"type", "response_item"},
                                           {"payload", {{"role", "user"}, {"content", {{{"type", "input_text"}, {"text", "Codex task"}}}}}}})
                            + refreshLine({{"type", "response_item"},
                                           {"payload", {{"role", "assistant"}, {"content", {{{"type", "output_text"}, {"text", "Done"}}}}}}}));
        setModified(path, modified);
        return path;
    }

    // Starts a refresh and waits for it to settle. Callers assert the result, since records read
    // before that would still be the old ones.
    bool refresh()
    {
        archive->refresh();
        return settleRefresh();
    }
};

TEST_F(RefreshTest, SessionsOfEveryHomeJoinTheRecords)
{
    // Origins come from two sources. The entry point "cli" means terminal and "sdk-cli" means app,
    // but the id lists stored below come first: c-thread is a thread despite its "cli", and
    // c-owned is a pane.
    claudeSession(claudeA, "c-terminal", "cli", "Terminal work", 10);
    claudeSession(claudeA, "c-thread", "cli", "Thread work", 11);
    claudeSession(claudeA, "c-owned", "sdk-cli", "Owned work", 12);
    // The first user message holds nothing but a context block, so the title has to come from the
    // next user message.
    claudeSession(claudeA, "c-app", "sdk-cli", "<thread-updates>context only</thread-updates>", 13,
                  refreshLine({{"type", "user"}, {"message", {{"content", {{{"type", "text"}, {"text", "/usr/local/bin/tool"}}}}}}}));
    // A title written by the engine beats the first user message, even though it comes later in
    // the file.
    claudeSession(claudeA, "c-ai", "sdk-cli", "Ignored", 14, refreshLine({{"type", "ai-title"}, {"aiTitle", "Named by the engine"}}));
    codexSession("x-1", 15);
    const QString agy = geminiHome + "/.gemini/antigravity-cli/brain/g-1/.system_generated/logs/transcript.jsonl";
    // The log has no usable text. It is there to show that a known Gemini conversation is matched
    // by the folder name g-1.
    writeFile(agy, "{}\n");
    setModified(agy, 1);
    Defaults::standard().setValue("harnessThreadSessionIDs." + uuidText(projectID), QStringList {"c-thread"});
    Defaults::standard().setValue("harnessOwnedSessionIDs." + uuidText(projectID), QStringList {"c-owned"});
    open();
    SessionRecord gemini = paneRecord("G", "g-1", 1);
    gemini.engine = HarnessProvider::gemini;
    archive->upsert(gemini);
    ASSERT_TRUE(refresh());

    const struct {
        const char* id;
        SessionRecord::Origin origin;
        std::optional<QString> title;
    } expected[] = {
        {"c-terminal", SessionRecord::Origin::terminal, "Terminal work"},
        {"c-thread", SessionRecord::Origin::thread, "Thread work"},
        {"c-owned", SessionRecord::Origin::pane, "Owned work"},
        {"c-app", SessionRecord::Origin::app, "/usr/local/bin/tool"},
        {"c-ai", SessionRecord::Origin::app, "Named by the engine"},
        {"x-1", SessionRecord::Origin::app, "Codex task"},
    };
    // Everything the refresh found must be open, have a copy of its transcript already and say
    // where it came from.
    for (const auto& e : expected) {
        const SessionRecord* r = find(e.id);
        ASSERT_TRUE(r) << e.id;
        EXPECT_EQ(r->origin, e.origin) << e.id;
        EXPECT_EQ(r->title, e.title) << e.id;
        EXPECT_FALSE(r->isClosed);
        EXPECT_TRUE(r->hasCopy) << e.id;
        ASSERT_TRUE(r->provenance);
        EXPECT_FALSE(r->provenance->hostID);
    }
    EXPECT_EQ(find("c-owned")->account, "Work");
    EXPECT_EQ(find("c-owned")->provenance->profileID, workProfile);
    EXPECT_EQ(find("c-owned")->model, "claude-x");
    EXPECT_EQ(find("c-owned")->created, QDateTime::fromString("2025-01-02T03:04:05Z", Qt::ISODate));
    // Reply and file share the time 12 here; the test after this one pulls the two apart.
    EXPECT_EQ(find("c-owned")->lastActivity, at(12));
    EXPECT_EQ(find("x-1")->model, "gpt-test");
    EXPECT_FALSE(find("x-1")->account);
    // The row ids count messages and not lines: the two lines ahead of them take no number.
    EXPECT_EQ(rowIDs(*archive->liveTranscript("x-1")), (QStringList {"codex-0", "codex-1"}));
    EXPECT_EQ(archive->liveTranscript("c-owned")->at(1).text(), "Reply");
    // The agy conversation was known: its record takes the engine's facts, no title.
    EXPECT_FALSE(find("G")->title);
    EXPECT_TRUE(find("G")->transcriptPath->endsWith("/brain/g-1/.system_generated/logs/transcript.jsonl"));
    // Records are listed by last activity, newest first, and x-1 has the highest time, 15.
    EXPECT_EQ(recordIDs().first(), "x-1");
    ASSERT_TRUE(settleWrites());
    // Six sessions were found and G was known before, which makes seven.
    EXPECT_EQ(index().size(), 7u);
}

TEST_F(RefreshTest, ACLIThatWritesItsCostsAsItQuitsLeavesTheLastActivityAtTheLastReply)
{
    open();
    // The conversation exists before its transcript is found, so the refresh updates this record
    // and adds none.
    archive->upsert(paneRecord("CONV", "idle", 10));
    const QString path = claudeSession(claudeA, "idle", "sdk-cli", "Tidy the parser", 10);
    ASSERT_TRUE(refresh());
    ASSERT_EQ(find("CONV")->lastActivity, at(10));
    // The app quits 15 minutes later; the CLI appends its costs as it exits.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(refreshLine({{"type", "cost-state"}, {"sessionId", "idle"}, {"totalCostUSD", 0.02}}));
    file.close();
    // The file now says 910 while the reply still says 10. For a transcript with timed replies the
    // reply counts, or every quit would move idle sessions to the top of the list.
    setModified(path, 10 + 900);
    ASSERT_TRUE(refresh());
    EXPECT_EQ(find("CONV")->lastActivity, at(10));
}

TEST_F(RefreshTest, ASessionInTwoHomesIsOneRecordOfItsNewestCopy)
{
    claudeSession(claudeA, "same", "cli", "In A", 10);
    claudeSession(claudeB, "same", "cli", "In B", 20);
    open();
    // No refresh is called here: opening the archive is enough to find the session. Of the two
    // files the one from time 20 wins, and home, account and title all come from it together.
    ASSERT_EQ(recordIDs(), QStringList {"same"});
    EXPECT_EQ(find("same")->provenance->home, claudeB);
    EXPECT_EQ(find("same")->account, "claude-b");
    EXPECT_EQ(find("same")->title, "In B");

    // Once deleted it is never added again.
    archive->delete_(*find("same"));
    // Both transcripts are still on disk and are found again, so the archive has to remember the
    // deletion. Opening it anew below shows that the memory outlasts the archive object.
    ASSERT_TRUE(refresh());
    EXPECT_TRUE(recordIDs().isEmpty());
    open();
    EXPECT_TRUE(recordIDs().isEmpty());
}

TEST_F(RefreshTest, TheRecordedHomeWinsOverANewerCopyElsewhere)
{
    claudeSession(claudeA, "same", "cli", "In A", 10);
    claudeSession(claudeB, "same", "cli", "In B", 20);
    open();
    SessionRecord conversation = paneRecord("CONV", "same", 30);
    conversation.title = "Mine";
    // The recorded home points to the older of the two files, so choosing by time alone would move
    // the conversation to the other account.
    conversation.provenance = SessionProvenance {.profileID = workProfile, .profileName = "Work", .home = claudeA};
    conversation.account = "Work";
    archive->upsert(conversation);
    ASSERT_TRUE(refresh());
    const SessionRecord* r = find("CONV");
    ASSERT_TRUE(r);
    // Opening had already met this session under its own id. By the end of the refresh just the
    // conversation's record remains for it.
    EXPECT_EQ(recordIDs(), QStringList {"CONV"});
    EXPECT_EQ(r->provenance->home, claudeA);
    EXPECT_EQ(r->title, "Mine");
    // The record's time 30 is later than the 10 and 20 of the files, and a merge must not turn it
    // back.
    EXPECT_EQ(r->lastActivity, at(30));
    EXPECT_TRUE(r->transcriptPath->startsWith(claudeA));
}

TEST_F(RefreshTest, AClosedRecordWithoutAHomeIsLeftAloneWhenTheSessionIsInTwoHomes)
{
    open();
    SessionRecord closed = paneRecord("OLD", "same", 5);
    closed.isClosed = true;
    closed.title = "Closed one";
    archive->upsert(closed);
    // Written after open(), so the refresh is the first to see the two files, with the closed
    // record already in place.
    claudeSession(claudeA, "same", "cli", "In A", 10);
    claudeSession(claudeB, "same", "cli", "In B", 20);
    ASSERT_TRUE(refresh());
    // Nothing tells which home the closed record belongs to, so neither file is merged into it.
    // The session still counts as known, which is why no second record appears.
    EXPECT_EQ(recordIDs(), QStringList {"OLD"});
    EXPECT_FALSE(find("OLD")->transcriptPath);
    EXPECT_EQ(find("OLD")->lastActivity, at(5));
}

TEST_F(RefreshTest, AMatchingRecordTakesTheDiscoveredAccountEvenWhenAbsent)
{
    open();
    SessionRecord r = paneRecord("CONV", "x-1", 50);
    r.engine = HarnessProvider::codex;
    // The Codex home has no profile name. The old account must be cleared and not kept, as it
    // would otherwise name an account that the session's home does not have.
    r.account = "Old account";
    archive->upsert(r);
    codexSession("x-1", 10);
    ASSERT_TRUE(refresh());
    EXPECT_EQ(recordIDs(), QStringList {"CONV"});
    EXPECT_FALSE(find("CONV")->account);
    EXPECT_EQ(find("CONV")->provenance->home, codexHome);
    // Fields are not all merged alike: the later time, 50 against 10, stays, while the missing
    // title is filled in from the transcript.
    EXPECT_EQ(find("CONV")->lastActivity, at(50));
    EXPECT_EQ(find("CONV")->title, "Codex task");
    EXPECT_EQ(find("CONV")->model, "gpt-test");
}

TEST_F(RefreshTest, WithAStorageErrorTheListInMemoryStays)
{
    writeFile(indexPath(), QByteArray::fromStdString(Json::array({paneRecord("FILE", "f", 1).toJson()}).dump()));
    // A plain file where the copies folder belongs keeps that folder from being made, so copies
    // cannot be stored.
    writeFile(directory + "/copies", "a file where the folder belongs");
    open();
    archive->upsert(paneRecord("MEM", "m", 2));
    ASSERT_TRUE(refresh());
    EXPECT_TRUE(archive->storageError());
    // MEM exists through upsert alone and was not in the index written above. A refresh that took
    // its list from that file again would lose it.
    EXPECT_EQ(recordIDs(), (QStringList {"MEM", "FILE"}));
}

TEST_F(RefreshTest, RootsReplaceAnEnginesHomes)
{
    claudeSession(claudeA, "in-a", "cli", "A", 10);
    claudeSession(claudeB, "in-b", "cli", "B", 11);
    codexSession("x-1", 12);
    // The given Claude root is a projects folder, not a home, and stands in place of both homes,
    // so "in-a" is not looked for. The empty Codex list means no folder at all, not the usual one,
    // and x-1 stays out.
    open({.claude = QStringList {claudeB + "/projects"}, .codex = QStringList {}});
    EXPECT_EQ(recordIDs(), QStringList {"in-b"});
    // A bare root carries no profile name, so the account known for this home is missing.
    EXPECT_FALSE(find("in-b")->account);
}

// A side chat of the app runs its engine in the project's folder; its
// conversation is the chat's own, so refreshes never file it with the
// project's sessions.
TEST_F(RefreshTest, SessionsAnotherStoreKeepsAreNoneOfTheProjects)
{
    const QString sideChat = "e1fee3f3-0a4b-4c1d-9e2f-3a4b5c6d7e8f";
    claudeSession(claudeA, sideChat, "sdk-cli", "Side chat question", 10);
    claudeSession(claudeA, "c-terminal", "cli", "Terminal work", 11);
    // A reference to hooks shared by the whole process, so a change made here would reach the
    // tests that run afterwards.
    SessionArchive::Conversations& conversations = SessionArchive::conversations();
    const SessionArchive::Conversations saved = conversations;
    // Set before open(), which already looks for sessions. The lambda refers to a local variable
    // and must not outlive this test.
    conversations.keptElsewhere = [&] { return QSet<QString> {sideChat}; };
    open();
    const bool refreshed = refresh();
    // Restored ahead of the first ASSERT, because a failing one leaves the function at once and
    // would skip this step. That is also why the refresh result is kept in a variable.
    conversations = saved;
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(recordIDs(), QStringList {"c-terminal"});
    ASSERT_TRUE(settleWrites());
    EXPECT_EQ(index().size(), 1u);
}

// An index that cannot be read, beside two conversations the app stored:
// the records are the conversations' own again, with what the engines'
// folders add, and the kept copy stays theirs. The registry's model is
// Claude's: a Codex record does not take it. A copy left empty comes back
// from the engine's transcript.
TEST_F(RefreshTest, AnUnreadableIndexIsRebuiltFromTheStoredConversationsBeforeTheEnginesFolders)
{
    const QString claudeID = "0A0B0C0D-0000-4000-8000-0000000000C1";
    const QString codexID = "0A0B0C0D-0000-4000-8000-0000000000C2";
    // The ids are stored in lower case, while records are looked up in upper case, so seeding has
    // to bring them to one form.
    Defaults::standard().setValue("harnessConversations." + uuidText(projectID), QByteArray(R"([
        {"id": "0a0b0c0d-0000-4000-8000-0000000000c1", "session": "claude-1", "title": "Mock side reply", "model": "opus"},
        {"id": "0a0b0c0d-0000-4000-8000-0000000000c2", "codex": "codex-1", "title": "Codex side task", "model": "opus"}
    ])"));
    claudeSession(claudeA, "claude-1", "sdk-cli", "run the echo", 10);
    codexSession("codex-1", 11);
    // This first open seeds the two records. The copy saved next needs one of them to belong to.
    open();
    archive->saveCopy(claudeID, {userRow("u", "run the echo"), replyRow("r", "echoed")});
    archive->flush();
    const QString copy = SessionArchive::copyURL(claudeID, directory);
    const QByteArray copyBytes = fileBytes(copy);
    ASSERT_FALSE(copyBytes.isEmpty());
    // A file without content is put where the Codex copy belongs, after the flush so that no
    // pending write replaces it.
    writeFile(SessionArchive::copyURL(codexID, directory), {});

    const QByteArray garbage = R"({"garbage": [1,2)";
    writeFile(indexPath(), garbage);
    open();
    ASSERT_TRUE(settleWrites());

    // The unreadable file is moved aside under a new name with its bytes unchanged, and the
    // archive remembers the path. Since the records could be rebuilt, this does not count as a
    // storage error.
    const QStringList aside = QDir(directory).entryList({"index.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(fileBytes(directory + "/" + aside[0]), garbage);
    EXPECT_EQ(archive->unreadableIndex, directory + "/" + aside[0]);
    EXPECT_FALSE(archive->storageError());

    // The order of rebuilding shows here. With the stored conversations in place first, claude-1
    // and codex-1 match them by session id; the other way round they would come in as records of
    // their own, under the engines' ids.
    EXPECT_EQ(recordIDs().size(), 2) << recordIDs().join(", ").toStdString();
    const SessionRecord* claude = find(claudeID);
    ASSERT_TRUE(claude);
    EXPECT_EQ(claude->cliID, "claude-1");
    EXPECT_EQ(claude->title, "Mock side reply");
    // The transcript's entry point is "sdk-cli", which alone would mean app. The pane origin comes
    // from the stored conversation.
    EXPECT_EQ(claude->origin, SessionRecord::Origin::pane);
    EXPECT_EQ(claude->model, "opus");
    EXPECT_TRUE(claude->hasCopy);
    // The settings hold neither preview nor turns. Both are worked out again from the kept copy:
    // one user row, and the reply "echoed".
    EXPECT_EQ(claude->preview, "echoed");
    EXPECT_EQ(claude->turns, 1);
    EXPECT_EQ(claude->account, "Work"); // folded in from the engine's folder
    const SessionRecord* codex = find(codexID);
    ASSERT_TRUE(codex);
    EXPECT_EQ(codex->engine, HarnessProvider::codex);
    EXPECT_EQ(codex->cliID, "codex-1");
    EXPECT_EQ(codex->title, "Codex side task");
    EXPECT_EQ(codex->origin, SessionRecord::Origin::pane);
    EXPECT_NE(codex->model, "opus");
    EXPECT_TRUE(codex->transcriptPath);
    // The empty file does not pass for an empty transcript, so the engine's file is read in the
    // background and gives its two messages.
    QFuture<std::vector<HarnessItem>> rows = archive->transcript(*codex);
    ASSERT_TRUE(waitUntil([&] { return rows.isFinished(); }));
    ASSERT_EQ(rows.result().size(), 2u);
    EXPECT_EQ(rows.result()[0].text(), "Codex task");
    // The record is looked up again because the read has changed it. Its title must still be the
    // stored one and not "Codex task", the first message of the transcript.
    EXPECT_EQ(find(codexID)->title, "Codex side task");
    EXPECT_TRUE(find(codexID)->hasCopy); // the engine's transcript is its copy again
    // The conversation's own copy is never replaced by the engine's transcript.
    EXPECT_EQ(fileBytes(copy), copyBytes);
    EXPECT_EQ(index().size(), 2u);
}
