// A design's chat sessions on this machine: the index in its "sessions"
// folder, what opening makes of a missing or broken one, and new, shown,
// renamed and deleted sessions.
#include "tests/app/Harness/HarnessFixture.h"

#include "app/Harness/Workspaces/DesignAgentSessions.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The design folder and its files outlive a set, so a test can close one set, change what lies
// under sessions and open a second over the same folder to see what it makes of that.
class DesignAgentSessionsTest : public HarnessFixture {
protected:
    QString root() const { return dir.path() + "/design"; }
    void SetUp() override
    {
        HarnessFixture::SetUp();
        // The design folder is there before a test starts but its sessions folder is not, so a
        // first open() begins with no index and no state files.
        QDir().mkpath(root());
    }
    // The nullopt stands where a Work design's context would go, so these sets belong to no Work
    // project. A test that compares the index byte for byte has to pass a fixed clock.
    std::unique_ptr<DesignAgentSessions> open(const QString& at, DesignAgentSessions::Clock clock = {})
    {
        return std::make_unique<DesignAgentSessions>(at, true, QStringList {}, std::nullopt, std::move(clock));
    }
    // An index that cannot be opened reads as "(missing)", so a failed comparison shows that
    // rather than an empty array.
    QByteArray indexBytes() const
    {
        QFile file(root() + "/sessions/index.json");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    // Keeps the order of entries(), which tests rely on: a session just made is expected at the
    // front.
    static QList<QUuid> ids(const DesignAgentSessions& set)
    {
        QList<QUuid> out;
        for (const DesignAgentSessions::Entry& entry : set.entries())
            out << entry.id;
        return out;
    }
    // A row is what stops a session from being blank. newSession() hands a blank current back
    // instead of making another, so tests call this before they want a second one. Ids start again
    // at r0 on each call.
    static void putRows(HarnessSession& session, int count)
    {
        for (int i = 0; i < count; ++i)
            session.appendItem(HarnessItem(QString("r%1").arg(i), HarnessItem::Kind::assistant, "row"));
    }
};

// The 250 milliseconds are there to be dropped: the index holds whole seconds, so this moment is
// written as 2025-03-04T10:00:00Z.
const QDateTime fixedNow = QDateTime(QDate(2025, 3, 4), QTime(10, 0, 0, 250), Qt::UTC);

} // namespace

TEST_F(DesignAgentSessionsTest, AFolderWithoutSessionsOpensOneAndWritesTheIndex)
{
    auto set = open(root(), [] { return fixedNow; });
    ASSERT_NE(set->current(), nullptr);
    ASSERT_EQ(set->entries().size(), 1u);
    const DesignAgentSessions::Entry& entry = set->entries().front();
    EXPECT_EQ(entry.id, set->current()->id);
    EXPECT_FALSE(set->current()->isHiddenBrowserSession);
    EXPECT_TRUE(QFileInfo::exists(root() + "/sessions/" + uuidText(entry.id) + ".json"));
    // Compared byte for byte, which fixes the order of the keys, the lack of spaces and the UTC
    // time in whole seconds. The title is taken from the entry, so its wording is not pinned here.
    EXPECT_EQ(indexBytes(), QByteArray(R"({"current":")") + uuidText(entry.id).toUtf8() + R"(","sessions":[{"id":")"
                                + uuidText(entry.id).toUtf8() + R"(","provider":"claude","title":")"
                                + entry.title.toUtf8() + R"(","updated":"2025-03-04T10:00:00Z"}]})");

    // A design folder that does not exist still gets a session, in memory alone: opening must not
    // create the folder.
    const QString missing = dir.path() + "/no-such-design";
    auto inMemory = open(missing);
    EXPECT_EQ(inMemory->entries().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(DesignAgentSessionsTest, ASessionsFolderLinkedOutOfTheDesignIsNeitherWrittenNorEmptied)
{
    QTemporaryDir outside;
    // Named like a state file, a UUID and ".json", so code that followed the link would have
    // reason to take it for a session of this design.
    const QString kept = outside.path() + "/" + uuidText(QUuid::createUuid()) + ".json";
    QFile victim(kept);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("outside");
    victim.close();
    ASSERT_TRUE(QFile::link(outside.path(), root() + "/sessions"));
    {
        // The inner scope destroys the set before the outside folder is listed, so anything
        // written on the way out would show as well.
        auto set = open(root(), [] { return fixedNow; });
        ASSERT_NE(set->current(), nullptr);
        putRows(*set->current(), 1);
        // The row above makes newSession() produce a real second session, so both saving and
        // deleting are tried through the link.
        set->remove(set->newSession().id);
    }
    // Hidden entries are listed too, so a temporary file left behind would also break the match
    // with the one expected name.
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList {QFileInfo(kept).fileName()});
}

