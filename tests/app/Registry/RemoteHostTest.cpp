// A server project's mirrors against a host daemon on this machine's
// loopback: creation, messages, queue controls, closing and account moves go
// over real HTTP in the daemon's wire format.

#include "FakeHostd.h"
#include "RegistryFixture.h"

#include "Host/RemoteSessionLink.h"
#include "Host/RemoteSessionLoading.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

const QByteArray hostInfoWith = R"({"host": {"id": "h1", "displayName": "box", "os": "Linux", "architecture": "x86_64",
    "home": "/home/u"}, "capabilities": ["session-profile-switch", "session-titles"]})";
const QByteArray hostInfoWithout
    = R"({"host": {"id": "h1", "displayName": "box", "os": "Linux", "architecture": "x86_64", "home": "/home/u"}})";

class RemoteHost : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        host = std::make_unique<ConnectedHost>();
        RemoteSessionLoading::state(project.id).knowsList = true;
    }
    void TearDown() override
    {
        RegistryFixture::TearDown();
        host.reset();
    }

    QString sessionRoute(const HarnessSession& mirror, const QString& action) const
    {
        return "POST /sessions/" + uuidText(mirror.id) + "/" + action;
    }
    // A mirror the host already runs.
    HarnessSession& createdMirror()
    {
        HarnessSession& mirror = HarnessSession::makeRemote(project, std::nullopt, true, std::nullopt, false, false);
        mirror.remoteLink->created = true;
        return mirror;
    }
    bool asked(const QString& route, int times = 1) const
    {
        return waitUntil([&] { return host->hostd.routes().count(route) >= times; });
    }
    static QStringList notes(const HarnessSession& mirror)
    {
        QStringList out;
        for (const HarnessItem& row : mirror.items())
            if (row.kind() == HarnessItem::Kind::note)
                out << row.text();
        return out;
    }

    Project project = serverProject();
    std::unique_ptr<ConnectedHost> host;
};

} // namespace

TEST_F(RemoteHost, TheFirstMessagesCreateTheSessionOnceAndArriveInOrder)
{
    const QString projectPart = "/projects/" + uuidText(project.id);
    host->hostd.answers["POST " + projectPart + "/sessions"] = {200, R"({"title": "Fresh chat", "busy": false})"};
    host->hostd.held << "POST " + projectPart + "/sessions";
    HarnessSession& mirror = HarnessSession::makeRemote(project, std::nullopt, true, std::nullopt, true, false);
    ASSERT_TRUE(asked("POST " + projectPart + "/sessions"));
    EXPECT_TRUE(mirror.remoteLink->creating());
    EXPECT_TRUE(mirror.send("  hello  ", false, false));
    EXPECT_TRUE(mirror.send("and more", false, false));
    ASSERT_EQ(mirror.remoteLink->pendingItems.size(), 2u);
    EXPECT_EQ(mirror.items()[0].text(), "  hello  ") << "shown at once";
    host->hostd.release("POST " + projectPart + "/sessions");
    ASSERT_TRUE(asked(sessionRoute(mirror, "say"), 2));

    const QString id = uuidText(mirror.id);
    EXPECT_EQ(host->hostd.routes(), (QStringList {"PUT " + projectPart, "POST " + projectPart + "/sessions",
                                                  "POST /sessions/" + id + "/say", "POST /sessions/" + id + "/say"}));
    const FakeHostd::Request& registration = host->hostd.requests[0];
    EXPECT_EQ(registration.body, Json::parse(R"({"path": "/srv/app", "name": "server app", "origin": "project"})"));
    EXPECT_EQ(registration.headers.value("authorization"), "Bearer host-token");
    const Json& created = host->hostd.requests[1].body;
    EXPECT_EQ(created["engine"], "claude");
    EXPECT_EQ(created["id"], id.toStdString());
    EXPECT_EQ(created["permission"], "bypassPermissions");
    EXPECT_EQ(created["profileConnectors"], false) << "no such project in the store";
    for (const char* key : {"kind", "designID", "meeting", "prompt", "parent", "profile"})
        EXPECT_FALSE(created.contains(key)) << key;
    const Json& first = host->hostd.requests[2].body;
    EXPECT_EQ(first["text"], "  hello  ");
    EXPECT_EQ(first["attachments"], Json::array());
    EXPECT_FALSE(first.contains("requiresFullAccess"));
    EXPECT_EQ("turn-" + first["clientTurnID"].get<std::string>(), mirror.remoteLink->pendingItems[0].id().toStdString());
    EXPECT_EQ(host->hostd.requests[3].body["text"], "and more");
    EXPECT_TRUE(mirror.remoteLink->created);
    EXPECT_FALSE(mirror.remoteLink->creating());
    EXPECT_EQ(mirror.name(), "Fresh chat") << "the host's answer is applied";
    EXPECT_EQ(mirror.remoteLink->profile, std::optional<std::optional<QString>>(std::optional<QString>()));
}

