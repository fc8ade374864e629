// A server design's chat sessions as one set: the list made from the
// mirrored conversations and the saved index, which conversations it saves,
// its labels, new, deleted, adopted and forgotten conversations, and where
// and how the index is written.
#include "app/Harness/Workspaces/DesignAgentSessions.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Host/RemoteDesignMirror.h"
#include "tests/app/Registry/HostBindingFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Sessions = std::vector<std::shared_ptr<HarnessSession>>;

// The clock that open() hands to the set. It lies after every date at() gives, so a conversation
// stamped with it sorts before those dated by at().
const QDateTime remoteSessionsNow(QDate(2026, 2, 1), QTime(12, 0, 0), Qt::UTC);

// A time on one fixed morning: at(20) is 09:20:00 UTC on 10 January 2026. The minute has to stay
// within 0 to 59, as QTime is invalid beyond that.
QDateTime at(int minute)
{
    return QDateTime(QDate(2026, 1, 10), QTime(9, minute, 0), Qt::UTC);
}

// Builds mirrored conversations by hand, opens a DesignAgentSessions set over them and compares
// what the set lists with what it wrote to its index. mirror() makes the conversations, write()
// can plant an index beforehand, and open() creates the set, which saves its index as it opens.
// Tests can therefore read savedIndex() or savedIDs() right after open(). Index and mirror folder
// lie in the fixture's temporary directory.
class RemoteDesignAgentSessions : public HostBindingFixture {
protected:
    void SetUp() override
    {
        HostBindingFixture::SetUp();
        context = WorkDesignContext(project.id, host->hostID, project.path, designID,
                                    QStringLiteral("/srv/app/.mirovanti/design/home"));
    }

    // With `created` true the conversation counts as one the host already has. Passing an existing
    // id gives a second object for the same conversation, which the tests on repeated ids and on
    // forgetting need. The design context is the fixture's, so a test that wants another one
    // changes `context` first.
    std::shared_ptr<HarnessSession> mirror(bool created = true, const QUuid& id = QUuid::createUuid())
    {
        auto link = std::make_shared<RemoteSessionLink>(project, &binding, created);
        return std::make_shared<HarnessSession>(id, project, std::nullopt, std::move(link), context);
    }
    // Without an index argument the set uses indexPath(). The `true` opens the set on screen, so
    // its current conversation is not hidden; the test without a design passes false instead.
    std::unique_ptr<DesignAgentSessions> open(const Sessions& sessions, std::optional<QString> index = std::nullopt)
    {
        return std::make_unique<DesignAgentSessions>(context, dir.path() + "/mirror/home", sessions, true,
                                                     index ? index : std::optional(indexPath()),
                                                     [] { return remoteSessionsNow; });
    }
    QString indexPath() const { return dir.path() + "/cache/home.sessions.json"; }
    // Reads the file anew on each call, so it shows what is on disk and not what the set holds. If
    // the file cannot be opened the result is a null value.
    Json savedIndex() const
    {
        QFile file(indexPath());
        return file.open(QIODevice::ReadOnly) ? parseJson(file.readAll()) : Json();
    }
    // Ids in the order they were saved, so a comparison checks the order too. Each id is
    // dereferenced without a check and therefore has to parse.
    QList<QUuid> savedIDs() const
    {
        QList<QUuid> out;
        for (const Json& entry : savedIndex().value("sessions", Json::array()))
            out << *parseUuid(QString::fromStdString(entry["id"].get<std::string>()));
        return out;
    }
    static QList<QUuid> ids(const DesignAgentSessions& set)
    {
        QList<QUuid> out;
        for (const DesignAgentSessions::Entry& entry : set.entries())
            out << entry.id;
        return out;
    }
    // The pointer leads into the list that entries() gives, so it is used at once and not kept
    // across a change to the set. It is null for an id that is not listed; the tests that follow
    // it without a check rely on the entry being there.
    static const DesignAgentSessions::Entry* entry(const DesignAgentSessions& set, const QUuid& id)
    {
        for (const DesignAgentSessions::Entry& listed : set.entries())
            if (listed.id == id)
                return &listed;
        return nullptr;
    }
    // Makes the parent folders and replaces what the file held. ASSERT_TRUE leaves only this
    // helper on failure; the calling test goes on with the failure recorded.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    static QString closePath(const HarnessSession& session) { return "/sessions/" + uuidText(session.id) + "/close"; }

