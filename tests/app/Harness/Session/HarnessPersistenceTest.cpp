/*
 * Checks what conversations leave on disk and in memory: the JSON state file of a browser agent,
 * the project's session archive, and the effects of remote errors and adopted transcripts. State
 * file tests save an agent, then read the raw JSON or build a second agent from the same path.
 * Archive tests go through the store for the project, where records can be read at once, while the
 * files are checked after a flush. Looked-up records are copies, so a test has to fetch them again
 * after a change.
 */
#include "tests/app/Harness/HarnessFixture.h"

#include "core/Host/HostError.h"
#include "core/Host/SessionRuntimeError.h"
#include "core/Session/SessionCore.h"
#include "core/Sessions/SessionArchive.h"
#include "app/Web/BrowserAgentActivity.h"

using namespace mirovanti;
using namespace mirovanti::test;

using HarnessPersistence = HarnessFixture;

namespace {

// A file that cannot be opened gives a null value instead of an exception.
Json readState(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? parseJson(file.readAll()) : Json();
}

// Returns a copy of the record as it is now, or nullopt when the archive holds none for this
// session; later changes in the archive do not show in it.
std::optional<SessionRecord> archivedRecord(const SessionArchive& archive, const HarnessSession& session)
{
    for (const SessionRecord& record : archive.records())
        if (record.id == uuidText(session.id))
            return record;
    return std::nullopt;
}

// Keys come in the object's own iteration order, so an expected list has to be written in that
// order.
QStringList keysOf(const Json& object)
{
    QStringList keys;
    for (auto entry = object.begin(); entry != object.end(); ++entry)
        keys << QString::fromStdString(entry.key());
    return keys;
}

} // namespace

TEST_F(HarnessPersistence, ABrowserAgentWritesItsStateFileWithTheseKeys)
{
    const QString file = dir.path() + "/browser/sessions/one.json";
    const auto agent = HarnessSession::standaloneAgent(file, dir.path(), std::nullopt, projectID, false);
    agent->setModel(HarnessModel::sonnet);
    agent->setName("Compare prices");
    HarnessItem tool("t1", HarnessItem::Kind::tool, {});
    tool.setName("browser.open");
    tool.setInput({{"url", "https://example.org"}});
    HarnessItem broken("t2", HarnessItem::Kind::tool, {});
    broken.setInput({{"bytes", std::string("\xff\xfe")}}); // not UTF-8: cannot be written as JSON
    // The rows land in the transcript in this order, so index 1 below is the good tool row and
    // index 2 the broken one.
    agent->setItems({HarnessItem("u1", HarnessItem::Kind::user, "find it"), tool, broken});
    agent->persistSession();
    const Json state = readState(file);
    // The comparison is exact: adding, renaming or dropping a key in the state file needs a
    // matching change here.
    EXPECT_EQ(keysOf(state), QStringList({"browserMode", "browserSteps", "browserTurns", "codexTurn", "conversationID",
                                          "counter", "geminiTurn", "id", "model", "name", "permission", "profiles",
                                          "role", "titleAttempted", "transcript"}))
        << "absent values are left out";
    EXPECT_EQ(state["id"], uuidText(agent->id).toStdString());
    EXPECT_EQ(state["model"], "sonnet");
    EXPECT_EQ(state["browserMode"], "askFirst");
    EXPECT_FALSE(state.contains("profileState")) << "a browser agent keeps no account moves";
    const Json& row = state["transcript"][1];
    // The kind is stored as an object whose one key names it, not as a plain string.
    EXPECT_EQ(row["kind"], Json({{"tool", Json::object()}}));
    // The input is stored as base64 text around JSON bytes. Comparing the parsed values keeps the
    // check independent of spacing.
    EXPECT_EQ(parseJson(QByteArray::fromBase64(QByteArray::fromStdString(row["input"].get<std::string>()))),
              Json({{"url", "https://example.org"}}));
    // One input that cannot be encoded costs neither its row nor the rest of the file.
    EXPECT_FALSE(state["transcript"][2].contains("input")) << "the row is kept without its input";
    EXPECT_EQ(state["transcript"][2]["id"], "t2");
}

