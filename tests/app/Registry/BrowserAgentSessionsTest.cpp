// The browser agent's sessions on disk: the index and its rebuilding from the
// session files, a blank session reused, switching, renaming and deleting,
// and each conversation's journal turns and approvals.

#include "tests/app/Registry/RegistryFixture.h"

#include "app/Harness/Workspaces/BrowserAgentSessions.h"
#include "app/Web/BrowserAgentActivity.h"

#include <QCoreApplication>
#include <QPointer>
#include <QFileDevice>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Sessions = BrowserAgentSessions;

// Checks the browser agent's session store from two sides, the entries and sessions it holds in
// memory and the index and session files it keeps on disk. A test usually lays files down, opens a
// store whose clock it controls, changes sessions through that store, and then reads the files
// back or opens a second store over the same folder. Files have to be in place before the store
// opens, because opening is what reads, moves and rebuilds them. The last tests drive a session's
// journal, where a busy period becomes a turn and stopping answers a waiting approval.
int modeOf(const QString& path)
{
    // The struct keyword is needed because the function stat hides the type of the same name.
    struct stat info {};
    // The mask drops the file type and keeps the permission bits, so a private file compares equal
    // to 0600. A failed stat gives -1, which no mode equals.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Nothing in this class creates the folder by itself. It appears when a test writes a file or
// opens a store, so each test decides whether the store meets an empty place or a prepared one.
class BrowserSessionStore : public RegistryFixture {
protected:
    QString folder() const { return dir.path() + "/browser-agent"; }
    // The file name is the id in the same text form as in the index and in the file's own id
    // field, so the three can be compared as strings.
    QString sessionPath(const QUuid& id) const { return folder() + "/sessions/" + uuidText(id) + ".json"; }

    // A store whose clock the test moves.
    std::unique_ptr<Sessions> open()
    {
        // The store calls the lambda when it needs the time, so assigning clock between two steps
        // dates the later one. The lambda holds the fixture's pointer, so a store must not outlive
        // its test.
        return std::make_unique<Sessions>(folder(), [this] { return clock; });
    }

    // A missing index and an empty one both give empty bytes, so the failure shows in the caller's
    // own expectation.
    QByteArray indexText() const
    {
        QFile file(folder() + "/sessions.json");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with the
    // file missing or incomplete.
    static void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified = {})
    {
        // Makes the missing parents too, so session files can be written before a store has
        // created its folders.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // The time is set on a second handle after the bytes are closed, because a later write or
        // flush would move it again. ReadWrite keeps the content, where WriteOnly alone would
        // empty the file.
        if (modified.isValid()) {
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
    }

    // A session file of a conversation named `name`, last changed at `modified`.
    void writeSession(const QUuid& id, const QString& name, const QDateTime& modified, const QString& fileName = {})
    {
        // An explicit fileName lets the name and the id inside disagree. The conversation's name
        // goes into the JSON unescaped, so it must hold no quote or backslash.
        writeFile(fileName.isEmpty() ? sessionPath(id) : folder() + "/sessions/" + fileName,
                  R"({"id": ")" + uuidText(id).toUtf8() + R"(", "model": "opus", "permission": "plan", "name": ")"
                      + name.toUtf8() + "\"}",
                  modified);
    }

    // Keeps the store's order, so comparing with a list checks the sorting as well as the titles.
    static QStringList titlesOf(const Sessions& store)
    {
        QStringList out;
        for (const Sessions::Entry& entry : store.entries())
            out << entry.title;
        return out;
    }

    static QString when(const QDateTime& date) { return date.toUTC().toString(Qt::ISODate); }

    // The record comes in by value, so the caller's object stays unchanged and can serve for
    // another case.
    static Json with(Json record, const char* key, Json value)
    {
        record[key] = std::move(value);
        return record;
    }

    // The 700 ms show that times are cut to whole seconds: 09:15:00.700 has to be written as
    // 09:15:00Z.
    QDateTime clock = QDateTime(QDate(2025, 1, 31), QTime(9, 15, 0, 700), Qt::UTC);
};

} // namespace