    QUuid designID = QUuid::createUuid();
    WorkDesignContext context;
};

// Captures what is logged while it lives.
class LoggedMessages {
public:
    LoggedMessages()
    {
        sink() = &m_lines;
        // Qt takes a plain function pointer as handler, so the lambda cannot capture `this` and
        // finds its list through the static sink(). Since that one pointer is shared, only one
        // LoggedMessages may live at a time: a second one would redirect the first one's lines.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            *sink() << message;
        });
    }
    // Puts the earlier handler back before `m_lines` is destroyed, so no message is appended to a
    // list that is gone.
    ~LoggedMessages() { qInstallMessageHandler(m_previous); }
    bool has(const QString& start) const
    {
        return std::any_of(m_lines.begin(), m_lines.end(), [&](const QString& line) { return line.startsWith(start); });
    }
    QString all() const { return m_lines.join('\n'); }

private:
    static QStringList*& sink()
    {
        static QStringList* lines = nullptr;
        return lines;
    }
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST_F(RemoteDesignAgentSessions, TheCurrentIsTheSavedChoiceElseTheLatestActivity)
{
    struct Dated {
        std::optional<QDateTime> active, created, saved;
    };
    struct Case {
        const char* what;
        std::vector<Dated> given;
        // Into `given`; -1 names an id no conversation has.
        std::optional<int> savedCurrent;
        int expected;
    };
    // Dates are activity, creation and saved time, in that order. In the first case the activities
    // 09:01 and 09:02 are compared, so index 1 wins; had the creation time 09:50 counted, it would
    // be index 0. In the second, a creation at 09:02 loses to a saved time of 09:03. In the last,
    // the unknown saved id is dropped and 09:04 beats 09:01.
    const std::vector<Case> cases {
        {"the host's activity counts before its creation time", {{at(1), at(50), {}}, {at(2), {}, {}}}, {}, 1},
        {"then the host's creation, then the saved time", {{{}, at(2), {}}, {{}, {}, at(3)}, {}}, {}, 1},
        {"equal times go to the first given", {{at(2), {}, {}}, {{}, at(2), {}}}, {}, 0},
        {"nothing dated: the first given", {{}, {}}, {}, 0},
        {"the saved current wins over activity", {{at(5), {}, {}}, {}}, 1, 1},
        {"a saved current nobody has counts for nothing", {{at(1), {}, {}}, {{}, at(4), {}}}, -1, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        QFile::remove(indexPath());
        Sessions given;
        Json saved = Json::array();
        for (const Dated& dated : test.given) {
            given.push_back(mirror());
            given.back()->remoteLink->activeAt = dated.active;
            given.back()->remoteLink->createdAt = dated.created;
            // Only a conversation with a saved time gets an index entry; the others are known to
            // the set just through their mirrors.
            if (dated.saved)
                saved.push_back({{"id", uuidText(given.back()->id).toStdString()},
                                 {"title", "saved"},
                                 {"updated", dated.saved->toString(Qt::ISODate).toStdString()},
                                 {"provider", "claude"}});
        }
        Json index = {{"sessions", saved}};
        if (test.savedCurrent) {
            // A fresh random id stands for a saved current that none of the given conversations
            // has.
            const QUuid named = *test.savedCurrent < 0 ? QUuid::createUuid() : given[*test.savedCurrent]->id;
            index["current"] = uuidText(named).toStdString();
        }
        write(indexPath(), QByteArray::fromStdString(index.dump()));

        const auto set = open(given);
        EXPECT_EQ(set->current(), given[test.expected].get());
        for (const std::shared_ptr<HarnessSession>& session : given)
            EXPECT_EQ(session->isHiddenBrowserSession, session != given[test.expected]);
        // Opening writes the choice back, so a saved current that matched nothing is replaced on
        // disk as well.
        EXPECT_EQ(savedIndex()["current"], uuidText(given[test.expected]->id).toStdString());
    }
}

TEST_F(RemoteDesignAgentSessions, EntriesAreDatedByActivityAndARepeatedIdKeepsTheFirst)
{
    const auto first = mirror();
    // The 400 milliseconds must not show up in the entry: its date is expected to be 09:30:00
    // exactly.
    first->remoteLink->activeAt = at(30).addMSecs(400);
    const auto again = mirror(true, first->id);
    const auto saved = mirror();
    const auto undated = mirror();
    write(indexPath(), R"({"sessions":[{"id":")" + uuidText(saved->id).toUtf8()
                           + R"(","title":"Old","updated":"2026-01-10T09:20:00Z","provider":"claude"}]})");
    const auto set = open({first, again, undated, saved});
    // The order is by date and not as given: 09:30 from activity, then 09:20 from the index, then
    // the undated one. `again` adds no entry, since its id is taken.
    EXPECT_EQ(ids(*set), (QList<QUuid> {first->id, saved->id, undated->id}));
    EXPECT_EQ(set->loaded().size(), 3u);
    EXPECT_EQ(set->loaded().at(first->id), first) << "the first object of the id";
    EXPECT_EQ(entry(*set, first->id)->updated, at(30));
    EXPECT_EQ(entry(*set, saved->id)->updated, at(20));
    // A conversation without a date gets the first day of year 1, which places it after the dated
    // ones.
    EXPECT_EQ(entry(*set, undated->id)->updated, QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(savedIDs(), (QList<QUuid> {first->id, saved->id, undated->id}));
}

