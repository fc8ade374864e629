// One panel chat per context, with its key and title, saved in and restored
// from the support folder's agent-chats.json.

#include "tests/app/PanelChat/PanelChatFixture.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/AgentLibrary.h"
#include "app/PanelChat/AgentChatArchive.h"
#include "core/Sessions/SessionArchive.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Adds nothing to the fixture but a suite name. In these tests forgetAll() stands for a restart:
// it drops the chats held in memory, and the next chat() call restores from the file.
class AgentChatModel : public PanelChatFixture {};

// Makes the folder if needed and replaces any earlier content. A failed ASSERT here returns from
// this helper only, so the calling test still goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file that cannot be opened gives empty bytes, the same as an empty file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(AgentChatModel, KeysAndTitlesOfEveryContext)
{
    const QString id = uuidText(project.id);
    // A fresh id that belongs to no project or app, for the rows that expect a fallback title.
    const QString gone = uuidText(QUuid::createUuid());
    writeFile(AgentLibrary::folder(AgentDefinition::Scope::project, project.path) + "/reviewer.md",
              "---\nname: Reviewer\ndescription: Reads diffs.\n---\nYou review.\n");
    AgentLibrary& library = AgentLibrary::library(project.path, ProjectStore::host(project));
    library.reload();
    // The agents arrive some time after reload(), and the title "Edit Reviewer" below depends on
    // them.
    ASSERT_TRUE(waitUntil([&] { return !library.agents().empty(); }));
    // Each row gives a context with the key it is saved under and the title it shows. The agent id
    // project:reviewer comes from the scope and the file name reviewer.md, while the title uses
    // the name inside the file. The id project:rev is only the start of a real one and must fall
    // back to "Edit agent", so ids are matched whole.
    const struct {
        AgentChat::Context context;
        QString key;
        QString title;
    } cases[] = {
        {AgentChat::Context::pane(AppSection::webApp(pinned.id)), "app:" + uuidText(pinned.id), "Linear"},
        {AgentChat::Context::pane(AppSection::webApp(QUuid::fromString(gone))), "app:" + gone, "App"},
        {AgentChat::Context::pane(AppSection::work()), "work", "Work"},
        {AgentChat::Context::pane(AppSection::browser()), "browser", "Browser"},
        {AgentChat::Context::pane({AppSection::Kind::brisenta, {}}), "brisenta", "Brisenta Design"},
        {AgentChat::Context::pane({AppSection::Kind::storage, {}}), "storage", "Storage"},
        {AgentChat::Context::editor(project.id), "editor:" + id, "orbit"},
        {AgentChat::Context::editor(QUuid::fromString(gone)), "editor:" + gone, "Editor"},
        {AgentChat::Context::planner(project.id), "planner:" + id, "Planner"},
        {AgentChat::Context::agentBuilder(project.id, std::nullopt), "agentBuilder:" + id, "New agent"},
        {AgentChat::Context::agentBuilder(project.id, "project:reviewer"), "agentBuilder:" + id + ":project:reviewer",
         "Edit Reviewer"},
        {AgentChat::Context::agentBuilder(project.id, "project:rev"), "agentBuilder:" + id + ":project:rev",
         "Edit agent"},
        {AgentChat::Context::computer(), "computer", "This Computer"},
        {AgentChat::Context::manager(), "manager", "Manager"},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(one.context.key(), one.key);
        EXPECT_EQ(AgentChat::chat(one.context).title(), one.title) << one.key.toStdString();
    }
    // Ids in keys are written in upper case. Keys are compared as text, so another case would name
    // another chat.
    EXPECT_EQ(uuidText(project.id), id.toUpper());
    EXPECT_EQ(AgentChat::chat(AgentChat::Context::computer()).invitation(), "Ask for anything on this computer.");
    EXPECT_EQ(AgentChat::chat(AgentChat::Context::computer()).examples().size(), 3);
}

TEST_F(AgentChatModel, OneChatPerContextAnnouncedOnceAndNoneMadeByLookingUp)
{
    // The spy is in place before the first chat() call; the second call for the same context must
    // add nothing to it.
    QSignalSpy opened(&AgentChat::opened(), &AgentChatOpened::opened);
    AgentChat& first = AgentChat::chat(AgentChat::Context::planner(project.id));
    AgentChat& again = AgentChat::chat(AgentChat::Context::planner(project.id));
    EXPECT_EQ(&first, &again);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].value<AgentChat*>(), &first);
    EXPECT_EQ(AgentChat::existing(first.key()), &first);
    EXPECT_NE(&AgentChat::chat(AgentChat::Context::agentBuilder(project.id, std::nullopt)),
              &AgentChat::chat(AgentChat::Context::agentBuilder(project.id, "project:rev")))
        << "a new agent and a revision are two chats";

    // Stored, never opened in this run: not there.
    writeFile(AgentChatArchive::path(), R"({"computer":{"messages":[],"sessionStarted":false}})");
    AgentChat::forgetAll();
    // The file has an entry for this key, yet existing() looks only at chats already opened and
    // restores none.
    EXPECT_EQ(AgentChat::existing(QStringLiteral("computer")), nullptr);
    EXPECT_EQ(AgentChat::existing(first.key()), nullptr);
}