// Opening alone must create the folders, one session file and the index, since the test changes
// and saves nothing itself.
TEST_F(BrowserSessionStore, AnEmptyFolderGetsOnePrivateSessionAndAnIndexListingIt)
{
    const auto store = open();
    const QUuid id = store->current()->id;
    const QStringList files = QDir(folder() + "/sessions").entryList(QDir::Files);
    EXPECT_EQ(files, QStringList {uuidText(id) + ".json"});
    // Compared byte for byte: the keys are sorted, there are no spaces, and no defaults key
    // appears while none have been set.
    EXPECT_EQ(indexText(), R"({"current":")" + uuidText(id).toUtf8() + R"(","sessions":[{"id":")"
                               + uuidText(id).toUtf8()
                               + R"(","provider":"claude","title":"New session","updated":"2025-01-31T09:15:00Z"}]})");
    // The modes are octal. Under a common umask such as 022 a plain creation would give 0755 for
    // folders and 0644 for files, so these values show that the store narrows them itself.
    EXPECT_EQ(modeOf(folder()), 0700);
    EXPECT_EQ(modeOf(folder() + "/sessions"), 0700);
    EXPECT_EQ(modeOf(folder() + "/sessions.json"), 0600);
    EXPECT_EQ(modeOf(sessionPath(id)), 0600) << "the state file holds the whole transcript";
    // The lookup by id reaches the store from BrowserAgentSessions::shared(), as the idle release
    // test shows, and this one is a separate object.
    EXPECT_EQ(HarnessSession::thread(id), nullptr) << "a store that is not the shared one is not searched";
    EXPECT_FALSE(store->current()->isHiddenBrowserSession);
}

// Four index texts fail in different ways and must end alike: the bad bytes are kept beside, the
// list is made from the session files, and a fresh index is written. Three of them are valid JSON
// of the wrong shape, so getting past the parser is not enough.
TEST_F(BrowserSessionStore, AnIndexThatCannotBeDecodedIsSetAsideAndRebuiltFromTheFiles)
{
    const QDateTime older = QDateTime(QDate(2025, 3, 1), QTime(8, 0, 0), Qt::UTC);
    const QDateTime newer = older.addSecs(3600);
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid stray = QUuid::createUuid();
    // The closing brace is left off so that the third case can append a title and a provider
    // before it closes the object.
    const std::string listed = R"({"id":")" + uuidText(a).toStdString() + R"(","updated":"2025-03-01T08:00:00Z")";
    const struct {
        const char* why;
        std::string index;
    } cases[] = {
        {"not JSON", "x"},
        {"no sessions", R"({"current":")" + uuidText(a).toStdString() + "\"}"},
        {"sessions of another shape", R"({"sessions":{"A":)" + listed + R"(,"title":"A","provider":"claude"}}})"},
        {"a current that is no id", R"({"current":"alpha","sessions":[]})"},
    };
    for (const auto& c : cases) {
        // The previous round left a rebuilt index and a file set aside, which would spoil the
        // count of one below. Its store is already gone, being local to the loop body.
        QDir(folder()).removeRecursively();
        // Alpha is dated 08:00, Beta 09:00 and the stray 09:01, so the stray would head the list
        // and become current if it were accepted.
        writeSession(a, "Alpha", older);
        writeSession(b, "Beta", newer);
        // A file under another name than the id inside it is no session file.
        writeSession(stray, "Stray", newer.addSecs(60), uuidText(QUuid::createUuid()) + ".json");
        writeFile(folder() + "/sessions/notes.txt", "not a session");
        writeFile(folder() + "/sessions.json", QByteArray::fromStdString(c.index));

        const auto store = open();
        EXPECT_EQ(titlesOf(*store), (QStringList {"Beta", "Alpha"})) << c.why;
        ASSERT_EQ(store->entries().size(), 2u) << c.why;
        // These session files hold no date of their own, so the modification time is what the
        // rebuilt entry can be dated by.
        EXPECT_EQ(store->entries()[0].updated, newer) << c.why << ": the file's time";
        EXPECT_EQ(store->entries()[1].updated, older) << c.why;
        EXPECT_EQ(store->current()->id, b) << c.why << ": the newest is current";
        // Defaults are stored in the index, not in the session files, so a rebuild has none to
        // offer.
        EXPECT_FALSE(store->defaults()) << c.why;
        // The end of the name is left open, so the name found here is also the one the notice has
        // to mention.
        const QStringList aside = QDir(folder()).entryList({"sessions.json.unreadable-*"});
        ASSERT_EQ(aside.size(), 1) << c.why;
        QFile kept(folder() + "/" + aside[0]);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll().toStdString(), c.index) << c.why;
        EXPECT_EQ(store->takeNotice(), "The session list could not be read and was rebuilt; the old file was kept as "
                                           + folder() + "/" + aside[0] + ".")
            << c.why;
        // The three are Alpha, Beta and the stray: a file that is not listed is still not deleted.
        EXPECT_EQ(QDir(folder() + "/sessions").entryList({"*.json"}).size(), 3) << c.why << ": nothing removed";
        EXPECT_TRUE(parseJson(indexText()).contains("sessions")) << c.why << ": a good index written";
    }
}

