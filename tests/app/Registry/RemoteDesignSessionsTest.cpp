// A server design's chat sessions: listed from the server through the real
// daemon client, else from the local records, and the binding handing a
// design session's snapshot to the same conversation.
#include "app/Harness/Workspaces/DesignAgentSessions.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Harness/Workspaces/RemoteDesignSession.h"
#include "app/Host/RemoteDesignMirror.h"
#include "app/Store/ProjectStore.h"
#include "core/Host/HostdProjectRecord.h"
#include "core/Host/SessionRuntimeError.h"
#include "tests/app/Registry/HostBindingFixture.h"
#include "tests/support/FakeRemoteHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Sessions = std::vector<std::shared_ptr<HarnessSession>>;

// Lists a design's conversations through RemoteDesignSession::sessions() and checks which source
// the answer came from. answerHost() sets what the daemon returns, goLive() makes the host
// connected, and listed() or failure() then runs one listing to its end. `binding.active` decides
// between the daemon and the local records. The project comes from a real ProjectStore, so its id
// is that of `work` and not of the fixture's own project.
class RemoteDesignSessions : public HostBindingFixture {
protected:
    void SetUp() override
    {
        HostBindingFixture::SetUp();
        store = std::make_unique<ProjectStore>(dir.path() + "/projects.json");
        work = store->addRemoteProject(host->hostID, QStringLiteral("/srv/app"), QStringLiteral("server app"));
        context = WorkDesignContext(work.id, host->hostID, work.path, designID, QStringLiteral("/srv/app/.mirovanti/design/home"));
    }
    void TearDown() override
    {
        // The registry is shared by the whole process, so the host is marked disconnected here;
        // otherwise the connection made by goLive() would still be there for the next test.
        HostRegistry::shared().setConnection(host->hostID, {HostConnectionState::Kind::disconnected, {}});
        store.reset();
        HostBindingFixture::TearDown();
    }

    // Each route gets two answers because a test may list twice. The registration body names the
    // same path, name and origin the project is expected to send.
    void answerHost(const std::string& records)
    {
        host->daemon.answer(HostdRoutes::registerProject(work.id, HostdProjectRegisterRequest {work.path, work.name, QStringLiteral("project")}),
            {{200, QByteArrayLiteral("{}")}, {200, QByteArrayLiteral("{}")}});
        host->daemon.answer(sessionsTarget(work), {{200, QByteArray::fromStdString(records)}, {200, QByteArray::fromStdString(records)}});
    }
    // A live host for the context's id, so adopted conversations reach the workspace.
    void goLive()
    {
        live = std::make_shared<FakeRemoteHost>(host->hostID, dir.path() + "/server");
        HostRegistry::shared().setConnection(host->hostID, {HostConnectionState::Kind::connected, {}}, live);
    }
    // A listing that fails throws out of result(), so this is for listings expected to succeed;
    // failure() is the counterpart.
    Sessions listed(const std::optional<QString>& index = std::nullopt)
    {
        QFuture<Sessions> listing = RemoteDesignSession::sessions(context, HostRegistry::shared(), index);
        EXPECT_TRUE(waitUntil([&] { return listing.isFinished(); }));
        return listing.result();
    }
    // Gives the error text, or an empty string if the listing succeeded. The index path is passed
    // here too, so a failure means that the index did not help either.
    QString failure()
    {
        QFuture<Sessions> listing = RemoteDesignSession::sessions(context, HostRegistry::shared(), indexPath());
        EXPECT_TRUE(waitUntil([&] { return listing.isFinished(); }));
        try {
            // QFuture rethrows the stored exception here, in the calling thread; the result itself
            // is not needed.
            listing.waitForFinished();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }
    QString indexPath() const { return dir.path() + "/index/design.sessions.json"; }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // `extra` is raw JSON members without a leading comma. With `"title":"Hero"` the record ends
    // in `,"title":"Hero"}`, and without it right after the design id.
    static std::string designRecord(const QUuid& id, const QUuid& design, const std::string& extra = {})
    {
        return R"({"conversation":")" + uuidText(id).toStdString() + R"(","designID":")" + uuidText(design).toStdString()
            + "\"" + (extra.empty() ? "" : "," + extra) + "}";
    }
    static QList<QUuid> ids(const Sessions& sessions)
    {
        QList<QUuid> out;
        for (const auto& session : sessions)
            out << session->id;
        return out;
    }

