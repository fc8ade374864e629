// Saving a project's conversations: the stored list at every request, the
// session-archive records in one pass per burst, and the last pass at quit.

#include "tests/app/Registry/RegistryFixture.h"

#include "tests/support/NullRemoteLink.h"
#include "core/Sessions/SessionArchive.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>

using namespace mirovanti;
using namespace mirovanti::test;

using ConversationSaves = RegistryFixture;

namespace {

// Looks only at the records held in memory, matched by the text form of the id. A true result says
// nothing about the files on disk, which is why the quit test reads the index file itself.
bool archiveHolds(const SessionArchive& archive, const QUuid& id)
{
    return std::any_of(archive.records().begin(), archive.records().end(),
                       [&](const SessionRecord& record) { return record.id == uuidText(id); });
}

// A mirror's link that counts its closes and keeps its answers.
class IdleLink : public NullRemoteLink {
public:
    void close(HarnessSession&) override { ++closes; }
    // The future is already finished when it is returned, so a test can call result() on it
    // without running the event loop.
    QFuture<bool> answer(HarnessSession&, const QString& id, const QMap<QString, QString>& answers) override
    {
        answered = {id, answers};
        return QtFuture::makeReadyFuture(true);
    }
    int closes = 0;
    // Empty until the first answer arrives, so a test can tell "never asked" from "asked with no
    // answers".
    std::optional<std::pair<QString, QMap<QString, QString>>> answered;
};

} // namespace

TEST_F(ConversationSaves, TenRequestsWithinTheDelayWriteTheListTenTimesAndArchiveOnce)
{
    const Project project = localProject();
    HarnessSession& a = HarnessSession::session(project);
    HarnessSession& b = HarnessSession::open(project, std::nullopt, false);
    HarnessSession& c = HarnessSession::open(project, std::nullopt, false);
    SessionArchive& archive = SessionArchive::store(project.id, project.path);
    // Lets the archive's own refresh finish first, so that it cannot add to the signals counted
    // below.
    ASSERT_TRUE(waitUntil([&] { return archive.refreshTask().isFinished(); }));
    // The opens above asked for a pass of their own; it runs first.
    ASSERT_TRUE(waitUntil([&] { return archiveHolds(archive, c.id); }));
    // Created only after the pass for the opens has run, so it counts just the signals of the
    // burst.
    QSignalSpy published(&archive, &SessionArchive::recordsChanged);

    QElapsedTimer clock;
    clock.start();
    // In the order of the stored list, since request % 3 picks both the conversation here and its
    // row there: request 4 renames b and is checked in row 1.
    HarnessSession* named[] = {&a, &b, &c};
    for (int request = 0; request < 10; ++request) {
        HarnessSession& session = *named[request % 3];
        session.storedTitle = QString("Title %1").arg(request);
        HarnessSession::persist(project.id, session.id);
        // Written at once, every time.
        const Json saved = storedList(project.id);
        EXPECT_EQ(saved[request % 3]["title"], QString("Title %1").arg(request).toStdString());
    }
    EXPECT_TRUE(published.isEmpty()) << "the archive waits for the pass";
    ASSERT_TRUE(waitUntil([&] { return !published.isEmpty(); }));
    // Measured from before the first request; the bound sits a little under the 0.4 s delay.
    EXPECT_GE(clock.elapsed(), 380);
    // The wait above ends at the first signal, so the other records of the same pass get time to
    // report before they are counted.
    settle(100);
    // One pass: each named conversation's record changed once, with its last title.
    EXPECT_EQ(published.size(), 3);
    // The last titles are 9 for a (requests 0, 3, 6, 9), 7 for b and 8 for c.
    for (HarnessSession* session : named) {
        const auto record = std::find_if(archive.records().begin(), archive.records().end(),
                                         [&](const SessionRecord& r) { return r.id == uuidText(session->id); });
        ASSERT_NE(record, archive.records().end());
        EXPECT_EQ(record->title, session->storedTitle);
    }
    // Longer than the delay, so a second pass would show up in the count.
    settle(500);
    EXPECT_EQ(published.size(), 3) << "no second pass";
}