TEST_F(RemoteDesignAgentSessions, AConversationNotYetOnTheHostIsListedButSavedOnlyOnceCreated)
{
    const auto hosted = mirror();
    const auto set = open({hosted});
    HarnessSession& made = set->newSession();
    ASSERT_NE(&made, hosted.get());
    EXPECT_EQ(set->current(), &made);
    EXPECT_EQ(ids(*set), (QList<QUuid> {made.id, hosted->id}));
    // The new conversation is missing from the saved list, yet the saved `current` names it. A
    // reader of the index has to cope with a current that has no entry.
    EXPECT_EQ(savedIDs(), QList<QUuid> {hosted->id});
    EXPECT_EQ(savedIndex()["current"], uuidText(made.id).toStdString());

    // Setting the flag on the link is not what writes the index; the select() after it does.
    // Selecting the other conversation leaves the order as it was.
    made.remoteLink->created = true;
    set->select(hosted->id);
    EXPECT_EQ(savedIDs(), (QList<QUuid> {made.id, hosted->id}));
}

TEST_F(RemoteDesignAgentSessions, ANewConversationIsLikeTheCurrentAndReusedUntilItsCreationStarts)
{
    const auto hosted = mirror();
    // The current conversation gets an engine and models that differ from each other in kind, so
    // the checks below can see each one carried over to the new conversation.
    hosted->remoteLink->engine = HarnessProvider::codex;
    hosted->remoteLink->model = QStringLiteral("gpt-5");
    hosted->setModel(HarnessModel::sonnet);
    const auto set = open({hosted});

    HarnessSession& made = set->newSession();
    ASSERT_NE(&made, hosted.get());
    ASSERT_TRUE(made.remoteLink);
    EXPECT_FALSE(made.remoteLink->created);
    EXPECT_EQ(made.remoteLink->engine, hosted->provider());
    EXPECT_EQ(made.remoteLink->model, QStringLiteral("gpt-5"));
    EXPECT_EQ(made.remoteLink->connection(), &binding);
    EXPECT_EQ(made.remoteLink->project.id, project.id);
    EXPECT_EQ(made.model(), HarnessModel::sonnet);
    EXPECT_EQ(made.designContext, context);
    EXPECT_FALSE(made.isHiddenBrowserSession);
    EXPECT_TRUE(hosted->isHiddenBrowserSession);

    // Asking again for a new conversation returns the blank one, and the ticket rising by one is
    // the sign that it was asked to take the focus.
    const int focus = made.focusTicket();
    EXPECT_EQ(&set->newSession(), &made) << "never used: given back";
    EXPECT_EQ(made.focusTicket(), focus + 1);
    EXPECT_EQ(set->entries().size(), 2u);

    // Its creation on the host is under way: it is no longer blank.
    const QString registration = "/projects/" + uuidText(project.id);
    // Creating a conversation registers the project first. Holding that route keeps create()
    // unfinished, so creating() is true while `created` is still false.
    host->daemon.hold(registration);
    QFuture<void> creating = made.remoteLink->create(made);
    ASSERT_TRUE(made.remoteLink->creating());
    HarnessSession& third = set->newSession();
    EXPECT_NE(&third, &made);
    EXPECT_EQ(set->entries().size(), 3u);
    // Lets the held request go before the fixture is taken down.
    host->daemon.release(registration);
}