    std::unique_ptr<ProjectStore> store;
    Project work;
    QUuid designID = QUuid::createUuid();
    WorkDesignContext context;
    std::shared_ptr<FakeRemoteHost> live;
};

TEST_F(RemoteDesignSessions, AConnectedHostRegistersTheProjectAndAdoptsThisDesignsSessions)
{
    goLive();
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    // Four records, two of which count: the second belongs to another design and the last has an
    // id that does not parse. The two left keep the daemon's order.
    answerHost("[" + designRecord(first, designID, R"("title":"Hero")") + "," + designRecord(QUuid::createUuid(), QUuid::createUuid())
        + "," + designRecord(second, designID) + R"(,{"conversation":"no-uuid","designID":")" + uuidText(designID).toStdString()
        + "\"}]");
    const Sessions sessions = listed();
    EXPECT_EQ(ids(sessions), (QList<QUuid> {first, second}));
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0]->title(), QStringLiteral("Hero"));
    EXPECT_TRUE(sessions[0]->remoteLink->created);
    EXPECT_EQ(sessions[0]->remoteLink->binding.data(), &binding);
    const QString put = QStringLiteral("PUT /projects/") + uuidText(work.id);
    const QStringList routes = host->routes();
    // The binding announces the project too; the listing registers it again first.
    EXPECT_GE(routes.lastIndexOf(put), 0);
    EXPECT_LT(routes.lastIndexOf(put), routes.lastIndexOf(QStringLiteral("GET ") + sessionsTarget(work)));
    EXPECT_EQ(host->lastBody(QStringLiteral("/projects/") + uuidText(work.id)),
        Json::parse(R"({"name":"server app","origin":"project","path":"/srv/app"})"));
    // Attached to the design's workspace, and the same objects on the next listing.
    EXPECT_EQ(DesignWorkspace::liveRemoteSession(first), sessions[0]);
    const Sessions again = listed();
    ASSERT_EQ(again.size(), 2u);
    // Compares the objects and not just the ids: a second listing must find the attached
    // conversation instead of building another one for it.
    EXPECT_EQ(again[0], sessions[0]);
    EXPECT_EQ(again[1], sessions[1]);
}

TEST_F(RemoteDesignSessions, NoSessionOfTheDesignGivesOneNewUncreatedConversation)
{
    answerHost("[" + designRecord(QUuid::createUuid(), QUuid::createUuid()) + "]");
    const Sessions first = listed();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_FALSE(first[0]->remoteLink->created);
    EXPECT_FALSE(DesignWorkspace::liveRemoteSession(first[0]->id));
    const Sessions second = listed();
    ASSERT_EQ(second.size(), 1u);
    // The conversation made for an empty design is not attached to the workspace, so the next
    // listing cannot find it and makes another.
    EXPECT_NE(second[0]->id, first[0]->id);
}

TEST_F(RemoteDesignSessions, ARefusedRegistrationFailsWithoutTheOfflineList)
{
    // A usable index is in place, so the test shows that a host which refuses is not treated like
    // one that is offline.
    write(indexPath(), R"({"sessions":[{"id":")" + uuidText(QUuid::createUuid()).toUtf8()
        + R"(","title":"Kept","updated":"2026-01-01T00:00:00Z","provider":"claude"}]})");
    host->daemon.answer(QStringLiteral("/projects/") + uuidText(work.id), {{500, QByteArrayLiteral(R"({"error":{"code":"boom","message":"no room"}})")}});
    EXPECT_NE(failure(), QString());
    EXPECT_TRUE(host->daemon.requestsFor(sessionsTarget(work)).empty());
}