// An entry the index holds that does not decode stays in it as it was
// through the saves, its session is listed from its file, and the list
// says once which entry it keeps and why.
TEST_F(BrowserSessionStore, AnEntryThatCannotBeDecodedIsKeptAndItsSessionListedFromItsFile)
{
    const QDateTime older = QDateTime(QDate(2025, 3, 1), QTime(8, 0, 0), Qt::UTC);
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    // Both files are dated 08:00 while this entry says 09:00, so the entry's own time puts Beta
    // ahead of Alpha; the file times alone would tie.
    const Json good = {{"id", uuidText(b).toStdString()}, {"title", "Beta"}, {"updated", "2025-03-01T09:00:00Z"},
                       {"provider", "claude"}};
    // Has no provider, so it serves as it is for the second case and gets an unknown one for the
    // first.
    const Json listed = {{"id", uuidText(a).toStdString()}, {"title", "Alpha"}, {"updated", "2025-03-01T08:00:00Z"}};
    const struct {
        const char* why;
        Json damaged;
        const char* cause;
    } cases[] = {
        {"an unknown engine", with(listed, "provider", "grok"), "Alpha (damaged): provider: "},
        {"no engine", listed, "Alpha (damaged): provider is missing"},
    };
    for (const auto& c : cases) {
        QDir(folder()).removeRecursively();
        writeSession(a, "Alpha", older);
        writeSession(b, "Beta", older);
        // The inner braces become a JSON array, because the library makes an object only when
        // every element is a pair that starts with a string.
        writeFile(folder() + "/sessions.json", QByteArray::fromStdString(Json {{"sessions", {good, c.damaged}}}.dump()));

        const auto store = open();
        EXPECT_EQ(titlesOf(*store), (QStringList {"Beta", "Alpha"})) << c.why;
        EXPECT_EQ(store->entries()[1].updated, older) << c.why << ": the file's time";
        // The current session came from a file without a transcript, so it is blank and is handed
        // back. Once it has a row, the next call adds a third session and saves the index, which
        // the damaged entry has to survive.
        store->newSession();
        ASSERT_EQ(store->entries().size(), 2u) << c.why << ": a blank current is reused";
        store->current()->setItems({HarnessItem("u1", HarnessItem::Kind::user, "one")});
        store->newSession();
        EXPECT_EQ(store->entries().size(), 3u) << c.why;

        const Json stored = parseJson(indexText())["sessions"];
        // Whole values are compared, so 0 would mean the entry was dropped or rewritten, and 2
        // that a save had doubled it.
        EXPECT_EQ(std::count(stored.begin(), stored.end(), c.damaged), 1) << c.why << ": " << stored.dump();
        // One bad entry does not make the whole index unreadable, so nothing is set aside here.
        EXPECT_TRUE(QDir(folder()).entryList({"sessions.json.unreadable-*"}).isEmpty()) << c.why;
        const QString told = store->takeNotice();
        EXPECT_TRUE(told.startsWith("1 session in sessions.json could not be read and is kept as it is: ")) << told.toStdString();
        EXPECT_TRUE(told.contains(c.cause)) << told.toStdString();
        // Taking the notice clears it, so the second call has nothing to give.
        EXPECT_EQ(store->takeNotice(), QString()) << c.why << ": said twice";
    }
}