TEST_F(RemoteHost, AMessageWhileTheHostReconnectsStaysInTheComposer)
{
    HarnessSession& mirror = createdMirror();
    host->client->events.setState(HostdEventStream::State::reconnecting);
    mirror.setDraft("keep me");
    EXPECT_FALSE(mirror.send("keep me", false, false));
    EXPECT_EQ(mirror.draft(), "keep me");
    EXPECT_TRUE(mirror.remoteLink->pendingItems.empty());
    ASSERT_FALSE(mirror.items().empty());
    EXPECT_EQ(mirror.items().back().text(), "Not sent — host offline");
    EXPECT_TRUE(mirror.items().back().isError());
    settle(100);
    EXPECT_TRUE(host->hostd.requests.empty());
}

TEST_F(RemoteHost, FilesThatCannotGoToTheHostComeBackToTheComposer)
{
    HarnessSession& mirror = createdMirror();
    const HarnessAttachment file {QUuid::createUuid(), QUrl::fromLocalFile("/tmp/a.txt"), false, std::nullopt};
    mirror.setAttachments({file});
    mirror.setDraft("look");
    EXPECT_TRUE(mirror.send("look", false, false));
    ASSERT_TRUE(waitUntil([&] { return !mirror.attachments().empty(); }));
    EXPECT_EQ(mirror.draft(), "look");
    EXPECT_EQ(mirror.attachments()[0].id, file.id);
    ASSERT_EQ(mirror.remoteLink->pendingItems.size(), 1u) << "the note stays through reloads";
    EXPECT_EQ(mirror.remoteLink->pendingItems[0].text(), "attachments land with hostd uploads");
    EXPECT_EQ(notes(mirror), QStringList {"attachments land with hostd uploads"});
    EXPECT_TRUE(host->hostd.requests.empty());
}

TEST_F(RemoteHost, ClosingASessionWaitsForTheHost)
{
    HarnessSession& failing = createdMirror();
    host->hostd.answers[sessionRoute(failing, "close")] = {500, "<html>boom</html>"};
    const QUuid failingID = failing.id;
    HarnessSession::close(failingID, project.id);
    ASSERT_TRUE(asked(sessionRoute(failing, "close")));
    ASSERT_TRUE(waitUntil([&] { return !notes(failing).isEmpty(); }));
    EXPECT_EQ(notes(failing), QStringList {"<html>boom</html>"});
    EXPECT_TRUE(HarnessSession::thread(failingID, project.id)) << "a failed close leaves the mirror";

    HarnessSession& closing = createdMirror();
    const QUuid closingID = closing.id;
    HarnessSession::close(closingID, project.id);
    ASSERT_TRUE(waitUntil([&] { return !HarnessSession::thread(closingID, project.id); }));
    EXPECT_EQ(host->hostd.routes().count("POST /sessions/" + uuidText(closingID) + "/close"), 1);
}

TEST_F(RemoteHost, QueuedTurnsAreTakenBackOnceAndAnOlderHostSaysSo)
{
    HarnessSession& mirror = createdMirror();
    const QUuid turn = QUuid::createUuid();
    mirror.applyRemote({{"queued", Json::array({{{"id", uuidText(turn)}, {"text", "wait"}}})}});
    host->hostd.answers[sessionRoute(mirror, "cancel-queued")] = {404, "<html>not here</html>"};
    mirror.cancelQueuedTurn(turn);
    mirror.cancelQueuedTurn(turn);
    ASSERT_TRUE(waitUntil([&] { return !notes(mirror).isEmpty(); }));
    EXPECT_EQ(host->hostd.routes().count(sessionRoute(mirror, "cancel-queued")), 1) << "one request while it runs";
    EXPECT_EQ(notes(mirror),
              QStringList {"Update Mirovanti host on this server to remove or edit queued messages."});
    EXPECT_EQ(mirror.queuedTurns().size(), 1u);

    host->hostd.answers.remove(sessionRoute(mirror, "cancel-queued"));
    mirror.editQueuedTurn(turn);
    ASSERT_TRUE(waitUntil([&] { return mirror.queuedTurns().empty(); }));
    EXPECT_EQ(host->hostd.last(sessionRoute(mirror, "cancel-queued"))->body, Json({{"turn", uuidText(turn)}}));
    EXPECT_EQ(mirror.draft(), "wait");
}