TEST_F(RemoteDesignSessions, OfflineTheLocalIndexThenTheMirroredListIsUsed)
{
    // An inactive binding makes the listing turn to the local records; the empty request list
    // below confirms that the daemon was not asked.
    binding.active = false;
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    // Both entries have the same time, so the expected order a, b is that of the file.
    write(indexPath(), R"({"sessions":[{"id":")" + uuidText(a).toUtf8()
        + R"(","title":"Hero","updated":"2026-01-01T00:00:00Z","provider":"codex"},{"id":")" + uuidText(b).toUtf8()
        + R"(","title":"Footer","updated":"2026-01-01T00:00:00Z","provider":"gemini"}]})");
    Sessions sessions = listed(indexPath());
    ASSERT_EQ(ids(sessions), (QList<QUuid> {a, b}));
    EXPECT_EQ(sessions[0]->title(), QStringLiteral("Hero"));
    EXPECT_EQ(sessions[0]->remoteLink->engine, HarnessProvider::codex);
    EXPECT_EQ(sessions[1]->remoteLink->engine, HarnessProvider::gemini);
    EXPECT_FALSE(sessions[0]->remoteLink->binding);
    EXPECT_FALSE(DesignWorkspace::liveRemoteSession(a));
    EXPECT_TRUE(host->daemon.requestsFor(sessionsTarget(work)).empty());

    // Without the index, the ids the server listed in the mirrored design folder.
    QFile::remove(indexPath());
    write(RemoteDesignMirror::cacheDirectory(context) + QLatin1Char('/') + uuidText(designID) + "/sessions/index.json",
        R"({"remoteSessions":[")" + uuidText(b).toUtf8() + R"(","nope",")" + uuidText(a).toUtf8() + R"("]})");
    sessions = listed(indexPath());
    EXPECT_EQ(ids(sessions), (QList<QUuid> {b, a}));

    // With both local sources gone nothing is left to list, and the error says that the host is
    // not connected.
    QFile::remove(RemoteDesignMirror::cacheDirectory(context) + QLatin1Char('/') + uuidText(designID) + "/sessions/index.json");
    EXPECT_EQ(failure(), SessionRuntimeError::notConnected().message());
}

TEST_F(RemoteDesignSessions, AContextWithoutADesignIsNotConnected)
{
    context.designID.reset();
    // The daemon would answer with an empty list, so the failure comes from the missing design and
    // not from the host.
    answerHost("[]");
    EXPECT_EQ(failure(), SessionRuntimeError::notConnected().message());
    EXPECT_EQ(DesignAgentSessions::remoteIndexPath(context),
        RemoteDesignMirror::cacheDirectory(context) + QStringLiteral("/design.sessions.json"));
}

TEST_F(RemoteDesignSessions, TheBindingHandsADesignSnapshotToTheLiveConversation)
{
    goLive();
    const QUuid id = QUuid::createUuid();
    answerHost("[" + designRecord(id, designID) + "]");
    const Sessions sessions = listed();
    ASSERT_EQ(sessions.size(), 1u);
    // Both link fields are reset by hand, so that finding them set afterwards proves reconcile()
    // restored them on the same object.
    sessions[0]->remoteLink->created = false;
    sessions[0]->remoteLink->binding = nullptr;
    // Called directly with one record, without going through the daemon, so the changed title can
    // only come from this snapshot.
    binding.reconcile({Json::parse(designRecord(id, designID, R"("title":"Renamed")"))}, work);
    EXPECT_EQ(DesignWorkspace::liveRemoteSession(id), sessions[0]);
    EXPECT_EQ(sessions[0]->title(), QStringLiteral("Renamed"));
    EXPECT_TRUE(sessions[0]->remoteLink->created);
    EXPECT_EQ(sessions[0]->remoteLink->binding.data(), &binding);
    // Not a conversation of the project's own list.
    EXPECT_FALSE(HarnessSession::thread(id, work.id));
}

} // namespace