// A readable index decides what is listed. The files can only take entries away from it, unlike in
// the rebuild, where they make the list.
TEST_F(BrowserSessionStore, AReadableIndexDropsEntriesWithoutAFileAndIgnoresUnlistedFiles)
{
    const QDateTime at = QDateTime(QDate(2025, 3, 1), QTime(8, 0, 0), Qt::UTC);
    const QUuid gone = QUuid::createUuid();
    const QUuid kept = QUuid::createUuid();
    const QUuid unlisted = QUuid::createUuid();
    writeSession(kept, "Kept", at);
    // Dated ten seconds after Kept, so it would come first if the folder were scanned.
    writeSession(unlisted, "Unlisted", at.addSecs(10));
    // The first id fills both the current field and the Gone entry, so the index points at a
    // session whose file was never written.
    writeFile(folder() + "/sessions.json",
              QString(R"({"current":"%1","sessions":[
                  {"id":"%1","title":"Gone","provider":"codex","updated":"2025-03-02T08:00:00Z"},
                  {"id":"%2","title":"Kept","provider":"claude","updated":"2025-03-01T08:00:00Z"}],
                  "defaults":{"role":"claude/sonnet","profiles":{},"model":"sonnet","permission":"plan"}})")
                  .arg(uuidText(gone), uuidText(kept))
                  .toUtf8());
    const auto store = open();
    EXPECT_EQ(titlesOf(*store), QStringList {"Kept"});
    EXPECT_EQ(store->current()->id, kept) << "the current one's file is gone: the newest remaining";
    ASSERT_TRUE(store->defaults());
    EXPECT_EQ(store->defaults()->model, "sonnet");
    EXPECT_TRUE(QFileInfo::exists(sessionPath(unlisted)));
    // The file is there, as the line above shows, so only the missing entry can explain the empty
    // answer.
    EXPECT_FALSE(store->session(unlisted)) << "an id that is not listed";
    EXPECT_TRUE(QDir(folder()).entryList({"*.unreadable-*"}).isEmpty());
}

// Opening a store moves conversation.json among the session files under the id it holds, then
// lists it and makes it current.
TEST_F(BrowserSessionStore, TheFormerSingleConversationIsListedAndCurrentOnceMoved)
{
    const QUuid id = QUuid::createUuid();
    writeFile(folder() + "/conversation.json",
              R"({"id": ")" + uuidText(id).toUtf8() + R"(", "model": "sonnet", "permission": "plan", "name": "Trips"})");
    const auto store = open();
    EXPECT_FALSE(QFileInfo::exists(folder() + "/conversation.json"));
    EXPECT_EQ(store->current()->id, id);
    EXPECT_EQ(store->current()->name(), "Trips");
    EXPECT_EQ(titlesOf(*store), QStringList {"Trips"});
    // No index existed before, so this shows that the move was also written down and not just held
    // in memory.
    EXPECT_EQ(parseJson(indexText())["current"], uuidText(id).toStdString());

    // With its target already there it stays where it is and adds nothing.
    writeFile(folder() + "/conversation.json",
              R"({"id": ")" + uuidText(id).toUtf8() + R"(", "model": "sonnet", "permission": "plan", "name": "Old"})");
    // The file carries the same id again, and its target exists since the first move. Moving it
    // would replace the saved conversation, and the title would turn from Trips to Old.
    const auto again = open();
    EXPECT_TRUE(QFileInfo::exists(folder() + "/conversation.json"));
    EXPECT_EQ(titlesOf(*again), QStringList {"Trips"});
}