TEST_F(RemoteDesignAgentSessions, DeletingClosesOnTheHostOnlyWhatTheHostHas)
{
    const auto hosted = mirror();
    const auto other = mirror();
    // The only dated conversation, so it is the current one when the set opens.
    other->remoteLink->activeAt = at(1);
    const auto set = open({hosted, other});
    HarnessSession& draft = set->newSession();
    // The id is copied because it is still needed after the set has let the conversation go.
    const QUuid draftID = draft.id;

    // Never created on the host: its mirror goes and the host hears nothing.
    set->remove(draftID);
    EXPECT_TRUE(draft.isClosed);
    EXPECT_FALSE(set->loaded().contains(draftID));
    EXPECT_FALSE(ids(*set).contains(draftID));
    EXPECT_NE(set->current()->id, draftID);

    host->daemon.answer(closePath(*hosted), {{200, ""}});
    set->remove(hosted->id);
    EXPECT_EQ(ids(*set), QList<QUuid> {other->id}) << "the entry goes at once";
    EXPECT_EQ(set->current(), other.get());
    // The entry disappears without waiting for the host, while the conversation itself is closed
    // only later, once the event loop has run. Hence the wait here and none above.
    ASSERT_TRUE(waitUntil([&] { return hosted->isClosed; }));
    EXPECT_EQ(host->daemon.requestsFor(closePath(*hosted)).size(), 1u);
    EXPECT_TRUE(host->daemon.requestsFor("/sessions/" + uuidText(draftID) + "/close").empty());
    EXPECT_EQ(savedIDs(), QList<QUuid> {other->id});
}

TEST_F(RemoteDesignAgentSessions, AdoptingRefreshesOrListsWithoutChangingTheCurrent)
{
    const auto hosted = mirror();
    const auto set = open({hosted});
    // Attached after opening, so it counts only the changes made by adopting.
    QSignalSpy listChanges(set.get(), &DesignAgentSessions::entriesChanged);

    hosted->applyRemote({{"title", "Hero ideas"}});
    set->adoptRemote(hosted);
    EXPECT_EQ(entry(*set, hosted->id)->title, QStringLiteral("Hero ideas"));
    EXPECT_EQ(set->entries().size(), 1u);

    // Another design's conversation is none of this set's business.
    auto elsewhere = mirror();
    // Changes the design in this conversation's own context; the set compares it with its own
    // design and ignores the conversation.
    elsewhere->designContext->designID = QUuid::createUuid();
    set->adoptRemote(elsewhere);
    EXPECT_FALSE(set->loaded().contains(elsewhere->id));

    const auto reported = mirror();
    reported->remoteLink->activeAt = at(40);
    set->adoptRemote(reported);
    EXPECT_EQ(set->current(), hosted.get());
    EXPECT_TRUE(reported->isHiddenBrowserSession);
    EXPECT_EQ(ids(*set), (QList<QUuid> {reported->id, hosted->id}));
    EXPECT_EQ(entry(*set, reported->id)->updated, at(40));
    EXPECT_EQ(savedIDs(), (QList<QUuid> {reported->id, hosted->id}));
    // One signal for the new title and one for the added conversation; the one from another design
    // caused none.
    EXPECT_EQ(listChanges.count(), 2);
}