TEST_F(RemoteHost, AnAccountMoveGoesThroughTheHostWhenItCan)
{
    host->hostd.answers["GET /host/info"] = {200, hostInfoWith};
    HarnessSession& mirror = createdMirror();
    mirror.remoteLink->profile = std::optional<QString>("work");
    mirror.setBusy(true);
    host->hostd.answers[sessionRoute(mirror, "profile")] = {200, R"({"mode": "native", "profile": null})"};
    host->hostd.held << sessionRoute(mirror, "profile");
    int commits = 0;
    const auto commit = [&] { ++commits; };
    HarnessSession::changeProjectProfile(HarnessProvider::claude, std::nullopt, project, true,
                                         EngineProfileSwitch::Scope::Conversation, commit);
    ASSERT_TRUE(asked(sessionRoute(mirror, "profile")));
    // A second change of the project while the first runs does nothing.
    HarnessSession::changeProjectProfile(HarnessProvider::claude, std::nullopt, project, true,
                                         EngineProfileSwitch::Scope::Conversation, commit);
    EXPECT_EQ(commits, 0);
    host->hostd.release(sessionRoute(mirror, "profile"));
    ASSERT_TRUE(waitUntil([&] { return commits == 1; }));
    EXPECT_EQ(host->hostd.routes().count(sessionRoute(mirror, "profile")), 1);
    EXPECT_EQ(host->hostd.routes().count("GET /host/info"), 1);
    EXPECT_EQ(host->hostd.last(sessionRoute(mirror, "profile"))->body, Json({{"stop", true}}))
        << "confirmed while busy: the host stops the turn; the default account has no name";
    EXPECT_EQ(notes(mirror), QStringList {"Continuing on Default."});
    EXPECT_EQ(mirror.remoteLink->profile, std::optional<std::optional<QString>>(std::optional<QString>()));
    EXPECT_FALSE(HarnessSession::switchingProjects().contains(project.id));

    // Idle, with nothing left to move, the default alone changes.
    mirror.setBusy(false);
    HarnessSession::changeProjectProfile(HarnessProvider::claude, std::nullopt, project, true,
                                         EngineProfileSwitch::Scope::Conversation, commit);
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(host->hostd.routes().count(sessionRoute(mirror, "profile")), 1);
}

TEST_F(RemoteHost, AHostThatCannotMoveAccountsOrIsOfflineSaysSo)
{
    struct Case {
        const char* name;
        FakeHostd::Answer info;
        std::optional<FakeHostd::Answer> profile;
        bool offline;
        QString note;
        bool isError;
        int commits;
    };
    const QString tooOld = "Update Mirovanti host on server to move this conversation to another account. It stays on "
                           "work; new sessions use Default.";
    const Case cases[] = {
        {"no capability list", {200, hostInfoWithout}, std::nullopt, false, tooOld, false, 1},
        {"a missing route", {200, hostInfoWith}, FakeHostd::Answer {404, ""}, false, tooOld, false, 1},
        {"capabilities unreadable", {500, ""}, std::nullopt, false, "Host offline — connect it in Settings → Hosts",
         true, 0},
        {"the stream reconnecting", {200, hostInfoWith}, std::nullopt, true,
         "Host offline — connect it in Settings → Hosts", true, 0},
        {"a busy session", {200, hostInfoWith},
         FakeHostd::Answer {409, R"({"error": {"code": "session_busy", "message": "The session is busy."}})"}, false,
         "The session is busy.", true, 0},
    };
    for (const Case& c : cases) {
        ConnectedHost fresh;
        RemoteSessionLoading::state(project.id).knowsList = true;
        fresh.hostd.answers["GET /host/info"] = c.info;
        fresh.client->events.setState(c.offline ? HostdEventStream::State::reconnecting : HostdEventStream::State::open);
        HarnessSession& mirror = HarnessSession::makeRemote(project, std::nullopt, true, std::nullopt, false, false);
        mirror.remoteLink->created = true;
        mirror.remoteLink->profile = std::optional<QString>("work");
        if (c.profile)
            fresh.hostd.answers[sessionRoute(mirror, "profile")] = *c.profile;
        int commits = 0;
        HarnessSession::changeProjectProfile(HarnessProvider::claude, std::nullopt, project, false,
                                             EngineProfileSwitch::Scope::Conversation, [&] { ++commits; });
        ASSERT_TRUE(waitUntil([&] { return !notes(mirror).isEmpty(); })) << c.name;
        ASSERT_TRUE(waitUntil([&] { return !HarnessSession::switchingProjects().contains(project.id); })) << c.name;
        EXPECT_EQ(notes(mirror).back(), c.note) << c.name;
        EXPECT_EQ(notes(mirror).size(), c.offline ? 2 : 1) << "and the mirror's own offline row";
        EXPECT_EQ(mirror.items().back().isError(), c.isError) << c.name;
        EXPECT_EQ(commits, c.commits) << c.name;
        if (!c.profile || c.profile->status == 404)
            EXPECT_EQ(fresh.hostd.routes().count(sessionRoute(mirror, "profile")), c.profile ? 1 : 0) << c.name;
        else
            EXPECT_FALSE(fresh.hostd.last(sessionRoute(mirror, "profile"))->body.contains("stop"))
                << "not confirmed: no stop";
        HarnessSession::removeRemote(mirror);
    }
}