TEST_F(DesignAgentSessionsTest, AFIFOOrALinkInPlaceOfTheIndexIsLeftUnwaitedAndNothingIsSavedToIt)
{
    QTemporaryDir outside;
    const QString index = root() + "/sessions/index.json";
    // Each case puts something other than a plain file at the index path. The last field is the
    // reason as the notice words it.
    const struct {
        const char* what;
        std::function<void()> make;
        QString why;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(index).constData(), 0600), 0); },
         "it is not a regular file"},
        {"a link out of the design",
         [&] {
             QFile victim(outside.path() + "/index.json");
             ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
             // The target is a readable, empty index, so a refusal can come only from the link and
             // not from what lies behind it.
             victim.write(R"({"sessions": []})");
             victim.close();
             ASSERT_TRUE(QFile::link(victim.fileName(), index));
         },
         "it is a link, which is not followed inside a project"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty sessions folder: mkfifo() and link() both fail when the
        // name is already taken.
        QDir(root()).removeRecursively();
        QDir().mkpath(root() + "/sessions");
        c.make();
        struct stat before {};
        // lstat() describes the link itself where stat() would follow it. The inode is compared
        // afterwards, because a save that writes a new file and renames it over the index would
        // leave the name but change the inode.
        ASSERT_EQ(::lstat(QFile::encodeName(index).constData(), &before), 0);
        // A plain blocking open of a FIFO for reading waits until a writer comes, so a set that
        // simply read the path would hang the test here.
        auto set = open(root());
        ASSERT_NE(set->current(), nullptr);
        putRows(*set->current(), 1);
        set->newSession();
        EXPECT_EQ(set->entries().size(), 2u) << "the list is kept in memory";
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(index).constData(), &after), 0) << "moved";
        EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
        // QDir lists a FIFO only when System is asked for. Unlike a malformed index, one that
        // could not be opened is not set aside.
        EXPECT_TRUE(QDir(root() + "/sessions").entryList({"index.json.unreadable-*"}, QDir::AllEntries | QDir::System).isEmpty());
        EXPECT_EQ(set->takeNotice(), "index.json could not be opened (" + c.why
                                         + "), so it is left as it is and nothing is saved to it until the next start.");
        EXPECT_EQ(set->takeNotice(), QString()) << "said twice";
        set->shutdown();
    }
}

// A listed session that does not decode stays in the index as it was, beside
// the others in use, and the list says so once.
TEST_F(DesignAgentSessionsTest, ASessionEntryThatDoesNotDecodeIsKeptAsItWas)
{
    QUuid kept;
    {
        auto set = open(root());
        kept = set->current()->id;
        set->shutdown();
    }
    // The id is not a UUID, but the rest is well formed, so the notice can still call the entry by
    // its title.
    const QByteArray damaged = R"({"id":"poster","provider":"claude","title":"Poster","updated":"2025-03-04T10:00:00Z"})";
    const QByteArray good = R"({"id":")" + uuidText(kept).toUtf8() + R"(","provider":"claude","title":"New session","updated":"2025-03-04T10:00:00Z"})";
    {
        QFile file(root() + "/sessions/index.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"sessions":[)" + good + "," + damaged + "]}");
    }
    auto set = open(root());
    EXPECT_EQ(ids(*set), QList<QUuid> {kept});
    // Making a second session rewrites the index, and that is where an entry missing from
    // entries() could be lost. Its bytes have to come through unchanged.
    putRows(*set->current(), 1);
    set->newSession();
    EXPECT_EQ(set->entries().size(), 2u);
    EXPECT_TRUE(indexBytes().contains(damaged)) << indexBytes().toStdString();
    EXPECT_TRUE(QDir(root() + "/sessions").entryList({"index.json.unreadable-*"}).isEmpty());
    EXPECT_EQ(set->takeNotice(),
              "1 session in index.json could not be read and is kept as it is: Poster (damaged): id: invalid UUID.");
    EXPECT_EQ(set->takeNotice(), QString()) << "said twice";
}