TEST_F(ConversationSaves, ARequestAfterThePassStartsANewOne)
{
    const Project project = localProject();
    HarnessSession& session = HarnessSession::session(project);
    SessionArchive& archive = SessionArchive::store(project.id, project.path);
    // The project has one conversation, so the front record is its own. An empty archive gives
    // nullopt, which equals no title and keeps the waits going.
    const auto title = [&] { return archive.records().empty() ? std::nullopt : archive.records().front().title; };
    session.setName("First"); // a name saves itself
    EXPECT_FALSE(archiveHolds(archive, session.id));
    ASSERT_TRUE(waitUntil([&] { return title() == "First"; }));
    session.setName("Later");
    EXPECT_EQ(title(), "First") << "a new pass, 0.4 s from now";
    ASSERT_TRUE(waitUntil([&] { return title() == "Later"; }));
}

TEST_F(ConversationSaves, TheSelectionAndAnEmptyListAreWrittenAsTheyAre)
{
    const Project project = localProject();
    HarnessSession& only = HarnessSession::session(project);
    // Without a conversation id the request names none, yet the selection is still written.
    HarnessSession::persist(project.id, std::nullopt);
    EXPECT_EQ(Defaults::standard().value(selectedKey(project.id)).toString(), uuidText(only.id));

    // A project that was never used in this run keeps what it stored.
    const Project untouched = localProject("untouched");
    // Stored directly, with no conversation opened, so persisting has nothing in memory for this
    // project and must not replace the row with an empty list.
    storeList(untouched.id, list({record(QUuid::createUuid())}));
    HarnessSession::persist(untouched.id, std::nullopt);
    EXPECT_EQ(storedList(untouched.id).size(), 1u);

    // Flushing without a pending pass does nothing.
    const Project idle = localProject("idle");
    HarnessSession::session(idle);
    HarnessSession::flushPersistence(idle.id);
    EXPECT_FALSE(archiveHolds(SessionArchive::store(idle.id, idle.path), HarnessSession::session(idle).id));
}

TEST_F(ConversationSaves, AProjectWithAMirrorStoresNothing)
{
    Project project = localProject();
    HarnessSession& mirror = HarnessSession::add(std::make_unique<HarnessSession>(project.id, project.path));
    auto link = std::make_shared<IdleLink>();
    mirror.remoteLink = link;
    HarnessSession::session(project);
    HarnessSession::persist(project.id, std::nullopt);
    // Null rather than an empty array: no list was written at all.
    EXPECT_TRUE(storedList(project.id).is_null());

    // A mirror's answers go to its host.
    EXPECT_TRUE(mirror.answerQuestionDelivered("q1", {{"Which?", "This one"}}).result());
    ASSERT_TRUE(link->answered);
    EXPECT_EQ(link->answered->first, "q1");
    // A mirror never made on its host leaves at once; a made one is closed there.
    link->created = true;
    // Copied because the second close removes the conversation, after which the mirror reference
    // must not be used.
    const QUuid mirrorID = mirror.id;
    HarnessSession::close(mirrorID, project.id);
    EXPECT_EQ(link->closes, 1);
    // Closing a made mirror only tells the link; the conversation stays registered here.
    EXPECT_TRUE(HarnessSession::thread(mirrorID, project.id));
    link->created = false;
    HarnessSession::close(mirrorID, project.id);
    EXPECT_FALSE(HarnessSession::thread(mirrorID, project.id));
    EXPECT_EQ(link->closes, 1);
}

TEST_F(ConversationSaves, AnAccountSwitchArchivesAtOnce)
{
    const Project project = localProject();
    HarnessSession& session = HarnessSession::session(project);
    SessionArchive& archive = SessionArchive::store(project.id, project.path);
    session.switchingProfile = true;
    // With the flag set, the record is there as soon as this call returns, hence no wait before
    // the check.
    session.persistSession();
    EXPECT_TRUE(archiveHolds(archive, session.id));
    session.switchingProfile = false;
    // Outlasts the delay, so a pass still pending would run within this test.
    settle(500);
}

TEST_F(ConversationSaves, QuittingRunsThePendingPassAndWritesTheArchive)
{
    const Project project = localProject();
    HarnessSession& session = HarnessSession::session(project);
    SessionArchive& archive = SessionArchive::store(project.id, project.path);
    session.setName("Saved at quit");
    const QString index = SessionArchive::directoryFor(project.id) + "/index.json";
    EXPECT_FALSE(archiveHolds(archive, session.id)) << "the pass is pending";
    // Quitting has to be asked from inside the running loop, as quit() before exec() has no
    // effect. The loop ends almost at once, far short of the 0.4 s delay, so the title can only
    // reach the file through the quit.
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    QFile file(index);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Saved at quit"));
}