TEST_F(AgentChatModel, TenChangesGiveOneWriteAfterTheLast)
{
    AgentChat& chat = AgentChat::chat(AgentChat::Context::computer());
    // With no engine installed, ask() fails at once and adds an error after the user's message, so
    // the number of changes is known without running anything.
    EngineAvailability::install(panelChatEngines({}));
    // Counts the timer's firings, each of which stands for one write of the file.
    QSignalSpy writes(&AgentChatArchive::saveTimer(), &QTimer::timeout);
    for (int i = 0; i < 5; ++i)
        chat.ask(QStringLiteral("change %1").arg(i)); // each a message and its error: two changes
    // Started after the fifth question, so it measures the quiet time between the last change and
    // the write.
    QElapsedTimer sinceLast;
    sinceLast.start();
    EXPECT_FALSE(QFile::exists(AgentChatArchive::path())) << "nothing written yet";
    ASSERT_TRUE(writes.wait(15000));
    // A write sooner than 800 ms after the last change would mean that changes are not being
    // gathered.
    EXPECT_GE(sinceLast.elapsed(), 800);
    EXPECT_EQ(writes.size(), 1);
    const Json saved = savedFile();
    ASSERT_TRUE(saved.contains("computer")) << saved.dump();
    // Five questions, each with its error, make 10 messages, all in the single write.
    EXPECT_EQ(saved["computer"]["messages"].size(), 10u);
    // Together the two checks ask for reading and writing by the owner and neither for group or
    // others.
    EXPECT_TRUE(QFileInfo(AgentChatArchive::path()).permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(QFileInfo(AgentChatArchive::path()).permissions()
                  & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              0);
}

TEST_F(AgentChatModel, ARestartKeepsTextsAndDatesWithNewIds)
{
    AgentChat& chat = AgentChat::chat(AgentChat::Context::computer());
    EngineAvailability::install(panelChatEngines({}));
    chat.ask(QStringLiteral("Open the mail"));
    // A copy, so the comparison below does not depend on the chat that forgetAll() drops.
    const std::vector<AgentMessage> before = chat.messages();
    ASSERT_EQ(before.size(), 2u);
    // The chat has to be in the file before memory is cleared, or there would be nothing to
    // restore.
    ASSERT_TRUE(savedFile().contains("computer"));
    AgentChat::forgetAll();

    AgentChat& restored = AgentChat::chat(AgentChat::Context::computer());
    ASSERT_NE(&restored, &chat);
    ASSERT_EQ(restored.messages().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(restored.messages()[i].text, before[i].text);
        EXPECT_EQ(restored.messages()[i].role, before[i].role);
        // Dates must survive the trip through the file exactly; only the ids are made anew.
        EXPECT_EQ(restored.messages()[i].date, before[i].date);
        EXPECT_NE(restored.messages()[i].id, before[i].id);
    }
    EXPECT_EQ(restored.provider(), "claude");
}

TEST_F(AgentChatModel, ABadEntryOrMessageIsSkippedForUseKeptAsItIsAndSaidOnce)
{
    // Three kinds of flaw: the second message has an unknown role, manager lacks sessionStarted,
    // and work lacks only its provider. The first two make a message or an entry unreadable, while
    // a missing provider is filled in with claude. The repeated id "x" does no harm, since
    // restored messages get new ids.
    writeFile(AgentChatArchive::path(), R"({
        "computer": {"messages": [
            {"id": "x", "role": "user", "text": "kept", "steps": [], "date": 1.5},
            {"id": "x", "role": "x", "text": "skipped", "steps": [], "date": 2},
            {"id": "x", "role": "steps", "text": "", "steps": [{"id": "s", "summary": "checking git", "detail": "git status"}], "date": 3}
        ], "sessionStarted": true, "sessionID": "5E551011-AAAA-4000-8000-000000000001", "provider": "codex"},
        "manager": {"messages": []},
        "work": {"messages": [], "sessionStarted": false}
    })");
    AgentChat& computer = AgentChat::chat(AgentChat::Context::computer());
    // Of the three stored messages two are readable, and the notice about the skipped parts is
    // added after them, which makes 3 again.
    ASSERT_EQ(computer.messages().size(), 3u);
    // Said once, in the first chat that opens.
    EXPECT_EQ(computer.messages()[2].text, "1 panel chat in agent-chats.json could not be read and is kept as it is; "
                                           "1 message in agent-chats.json could not be read and is kept as it is.");
    EXPECT_EQ(computer.messages()[0].text, "kept");
    // Saved dates count seconds from the start of 2001 in UTC, which is 978307200 in Unix time:
    // 1.5 becomes 978307201.5 seconds, or 978307201500 ms.
    EXPECT_EQ(computer.messages()[0].date, QDateTime::fromMSecsSinceEpoch(978307201500, Qt::UTC));
    ASSERT_EQ(computer.messages()[1].steps.size(), 1u);
    EXPECT_EQ(computer.messages()[1].steps[0].summary, "checking git");
    EXPECT_EQ(computer.messages()[1].steps[0].detail, "git status");
    EXPECT_TRUE(computer.sessionStarted());
    EXPECT_EQ(computer.sessionID(), QUuid::fromString(u"5E551011-AAAA-4000-8000-000000000001"));
    EXPECT_EQ(computer.provider(), "codex");
    EXPECT_TRUE(AgentChat::chat(AgentChat::Context::manager()).messages().empty()) << "an entry without sessionStarted";
    EXPECT_EQ(AgentChat::chat(AgentChat::Context::pane(AppSection::work())).provider(), "claude")
        << "an entry without provider";
    EXPECT_EQ(AgentChat::chat(AgentChat::Context::pane(AppSection::work())).messages().size(), 0u) << "said twice";
    // Any change sets off a write of the whole file. It is needed here to show that the unreadable
    // parts are carried over into the new file and not lost.
    AgentChatArchive::put("work", {});
    // An idle timer means the write is done, so the file can be read back.
    ASSERT_TRUE(waitUntil([] { return !AgentChatArchive::saveTimer().isActive(); }));
    const Json saved = Json::parse(readFile(AgentChatArchive::path()).toStdString());
    EXPECT_EQ(saved["manager"], Json::parse(R"({"messages": []})"));
    // The skipped message stood second in the file and is now last: unreadable messages are put
    // back unchanged, after the readable ones.
    EXPECT_EQ(saved["computer"]["messages"].back(),
              Json::parse(R"({"id": "x", "role": "x", "text": "skipped", "steps": [], "date": 2})"));
}