TEST_F(DesignAgentSessionsTest, ACurrentWhoseStateFileIsGoneGivesWayToTheNewest)
{
    QUuid older, newer;
    {
        auto set = open(root());
        older = set->current()->id;
        putRows(*set->current(), 1);
        // Both sessions are saved by hand so that each has a state file; the newer one's file is
        // what the second open falls back on.
        set->current()->persistSession();
        newer = set->newSession().id;
        putRows(*set->current(), 1);
        set->current()->persistSession();
        // Points the index's current at the older session, whose file is then removed, so opening
        // cannot just follow it.
        set->select(older);
        set->shutdown();
    }
    // The current session's state file went away.
    QFile::remove(root() + "/sessions/" + uuidText(older) + ".json");
    auto set = open(root());
    EXPECT_EQ(set->current()->id, newer);
    EXPECT_EQ(ids(*set), QList<QUuid> {newer});
    EXPECT_FALSE(indexBytes().contains(uuidText(older).toUtf8()));
}

TEST_F(DesignAgentSessionsTest, AMalformedIndexIsSetAsideAndRebuiltFromTheStateFiles)
{
    QUuid kept;
    {
        auto set = open(root());
        kept = set->current()->id;
        set->shutdown();
    }
    // This parses as JSON, but "sessions" is a string and not a list, so the whole index is
    // unusable. A single bad entry in a good list is kept in place instead.
    const QByteArray broken = R"({"current":")" + uuidText(kept).toUtf8() + R"(","sessions":"all of them"})";
    {
        QFile file(root() + "/sessions/index.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(broken);
    }
    // Neither the index nor a file of another kind is a session.
    QFile other(root() + "/sessions/notes.txt");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    auto set = open(root());
    EXPECT_EQ(ids(*set), QList<QUuid> {kept});
    EXPECT_EQ(set->current()->id, kept);
    const QStringList aside = QDir(root() + "/sessions").entryList({"index.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile setAside(root() + "/sessions/" + aside.front());
    ASSERT_TRUE(setAside.open(QIODevice::ReadOnly));
    // The set-aside copy holds the broken bytes untouched, while a fresh index takes the old name
    // during the open.
    EXPECT_EQ(setAside.readAll(), broken);
    EXPECT_TRUE(indexBytes().contains(R"("current":")" + uuidText(kept).toUtf8()));
}

TEST_F(DesignAgentSessionsTest, NewSessionOnABlankCurrentGivesItBackFocused)
{
    auto set = open(root());
    HarnessSession* blank = set->current();
    // Focus is requested by raising a counter, so asking again for a session that is already shown
    // still registers as a change.
    const int focus = blank->focusTicket();
    EXPECT_EQ(&set->newSession(), blank);
    EXPECT_EQ(set->entries().size(), 1u);
    EXPECT_EQ(blank->focusTicket(), focus + 1);

    putRows(*blank, 1);
    // With a row in it the current is no longer blank, so this call makes a second session, lists
    // it first and saves it as the current.
    HarnessSession& made = set->newSession();
    EXPECT_NE(&made, blank);
    EXPECT_EQ(set->current(), &made);
    EXPECT_EQ(ids(*set).front(), made.id);
    EXPECT_TRUE(blank->isHiddenBrowserSession) << "the session left is hidden";
    EXPECT_TRUE(indexBytes().contains(R"("current":")" + uuidText(made.id).toUtf8()));
}

TEST_F(DesignAgentSessionsTest, DeletingTheCurrentShowsTheNewestOtherAndTheLastLeavesAFreshOne)
{
    auto set = open(root());
    const QUuid first = set->current()->id;
    putRows(*set->current(), 1);
    const QUuid second = set->newSession().id;
    set->remove(second);
    EXPECT_EQ(set->current()->id, first);
    EXPECT_EQ(ids(*set), QList<QUuid> {first});
    EXPECT_FALSE(QFileInfo::exists(root() + "/sessions/" + uuidText(second) + ".json"));

    // Removing the last session does not leave the set without a current: one with a new id takes
    // its place.
    set->remove(first);
    ASSERT_EQ(set->entries().size(), 1u);
    EXPECT_NE(set->current()->id, first);
    EXPECT_EQ(ids(*set), QList<QUuid> {set->current()->id});
}

TEST_F(DesignAgentSessionsTest, RenamingTrimsAndBlanksClearTheName)
{
    auto set = open(root());
    const QUuid id = set->current()->id;
    set->rename(id, "  \n Poster ideas \n");
    EXPECT_EQ(set->current()->name(), "Poster ideas");
    // A name of nothing but white space is stored as no name at all, not as an empty one.
    set->rename(id, "  \n");
    EXPECT_EQ(set->current()->name(), std::nullopt);
}

TEST_F(DesignAgentSessionsTest, TheSignatureFollowsRowsAndEngineSessions)
{
    auto set = open(root());
    HarnessSession& session = *set->current();
    session.appendItem(HarnessItem("r5", HarnessItem::Kind::user, "a"));
    session.appendItem(HarnessItem("r6", HarnessItem::Kind::assistant, "b"));
    session.appendItem(HarnessItem("r7", HarnessItem::Kind::assistant, "twelve chars"));
    session.setClaudeSessionID("S");
    // Three rows, the last one's id, the 12 characters of its text and the Claude session id, then
    // two empty fields. The length lets a last row that grows in place change the signature
    // although count and id stay the same.
    EXPECT_EQ(AgentSessionIndex::signature(session), "3|r7|12|S||");
}

TEST_F(DesignAgentSessionsTest, GoingOffScreenHidesTheCurrentConversation)
{
    auto set = open(root());
    set->setOnScreen(false);
    EXPECT_TRUE(set->current()->isHiddenBrowserSession);
    set->setOnScreen(true);
    EXPECT_FALSE(set->current()->isHiddenBrowserSession);
}

TEST_F(DesignAgentSessionsTest, RebuiltEntriesAreDatedByTheirStateFiles)
{
    QUuid kept;
    {
        auto set = open(root());
        kept = set->current()->id;
        set->shutdown();
    }
    QFile::remove(root() + "/sessions/index.json");
    const QDateTime written(QDate(2024, 6, 1), QTime(8, 30, 15, 700), Qt::UTC);
    QFile state(root() + "/sessions/" + uuidText(kept) + ".json");
    ASSERT_TRUE(state.open(QIODevice::ReadWrite));
    // setFileTime() works on an open file, and ReadWrite opens it without truncating, so the
    // session's content survives the change of date.
    ASSERT_TRUE(state.setFileTime(written, QFileDevice::FileModificationTime));
    state.close();

    auto set = open(root());
    ASSERT_EQ(ids(*set), QList<QUuid> {kept});
    // The 700 milliseconds are cut off, not rounded up: 08:30:15.700 becomes 08:30:15.
    EXPECT_EQ(set->entries().front().updated, QDateTime(QDate(2024, 6, 1), QTime(8, 30, 15), Qt::UTC));
    EXPECT_TRUE(indexBytes().contains(R"("updated":"2024-06-01T08:30:15Z")"));
}

TEST_F(DesignAgentSessionsTest, LinkedFoldersReachLoadedAndLaterConversations)
{
    auto set = open(root());
    HarnessSession& first = *set->current();
    const QStringList folders {"/code/site", "/code/docs"};
    set->setLinkedFolders(folders);
    EXPECT_EQ(first.designLinkedFolders, folders);
    putRows(first, 1);
    EXPECT_EQ(set->newSession().designLinkedFolders, folders);
    EXPECT_EQ(set->linkedFolders(), folders);

    // A Work design's conversations read their Work folder, never the linked ones.
    const QString work = dir.path() + "/work";
    QDir().mkpath(work + "/.mirovanti/design/shop");
    // The Work context makes the difference here: with it, setLinkedFolders() leaves the
    // conversation's folders as they were.
    DesignAgentSessions catalog(work + "/.mirovanti/design/shop", true, {}, WorkDesignContext(QUuid::createUuid(), "local", work, QUuid::createUuid(), work + "/.mirovanti/design/shop"));
    const QStringList before = catalog.current()->designLinkedFolders;
    catalog.setLinkedFolders(folders);
    EXPECT_EQ(catalog.current()->designLinkedFolders, before);
}

TEST_F(DesignAgentSessionsTest, ShutdownStopsTheConversationsAndLeavesTheIndexAlone)
{
    auto set = open(root());
    HarnessSession& current = *set->current();
    current.setBusy(true);
    // Taken while the turn is still busy, so both the shutdown and the later rename are measured
    // against the same bytes.
    const QByteArray before = indexBytes();
    set->shutdown();
    EXPECT_FALSE(current.isBusy());
    // No longer listed by this set: a rename persists without touching the index.
    current.setName(QStringLiteral("After shutdown"));
    current.persistSession();
    EXPECT_EQ(indexBytes(), before);
}