// Whether the current session is blank decides what newSession does: hand it back with its focus
// ticket raised, or put a new session on top and hide the one left.
TEST_F(BrowserSessionStore, ANewSessionReusesABlankCurrentOneAndOtherwiseTakesTheTop)
{
    const auto store = open();
    HarnessSession& first = *store->current();
    // A model chosen in the current session becomes the default for later ones and reaches the
    // index at once. It does not stop the session from being blank.
    first.setModel(HarnessModel::sonnet);
    ASSERT_TRUE(store->defaults());
    EXPECT_EQ(store->defaults()->model, "sonnet");
    EXPECT_EQ(parseJson(indexText())["defaults"]["model"], "sonnet");
    // When the same session is handed back, the list and the current session stay as they were, so
    // the ticket's rise by one is the sign that something was asked for.
    int focus = first.focusTicket();
    EXPECT_EQ(&store->newSession(), &first) << "a blank session is reused";
    EXPECT_EQ(first.focusTicket(), focus + 1);
    EXPECT_EQ(store->entries().size(), 1u);
    EXPECT_EQ(first.model(), HarnessModel::sonnet);

    // A session that is only busy is not blank.
    first.setBusy(true);
    EXPECT_FALSE(AgentSessionIndex::isBlank(first));
    first.setBusy(false);

    clock = clock.addSecs(60);
    first.setItems({HarnessItem("u1", HarnessItem::Kind::user, "find flights to Lisbon")});
    first.persistSession();
    // The clock stands at 09:16:00.700 and the entry keeps whole seconds, hence 700 ms less.
    EXPECT_EQ(store->entries()[0].updated, clock.addMSecs(-700)) << "new content is newer";
    EXPECT_EQ(store->entries()[0].title, "find flights to Lisbon");
    // The reference to the first session stays valid after the switch, because the store keeps it
    // loaded and only marks it hidden.
    HarnessSession& second = store->newSession();
    EXPECT_NE(&second, &first);
    EXPECT_EQ(store->current(), &second);
    EXPECT_EQ(second.model(), HarnessModel::sonnet) << "it starts with the defaults";
    EXPECT_TRUE(first.isHiddenBrowserSession);
    EXPECT_FALSE(second.isHiddenBrowserSession);
    ASSERT_EQ(store->entries().size(), 2u);
    EXPECT_EQ(store->entries()[0].id, second.id);
    EXPECT_EQ(parseJson(indexText())["current"], uuidText(second.id).toStdString());
    focus = first.focusTicket();
    store->select(first.id);
    EXPECT_EQ(store->current(), &first);
    EXPECT_EQ(first.focusTicket(), focus + 1);
    EXPECT_TRUE(second.isHiddenBrowserSession);
}

// The session must have content before the switch, since a blank one would be reused and nothing
// would be left behind.
TEST_F(BrowserSessionStore, ASwitchReleasesTheIdleEngineProcessOfTheSessionLeft)
{
    const auto store = open();
    HarnessSession& first = *store->current();
    first.send("hello", false, false);
    // Idleness could also hold before the turn has begun. The process and the two rows show that
    // the turn ran and left its process waiting.
    ASSERT_TRUE(waitUntil([&] { return idle(first) && first.processID() && first.items().size() >= 2; }, turnGuard))
        << rows(first).join('\n').toStdString();
    store->newSession();
    EXPECT_TRUE(first.isHiddenBrowserSession);
    // Nothing waits between the switch and this check, so the release has to happen within
    // newSession.
    EXPECT_FALSE(first.processID()) << "its warm process was released at once";
}

// Uses the shared store because the app-wide lookup and release do not search one made by open().
TEST_F(BrowserSessionStore, TheAppWideIdleReleaseIncludesTheSharedStoresSessions)
{
    HarnessSession& session = *BrowserAgentSessions::shared().current();
    EXPECT_EQ(HarnessSession::thread(session.id), &session);
    session.send("hello", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.processID() && session.items().size() >= 2; },
                          turnGuard))
        << rows(session).join('\n').toStdString();
    // The time is an argument, so no real waiting is needed: a turn that has just ended keeps its
    // process now and loses it when asked 901 seconds later.
    HarnessSession::reclaimIdleProcesses(QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(session.processID()) << "not idle long enough";
    HarnessSession::reclaimIdleProcesses(QDateTime::currentDateTimeUtc().addSecs(901));
    EXPECT_FALSE(session.processID());
}