// What a project's session archive and trajectory leave out: the engine
// conversations of the saved chats, read from the file as after a restart,
// whichever chat was opened since.
TEST_F(AgentChatModel, TheSavedChatsEngineConversationsAreKnownWithoutOpeningThem)
{
    // The first session id is in upper case here and expected in lower case below, so ids are
    // normalised on reading. The manager entry names no session and adds nothing to the set.
    writeFile(AgentChatArchive::path(), R"({
        "app:0D1C2B3A-0000-4000-8000-00000000000A": {"messages": [], "sessionStarted": true,
            "sessionID": "E1FEE3F3-0A4B-4C1D-9E2F-3A4B5C6D7E8F"},
        "browser": {"messages": [], "sessionStarted": true, "sessionID": "5E551011-AAAA-4000-8000-000000000001"},
        "manager": {"messages": []}
    })");
    EXPECT_EQ(AgentChatArchive::engineSessionIDs(),
              (QSet<QString> {"e1fee3f3-0a4b-4c1d-9e2f-3a4b5c6d7e8f", "5e551011-aaaa-4000-8000-000000000001"}));
    HarnessSession::conversations(QUuid()); // the conversation registry, made on first use, tells the archives
    EXPECT_EQ(SessionArchive::conversations().keptElsewhere(), AgentChatArchive::engineSessionIDs());
}

TEST_F(AgentChatModel, AFileThatDoesNotDecodeIsSetAsideAndNeverOverwritten)
{
    // A lone brace is JSON cut short, so the file as a whole fails to parse, unlike the single bad
    // entries of the test above.
    writeFile(AgentChatArchive::path(), "{");
    // Opening a chat is what reads the file, so the unreadable one has been moved aside by the
    // time the folder is listed.
    AgentChat& chat = AgentChat::chat(AgentChat::Context::computer());
    // The name ends in a part that varies, hence the pattern; exactly one match shows the file was
    // set aside once.
    const QStringList aside = QDir(QFileInfo(AgentChatArchive::path()).path())
                                  .entryList({QStringLiteral("agent-chats.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    // Said once, in the first chat that opens.
    ASSERT_EQ(chat.messages().size(), 1u);
    EXPECT_EQ(chat.messages()[0].role, AgentMessage::Role::error);
    EXPECT_EQ(chat.messages()[0].text,
              "The panel chats could not be read, so every panel chat started empty. They were kept as "
                  + QFileInfo(AgentChatArchive::path()).path() + "/" + aside[0] + ".");
    // Taking the notice also clears it. The chat above has already taken it, so no later chat
    // repeats it.
    EXPECT_TRUE(AgentChatArchive::takeUnreadable().isEmpty());
    EngineAvailability::install(panelChatEngines({}));
    // This change makes the archive write a new file at the usual path, the moment at which the
    // old content could be lost.
    chat.ask(QStringLiteral("hello"));
    EXPECT_TRUE(savedFile().contains("computer"));
    QFile kept(QFileInfo(AgentChatArchive::path()).path() + QLatin1Char('/') + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy set aside still holds its original bytes after the new save.
    EXPECT_EQ(kept.readAll(), "{");
}