TEST_F(HarnessPersistence, AnUnwritableStateFolderIsShownAndStillReported)
{
    // A plain file sits where the path needs a folder, so "blocker/agents" cannot be created,
    // whatever permissions the test runs with.
    QFile blocker(dir.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Shared by both agents' callbacks: the failed save raises it to 1, and the design agent must
    // leave it there.
    int told = 0;
    HarnessSession& agent = make();
    agent.browserStateURL = dir.path() + "/blocker/agents/state.json";
    agent.onBrowserPersist = [&](HarnessSession&) { ++told; };
    agent.persistSession();
    ASSERT_TRUE(agent.startupError());
    EXPECT_TRUE(agent.startupError()->startsWith("Cannot save browser conversation: ")) << agent.startupError()->toStdString();
    // Longer than the prefix alone, so a reason follows it; the wording of the reason is left
    // open.
    EXPECT_GT(agent.startupError()->size(), QString("Cannot save browser conversation: ").size());
    EXPECT_EQ(told, 1);

    HarnessSession& design = make();
    design.isDesignAgent = true;
    design.projectPath = dir.path() + "/deleted-design";
    // This lies outside the missing project folder, so the path itself does not prevent a save;
    // the absent project does.
    design.browserStateURL = dir.path() + "/design/state.json";
    design.onBrowserPersist = [&](HarnessSession&) { ++told; };
    design.persistSession();
    EXPECT_FALSE(QFileInfo::exists(*design.browserStateURL));
    EXPECT_EQ(told, 1) << "a design agent without its project folder saves and reports nothing";
}

TEST_F(HarnessPersistence, ABrowserAgentComesBackWithItsModeTranscriptAndIds)
{
    const QString file = dir.path() + "/agent.json";
    // Kept outside the block, because the first agent is gone when the second is built and the
    // file is all that links them.
    QUuid id;
    {
        const auto agent = HarnessSession::standaloneAgent(file, dir.path(), std::nullopt, projectID, false);
        id = agent->id;
        // There is no persistSession call in this block: the rows, thread ID and name have to
        // reach the file through the saves that the changes themselves cause.
        agent->setItems({HarnessItem("u1", HarnessItem::Kind::user, "compare the two offers")});
        agent->setCodexThreadID("thread-9");
        agent->setName("Offers");
        // The mode change saves by itself.
        agent->browserActivity->setMode(BrowserAgentActivity::Mode::readOnly);
    }
    // No ID is passed, so the matching ID below must have been read from the file.
    const auto again = HarnessSession::standaloneAgent(file, dir.path(), std::nullopt, projectID, false);
    EXPECT_EQ(again->id, id);
    EXPECT_EQ(again->browserActivity->mode(), BrowserAgentActivity::Mode::readOnly);
    EXPECT_EQ(again->codexThreadID(), "thread-9");
    EXPECT_EQ(again->name(), "Offers");
    EXPECT_EQ(rows(*again), QStringList({"user:compare the two offers"}));

    // An unreadable file is kept aside; the conversation starts clean and says so.
    QFile broken(dir.path() + "/broken.json");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The object is cut off before its closing brace, so it does not parse.
    broken.write("{\"id\": 3");
    broken.close();
    // With nothing usable in the file, the new conversation takes the ID passed in here.
    const auto fresh = HarnessSession::standaloneAgent(dir.path() + "/broken.json", dir.path(), id, projectID, false);
    EXPECT_EQ(fresh->id, id);
    ASSERT_EQ(fresh->items().size(), 1u);
    EXPECT_EQ(fresh->items()[0].kind(), HarnessItem::Kind::note);
    EXPECT_TRUE(fresh->items()[0].text().startsWith("The saved conversation could not be read"));
    // The suffix varies, hence the pattern; the note in the conversation must give the full file
    // name so that the user can find it.
    const QStringList aside = QDir(dir.path()).entryList({"broken.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(fresh->items()[0].text().contains(aside[0]));
    QFile kept(dir.path() + "/" + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The old bytes survive unchanged under the new name.
    EXPECT_EQ(kept.readAll(), "{\"id\": 3");
    EXPECT_EQ(readState(dir.path() + "/broken.json")["id"], uuidText(id).toStdString()) << "a new state file took its place";
}

TEST_F(HarnessPersistence, TurnEndsRecordTheConversationInItsArchive)
{
    HarnessSession& root = registered();
    root.kind = ThreadKind::research;
    root.storedTitle = "Stored";
    // False updates the record alone; true would also store a copy of the transcript.
    root.archiveSession(false);
    SessionArchive& archive = SessionArchive::store(projectID, projectPath());
    auto record = archivedRecord(archive, root);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->title, "Stored") << "no rows and no name: the stored title";
    EXPECT_EQ(record->origin, SessionRecord::Origin::pane);
    EXPECT_EQ(record->kind, "research");
    EXPECT_FALSE(record->titleRenamed);
    // Remembered for comparison with the record after the next archiving.
    const QDateTime created = record->created;

    root.setItems({HarnessItem("u1", HarnessItem::Kind::user, "Map the modules"),
                   HarnessItem("u2", HarnessItem::Kind::user, "and their tests")});
    // Going from busy to not busy is what ends the turn, so archiving happens here without a
    // direct call.
    root.setBusy(true);
    root.setBusy(false); // the end of a turn archives a copy
    record = archivedRecord(archive, root);
    // Once there are rows, the first user message gives the title in place of "Stored".
    EXPECT_EQ(record->title, "Map the modules");
    EXPECT_EQ(record->turns, 2);
    EXPECT_EQ(record->created, created) << "a record's creation date is set once";
    EXPECT_TRUE(record->hasCopy);
    ASSERT_TRUE(archive.liveTranscript(uuidText(root.id)));
    EXPECT_EQ(archive.liveTranscript(uuidText(root.id))->size(), 2u);
    // The conversation is now empty, yet archiving without a copy must not replace the two stored
    // rows with none.
    root.setItems({});
    root.archiveSession(false);
    EXPECT_EQ(archive.liveTranscript(uuidText(root.id))->size(), 2u) << "a record without a copy leaves the copy";

    // Registered under the root and given its ID as parent, the child is recorded as a thread,
    // where the root was a pane. Its explicit name marks the title as renamed.
    HarnessSession& child = registered(root.id);
    child.parentID = root.id;
    child.setName("Helper");
    child.archiveSession(false);
    record = archivedRecord(archive, child);
    EXPECT_EQ(record->origin, SessionRecord::Origin::thread);
    EXPECT_EQ(record->parentID, uuidText(root.id));
    EXPECT_EQ(record->title, "Helper");
    EXPECT_EQ(record->titleRenamed, true);
    ASSERT_TRUE(record->provenance);
    EXPECT_TRUE(record->provenance->home);

    HarnessSession& design = registered();
    design.isDesignAgent = true;
    // Even a request that includes a copy leaves no record for a design agent.
    design.archiveSession(true);
    EXPECT_FALSE(archivedRecord(archive, design)) << "design agents are not archived";

    // The records and the copy reach the project's archive folder.
    archive.flush();
    QFile index(SessionArchive::directoryFor(projectID) + "/index.json");
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const Json stored = parseJson(index.readAll());
    ASSERT_TRUE(stored.is_array());
    // The root and the child; the design agent adds no entry.
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_TRUE(QFileInfo::exists(SessionArchive::copyURL(uuidText(root.id), archive.directory())));
    EXPECT_FALSE(archive.storageError());
}

TEST_F(HarnessPersistence, ChangedConversationsRecordThemselvesWhenTheArchiveWrites)
{
    HarnessSession& session = registered();
    SessionArchive& archive = SessionArchive::store(projectID, projectPath());
    session.setName("Before");
    // Writes the record directly, so the rename that follows has an older title to be compared
    // with.
    session.archiveSession(false);
    session.setName("Renamed");
    ASSERT_EQ(archivedRecord(archive, session)->title, "Before") << "the save waits for the archive pass";
    // Writing the archive runs the pending pass first.
    archive.flush();
    EXPECT_EQ(archivedRecord(archive, session)->title, "Renamed");

    session.setName("Later");
    // The record exists since the first archiving, so the lookup can be dereferenced on each poll.
    ASSERT_TRUE(waitUntil([&] { return archivedRecord(archive, session)->title == "Later"; }))
        << "without a flush the pass runs by itself";
}

TEST_F(HarnessPersistence, ADeletedRecordKeepsItsArchivedRowsUntilItsConversationCloses)
{
    HarnessSession& session = registered();
    SessionArchive& archive = SessionArchive::store(projectID, projectPath());
    const QString id = uuidText(session.id);
    // The first two rows are going to be archived as compacted, while "New question" remains the
    // current part of the conversation.
    session.setItems({HarnessItem("u1", HarnessItem::Kind::user, "Old question"),
                      HarnessItem("a1", HarnessItem::Kind::assistant, "Old answer"),
                      HarnessItem("u2", HarnessItem::Kind::user, "New question")});
    session.archiveSession(true);
    // Compacted rows go to a file of their own, found through archiveURL and separate from the
    // transcript copy.
    archive.archiveCompacted(id, {session.items()[0], session.items()[1]}, std::nullopt);
    archive.flush();
    const QString archived = SessionArchive::archiveURL(id, archive.directory());
    ASSERT_TRUE(QFileInfo::exists(archived));

    // Deletes the record while the conversation is still open; the flush after it gives the
    // deletion its chance to reach the disk before the file is checked.
    archive.delete_(*archivedRecord(archive, session));
    archive.flush();
    EXPECT_TRUE(QFileInfo::exists(archived)) << "the open conversation still pages its archived rows";

    // Closing ends the need for the archived rows, and the next flush removes their file.
    session.closeWorkspace();
    archive.flush();
    EXPECT_FALSE(QFileInfo::exists(archived));
}

TEST_F(HarnessPersistence, RemoteFailuresAndAdoptedTranscripts)
{
    HarnessSession& session = make();
    const QUuid missing("{6F0A4F4E-3C1D-4B7A-9E22-1B2C3D4E5F60}");
    // A remote error does two things: it sets the startup error, with the ID written without
    // braces, and it adds an error row to the conversation.
    session.remoteError(SessionRuntimeError::noSuchSession(missing));
    EXPECT_EQ(session.startupError(), "No such session: 6F0A4F4E-3C1D-4B7A-9E22-1B2C3D4E5F60");
    ASSERT_EQ(session.items().size(), 1u);
    EXPECT_TRUE(session.items().back().isError());
    session.remoteError(HostError::transport("The host closed the connection."));
    // The second error is added after the first, so it is the last row.
    EXPECT_EQ(rows(session).last(), "note:The host closed the connection.");

    session.setClaudeSessionID("s1");
    session.setWedged(true);
    // Adopting a transcript judges the wedged flag by its assistant row. This one has none, so
    // there is nothing to clear the flag.
    session.adopt("s1", {HarnessItem("u", HarnessItem::Kind::user, "hi")});
    EXPECT_TRUE(session.isWedged()) << "no assistant row: the flag stays";
    // The spaces and newline around the wedged reply must not make it pass for a normal answer.
    session.adopt("s1", {HarnessItem("a", HarnessItem::Kind::assistant, "  " + SessionCore::wedgedReply + "\n")});
    EXPECT_TRUE(session.isWedged());
    session.adopt("s1", {HarnessItem("a", HarnessItem::Kind::assistant, "fine")});
    EXPECT_FALSE(session.isWedged());
    // Adopting replaces the rows instead of adding to them, so the earlier error notes are gone
    // too.
    EXPECT_EQ(rows(session), QStringList({"assistant:fine"}));
}