// Three things move separately: new content orders the entries, the current session sets the
// defaults, and selection decides which session is shown.
TEST_F(BrowserSessionStore, OnlyNewContentMovesAnEntryAndOnlyTheCurrentSessionSetsTheDefaults)
{
    const auto store = open();
    HarnessSession& hidden = *store->current();
    hidden.setItems({HarnessItem("u1", HarnessItem::Kind::user, "old errand")});
    hidden.persistSession();
    // The steps keep the times apart: the first entry is from 09:15, the second from 09:16, and
    // the clock then stands at 09:17, so a wrongly renewed entry would show.
    clock = clock.addSecs(60);
    HarnessSession& shown = store->newSession();
    clock = clock.addSecs(60);
    const QDateTime shownAt = store->entries()[0].updated;

    // A model change in the current session: defaults, no newer entry.
    shown.setModel(HarnessModel::haiku);
    EXPECT_EQ(store->defaults()->model, "haiku");
    EXPECT_EQ(store->entries()[0].updated, shownAt);
    // In a hidden one: nothing in the store.
    hidden.setModel(HarnessModel::sonnet);
    EXPECT_EQ(store->defaults()->model, "haiku");
    EXPECT_EQ(store->entries()[1].id, hidden.id);

    // A new row in the hidden session moves it to the top, not to the front of the window.
    hidden.setItems({HarnessItem("u1", HarnessItem::Kind::user, "old errand"),
                     HarnessItem("a1", HarnessItem::Kind::assistant, "done")});
    hidden.persistSession();
    EXPECT_EQ(store->entries()[0].id, hidden.id);
    EXPECT_EQ(store->current(), &shown);

    // Renaming: spaces clear the name; an unknown id does nothing.
    store->rename(hidden.id, "  Errands ");
    EXPECT_EQ(hidden.name(), "Errands");
    EXPECT_EQ(store->entries()[0].title, "Errands");
    // Blank after trimming, so the name is removed and the title falls back to the first user
    // message.
    store->rename(hidden.id, "   ");
    EXPECT_FALSE(hidden.name());
    EXPECT_EQ(store->entries()[0].title, "old errand");
    store->rename(QUuid::createUuid(), "x");

    // Opened again from disk, the order and the titles hold.
    const QStringList before = titlesOf(*store);
    const auto reopened = open();
    EXPECT_EQ(titlesOf(*reopened), before);
    // The hidden session heads the list, yet the shown one comes back as current: the index's
    // current field counts, not the order.
    EXPECT_EQ(reopened->current()->id, shown.id);
}

TEST_F(BrowserSessionStore, DeletingTheOnlySessionStopsItAndMakesANewOne)
{
    const auto store = open();
    // A QPointer turns null when its object is destroyed, so the test can see the deletion without
    // touching freed memory.
    QPointer<HarnessSession> only = store->current();
    only->setItems({HarnessItem("u1", HarnessItem::Kind::user, "one")});
    only->persistSession();
    // A turn runs, so the next one queues.
    only->setBusy(true);
    only->send("queued", false, false);
    ASSERT_FALSE(only->queuedTurns().empty());
    const QUuid id = only->id;
    store->remove(id);
    // The session object may still be used here, because remove leaves its destruction to the
    // event loop.
    EXPECT_TRUE(only->queuedTurns().empty()) << "its queued turns were cancelled";
    EXPECT_FALSE(QFileInfo::exists(sessionPath(id)));
    ASSERT_EQ(store->entries().size(), 1u);
    EXPECT_NE(store->current()->id, id);
    EXPECT_EQ(store->entries()[0].id, store->current()->id);
    EXPECT_FALSE(store->loaded().contains(id));
    EXPECT_FALSE(store->session(id));
    // Deferred deletions wait for an event loop, and none runs here, so this event type is
    // delivered by name. The null receiver stands for all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(only.isNull()) << "released once the event loop runs";

    // Deleting one that is not current leaves the current one.
    HarnessSession* current = store->current();
    // Without a row this session would be blank, and newSession would return it in place of a
    // second one.
    current->setItems({HarnessItem("u1", HarnessItem::Kind::user, "two")});
    current->persistSession();
    HarnessSession& other = store->newSession();
    store->select(current->id);
    store->remove(other.id);
    EXPECT_EQ(store->current(), current);
    EXPECT_EQ(store->entries().size(), 1u);
}