TEST_F(RemoteDesignAgentSessions, ForgettingTheCurrentShowsTheFirstOtherOrANewOne)
{
    const auto older = mirror();
    older->remoteLink->activeAt = at(1);
    const auto newer = mirror();
    newer->remoteLink->activeAt = at(2);
    const auto set = open({older, newer});
    ASSERT_EQ(set->current(), newer.get());

    // Only the very object the set holds is forgotten.
    const auto stranger = mirror(true, newer->id);
    set->forgetRemote(*stranger);
    EXPECT_EQ(set->current(), newer.get());
    EXPECT_EQ(set->entries().size(), 2u);

    set->forgetRemote(*newer);
    EXPECT_EQ(set->current(), older.get());
    EXPECT_FALSE(older->isHiddenBrowserSession);
    EXPECT_EQ(ids(*set), QList<QUuid> {older->id});
    EXPECT_EQ(savedIndex()["current"], uuidText(older->id).toStdString());
    EXPECT_TRUE(host->daemon.requestsFor(closePath(*newer)).empty()) << "the host already let it go";

    // With the last conversation gone the set makes a new one that the host does not have yet. It
    // is listed and current, but the saved list stays empty until it is created.
    set->forgetRemote(*older);
    HarnessSession* fresh = set->current();
    ASSERT_NE(fresh, older.get());
    ASSERT_TRUE(fresh->remoteLink);
    EXPECT_FALSE(fresh->remoteLink->created);
    EXPECT_EQ(ids(*set), QList<QUuid> {fresh->id});
    EXPECT_EQ(savedIDs(), QList<QUuid> {});
}

TEST_F(RemoteDesignAgentSessions, TheProfileLabelFollowsTheHostThroughTheDebouncedChangeNotice)
{
    const auto hosted = mirror();
    const auto set = open({hosted});
    // The profile has two levels: nothing set means the host has not said yet, a set but empty
    // value means its default account, and a set name is shown as it is.
    EXPECT_EQ(entry(*set, hosted->id)->profileName, QStringLiteral("Syncing\u2026"));
    EXPECT_EQ(savedIndex()["sessions"][0]["profileName"], "Syncing\xE2\x80\xA6");

    // The host names no account: its default one.
    hosted->remoteLink->profile = std::optional<std::optional<QString>>(std::in_place, std::nullopt);
    // Writing the link's field announces nothing, so the unseen flag is flipped to make the
    // session report a change. It goes to true here and back to false below, so that both are real
    // changes. The label follows after a delay, hence the waits.
    hosted->setHasUnseenReply(true);
    ASSERT_TRUE(waitUntil([&] { return entry(*set, hosted->id)->profileName == QStringLiteral("Default"); }));
    EXPECT_EQ(savedIndex()["sessions"][0]["profileName"], "Default");

    hosted->remoteLink->profile = std::optional<std::optional<QString>>(std::in_place, QStringLiteral("work"));
    hosted->setHasUnseenReply(false);
    ASSERT_TRUE(waitUntil([&] { return entry(*set, hosted->id)->profileName == QStringLiteral("work"); }));

    // Not yet on the host: the account it will ask for, here none.
    HarnessSession& made = set->newSession();
    EXPECT_EQ(entry(*set, made.id)->profileName, QStringLiteral("Default"));
}