// The failed save must be logged without losing the new session or the switch to it. The first
// session gets a row so that newSession really adds one.
TEST_F(BrowserSessionStore, AFolderThatCannotBeWrittenKeepsTheListInMemory)
{
    const auto store = open();
    HarnessSession& first = *store->current();
    first.setItems({HarnessItem("u1", HarnessItem::Kind::user, "one")});
    first.persistSession();
    // A read-only folder; a folder in the index's place stops a user who writes there all the same.
    ASSERT_TRUE(QFile::remove(folder() + "/sessions.json"));
    ASSERT_TRUE(QDir().mkdir(folder() + "/sessions.json"));
    // Read and execute let the store enter the folder and read it, but no file can be created or
    // replaced directly in it.
    ASSERT_TRUE(QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QStringList logged;
    // A message handler is a plain function pointer, so its lambda can capture nothing and reaches
    // the list through a static pointer.
    static QStringList* sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        *sink << m;
    });
    HarnessSession& second = store->newSession();
    // Restored before any check, since the handler writes to a list that dies with this test.
    qInstallMessageHandler(previous);
    // Write permission comes back so that the folder's contents can be removed afterwards.
    QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const QString& m) {
        return m.startsWith("Mirovanti: cannot save browser sessions: ");
    })) << logged.join('\n').toStdString();
    EXPECT_EQ(store->entries().size(), 2u) << "the list is kept";
    EXPECT_EQ(store->current(), &second);
    EXPECT_TRUE(QFileInfo(folder() + "/sessions.json").isDir()) << "nothing replaced";
}

// ---- The conversation's journal ---------------------------------------------------------------

TEST_F(BrowserSessionStore, ABusyPeriodIsAJournalTurnSavedWithTheConversation)
{
    // setBusy drives the journal: true starts a turn, false ends it and saves the conversation, so
    // the test asks for no save itself.
    const auto store = open();
    HarnessSession& session = *store->current();
    BrowserAgentActivity& journal = *session.browserActivity;
    session.setBusy(true);
    EXPECT_EQ(journal.currentTurn(), 1);
    BrowserAgentActivity::Step step;
    step.turn = journal.currentTurn();
    step.verb = "Opened";
    step.host = "example.com";
    journal.record(step);
    session.setBusy(false);
    const auto stored = [&] {
        QFile file(sessionPath(session.id));
        return file.open(QIODevice::ReadOnly) ? parseJson(file.readAll()) : Json();
    };
    const Json saved = stored();
    ASSERT_EQ(saved["browserTurns"].size(), 1u);
    EXPECT_EQ(saved["browserTurns"][0]["index"], 1);
    EXPECT_TRUE(saved["browserTurns"][0].contains("ended")) << "turn 1 ended and saved";
    ASSERT_EQ(saved["browserSteps"].size(), 1u);
    EXPECT_EQ(saved["browserSteps"][0]["verb"], "Opened");
    // No mode was set, so this is the one a new journal starts with, and it is written out all the
    // same.
    EXPECT_EQ(saved["browserMode"], "askFirst");

    // After a restart the journal comes back, with no turn running.
    const QUuid id = session.id;
    // A second store over the same folder stands in for the restart.
    const auto reopened = open();
    ASSERT_EQ(reopened->current()->id, id);
    const BrowserAgentActivity& restored = *reopened->current()->browserActivity;
    EXPECT_EQ(restored.currentTurn(), 1);
    EXPECT_EQ(restored.steps().size(), 1u);
    // The number of the last turn is restored, but an ended turn has no start time to report as
    // running.
    EXPECT_FALSE(restored.currentTurnStarted());
}

TEST_F(BrowserSessionStore, StoppingDeclinesTheWaitingApprovalBeforeTheTurnEnds)
{
    const auto store = open();
    HarnessSession& session = *store->current();
    BrowserAgentActivity& journal = *session.browserActivity;
    session.setBusy(true);
    // Empty until an answer comes, so a request that was never answered is told apart from a
    // declined one.
    std::optional<bool> answer;
    bool turnRanAtAnswer = false;
    // The continuation runs as soon as the answer is given, inside stop, so it sees whether the
    // turn was still running at that moment.
    const QFuture<bool> waiting = journal.requestApproval(BrowserAgentActivity::Approval {}).then([&](bool approved) {
        answer = approved;
        turnRanAtAnswer = journal.currentTurnStarted().has_value();
        return approved;
    });
    session.stop(true);
    EXPECT_EQ(answer, false);
    EXPECT_TRUE(turnRanAtAnswer) << "the caller heard first";
    EXPECT_FALSE(journal.pending());

    // An interrupt declines too.
    const QFuture<bool> again = journal.requestApproval(BrowserAgentActivity::Approval {});
    session.interrupt();
    // Asserted first because result() blocks on an unfinished future, and a request left open
    // would hang the test.
    ASSERT_TRUE(again.isFinished());
    EXPECT_FALSE(again.result());
}

TEST_F(BrowserSessionStore, AnUnreadableRowOrStepIsLeftOutAndTheRestOpens)
{
    const QUuid id = QUuid::createUuid();
    // The kind is inserted as raw JSON: an object such as {"user":{}} decodes, while the bare
    // string "user" spoils its row.
    const QString row = R"({"id":"%1","kind":%2,"text":"%3","foldsBeforeTool":false,"attachments":[],"name":"",
                            "summary":"","status":{"ok":{}},"result":"","isError":false})";
    // Each list has one bad element, its second: a row with a bare kind, a step with an unknown
    // mode, and a turn without a start.
    const QString text = QString(R"({"id":"%1","model":"opus","permission":"plan","transcript":[%2,%3,%4],
        "browserSteps":[{"id":"%5","turn":1,"verb":"Opened","detail":"","host":"a.com","at":1,"ok":true},
                        {"id":"%5","turn":1,"verb":"Clicked","detail":"","host":"a.com","at":2,"ok":true,"mode":"x"}],
        "browserTurns":[{"index":1,"started":1,"ended":2},{"index":2}]})")
                             .arg(uuidText(id), row.arg("u1", R"({"user":{}})", "first"),
                                  row.arg("u2", R"("user")", "bad"), row.arg("a1", R"({"assistant":{}})", "reply"),
                                  uuidText(QUuid::createUuid()));
    writeFile(sessionPath(id), text.toUtf8());
    QStringList logged;
    static QStringList* sink = nullptr;
    sink = &logged;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        *sink << m;
    });
    const auto store = open();
    qInstallMessageHandler(previous);
    HarnessSession& session = *store->current();
    ASSERT_EQ(session.id, id);
    EXPECT_EQ(rows(session), (QStringList {"user:first", "assistant:reply"}));
    EXPECT_EQ(session.browserActivity->steps().size(), 1u);
    EXPECT_EQ(session.browserActivity->turns().size(), 1u);
    const QString log = logged.join('\n');
    // Positions count from zero, so 1 names the second row, step and turn. The row is also named
    // by its id.
    EXPECT_TRUE(log.contains(R"(row 1 (id "u2"))")) << log.toStdString();
    EXPECT_TRUE(log.contains("steps 1")) << log.toStdString();
    EXPECT_TRUE(log.contains("turns 1")) << log.toStdString();
    // The next save drops the bad elements, so the file as it was is kept beside.
    const QStringList aside = QDir(folder() + "/sessions").entryList({uuidText(id) + ".json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(folder() + "/sessions/" + aside[0]);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Byte for byte the file as it was written, bad elements included.
    EXPECT_EQ(kept.readAll(), text.toUtf8());
    EXPECT_EQ(titlesOf(*store), QStringList {"first"}) << "still listed, by its first message";
}