TEST_F(RemoteDesignAgentSessions, WithoutADesignTheIndexIsTheMirrorsDesignFileAndPrivate)
{
    // Cleared before mirror() is called, so that the conversation and the set share a context
    // without a design.
    context.designID.reset();
    const auto hosted = mirror();
    const QString folder = RemoteDesignMirror::cacheDirectory(context);
    // No index path is passed, so the set has to find the default one itself. The `false` opens it
    // off screen, which hides even the current conversation.
    const auto set = std::make_unique<DesignAgentSessions>(context, dir.path() + "/mirror", Sessions {hosted}, false);
    EXPECT_EQ(DesignAgentSessions::remoteIndexPath(context), folder + "/design.sessions.json");
    ASSERT_TRUE(QFileInfo::exists(folder + "/design.sessions.json"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds. 0700 and
    // 0600 leave access to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(QFileInfo(folder).path()).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the mirrors folder";
    ASSERT_EQ(::stat(QFile::encodeName(folder + "/design.sessions.json").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(hosted->isHiddenBrowserSession) << "opened off screen";
}

TEST_F(RemoteDesignAgentSessions, AFailedSaveIsLoggedAndTheListKept)
{
    // A file where the index's folder should be.
    write(dir.path() + "/blocked", "x");
    const QString blocked = dir.path() + "/blocked/home.sessions.json";
    const auto hosted = mirror();
    std::unique_ptr<DesignAgentSessions> set;
    {
        // This capture needs a scope of its own: it has to end before the next one begins, as both
        // use the same sink.
        LoggedMessages logged;
        set = open({hosted}, blocked);
        EXPECT_TRUE(logged.has("Mirovanti: cannot save server design sessions: ")) << logged.all().toStdString();
    }
    LoggedMessages logged;
    // The second change tries to save again and logs again, while the list in memory goes on
    // working without a file.
    HarnessSession& made = set->newSession();
    EXPECT_TRUE(logged.has("Mirovanti: cannot save server design sessions: ")) << logged.all().toStdString();
    EXPECT_EQ(set->current(), &made);
    EXPECT_EQ(ids(*set), (QList<QUuid> {made.id, hosted->id}));
    EXPECT_TRUE(QFileInfo(dir.path() + "/blocked").isFile()) << "nothing replaced";
}

TEST_F(RemoteDesignAgentSessions, AnUnreadableIndexIsSetAsideAndLoggedBeforeANewOneIsWritten)
{
    // This parses as JSON; it is the content that does not fit, with an id that is no UUID and a
    // number as current.
    const QByteArray broken = R"({"sessions":[{"id":"not-a-uuid"}],"current":7})";
    write(indexPath(), broken);
    const auto older = mirror();
    older->remoteLink->activeAt = at(1);
    const auto newer = mirror();
    newer->remoteLink->activeAt = at(2);
    LoggedMessages logged;
    const auto set = open({older, newer});
    EXPECT_TRUE(logged.has("Mirovanti: cannot read home.sessions.json; kept it as ")) << logged.all().toStdString();
    EXPECT_EQ(set->current(), newer.get()) << "chosen by activity";
    const QString folder = QFileInfo(indexPath()).path();
    const QStringList aside = QDir(folder).entryList({"home.sessions.json.unreadable-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    QFile setAside(folder + "/" + aside.front());
    ASSERT_TRUE(setAside.open(QIODevice::ReadOnly));
    // The file set aside has to hold the very bytes that were there, not a rewritten form of them.
    EXPECT_EQ(setAside.readAll(), broken);
    EXPECT_EQ(savedIDs(), (QList<QUuid> {newer->id, older->id}));
}

TEST_F(RemoteDesignAgentSessions, ShutdownLetsGoWithoutTellingTheHost)
{
    const auto hosted = mirror();
    // A running turn makes the difference visible: shutdown() has to drop the conversation from
    // the set without stopping the turn or closing it.
    hosted->setBusy(true);
    const auto set = open({hosted});
    set->shutdown();
    EXPECT_TRUE(set->loaded().empty());
    EXPECT_TRUE(hosted->isBusy()) << "its turn goes on on the host";
    EXPECT_FALSE(hosted->isClosed);
    const QStringList routes = host->routes();
    // Searching all routes for the id covers a request of whatever kind about this conversation,
    // not just a close.
    EXPECT_FALSE(routes.join('\n').contains(uuidText(hosted->id)));
}

TEST_F(RemoteDesignAgentSessions, GivenNoMirrorItMakesOneForTheHostToCreate)
{
    // A conversation without a host link is no mirror of this host.
    const auto local = std::make_shared<HarnessSession>(QUuid::createUuid(), dir.path());
    const auto set = open({local});
    HarnessSession* made = set->current();
    ASSERT_NE(made, local.get());
    ASSERT_TRUE(made->remoteLink);
    EXPECT_FALSE(made->remoteLink->created);
    EXPECT_EQ(made->remoteLink->project.id, project.id);
    EXPECT_EQ(made->remoteLink->connection(), &binding);
    EXPECT_EQ(made->designContext, context);
    EXPECT_EQ(ids(*set), QList<QUuid> {made->id});
    EXPECT_EQ(savedIDs(), QList<QUuid> {});
}
