// A server project's mirrors against a host daemon on this machine's
// loopback: creation, messages, queue controls, closing and account moves go
// over real HTTP in the daemon's wire format.

#include "tests/app/Registry/ServerProjectFixture.h"

#include "app/Harness/RemoteSessionLink.h"
#include "app/Harness/RemoteSessionLoading.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class RemoteHostSessions : public ServerProjectFixture {
protected:
    static QString sessionPath(const HarnessSession& mirror, const QString& action)
    {
        return "/sessions/" + uuidText(mirror.id) + "/" + action;
    }
    QString projectPath() const { return "/projects/" + uuidText(project.id); }
    // A mirror the host already runs.
    HarnessSession& createdMirror()
    {
        HarnessSession& mirror = HarnessSession::makeRemote(project, std::nullopt, true, std::nullopt, false, false);
        mirror.remoteLink->created = true;
        return mirror;
    }
    bool asked(const QString& target, std::size_t times = 1) const
    {
        return waitUntil([&] { return host->daemon.requestsFor(target).size() >= times; });
    }
    static QStringList notes(const HarnessSession& mirror)
    {
        QStringList out;
        for (const HarnessItem& row : mirror.items())
            if (row.kind() == HarnessItem::Kind::note)
                out << row.text();
        return out;
    }
    static void withCapabilities(FakeHostDaemon& daemon, bool canSwitch)
    {
        daemon.capabilities(canSwitch ? std::optional(QStringList {"session-profile-switch", "session-titles"})
                                      : std::nullopt);
    }
};

} // namespace

TEST_F(RemoteHostSessions, TheFirstMessagesCreateTheSessionOnceAndArriveInOrder)
{
    const QString sessions = projectPath() + "/sessions";
    host->daemon.answer(projectPath(), {{200, "{}"}});
    host->daemon.answer(sessions, {{200, R"({"title": "Fresh chat", "busy": false})"}});
    host->daemon.hold(sessions);
    HarnessSession& mirror = HarnessSession::makeRemote(project, std::nullopt, true, std::nullopt, true, false);
    host->daemon.answer(sessionPath(mirror, "say"), {{200, "{}"}});
    ASSERT_TRUE(asked(sessions));
    EXPECT_TRUE(mirror.remoteLink->creating());
    EXPECT_TRUE(mirror.send("  hello  ", false, false));
    EXPECT_TRUE(mirror.send("and more", false, false));
    ASSERT_EQ(mirror.remoteLink->pendingItems.size(), 2u);
    EXPECT_EQ(mirror.items()[0].text(), "  hello  ") << "shown at once";
    host->daemon.release(sessions);
    ASSERT_TRUE(asked(sessionPath(mirror, "say"), 2));

    EXPECT_EQ(host->routes(), (QStringList {"PUT " + projectPath(), "POST " + sessions, "POST " + sessionPath(mirror, "say"),
                                            "POST " + sessionPath(mirror, "say")}));
    const HttpRequest& registration = host->daemon.received()[0].request;
    EXPECT_EQ(parseJson(registration.body),
              Json::parse(R"({"path": "/srv/app", "name": "server app", "origin": "project"})"));
    EXPECT_EQ(registration.header("authorization"), "Bearer host-token");
    const Json created = parseJson(host->daemon.received()[1].request.body);
    EXPECT_EQ(created["engine"], "claude");
    EXPECT_EQ(created["id"], uuidText(mirror.id).toStdString());
    EXPECT_EQ(created["permission"], "bypassPermissions");
    EXPECT_EQ(created["profileConnectors"], false) << "no such project in the store";
    for (const char* key : {"kind", "designID", "meeting", "prompt", "parent", "profile"})
        EXPECT_FALSE(created.contains(key)) << key;
    const Json first = parseJson(host->daemon.received()[2].request.body);
    EXPECT_EQ(first["text"], "  hello  ");
    EXPECT_EQ(first["attachments"], Json::array());
    EXPECT_FALSE(first.contains("requiresFullAccess"));
    EXPECT_EQ("turn-" + first["clientTurnID"].get<std::string>(), mirror.remoteLink->pendingItems[0].id().toStdString());
    EXPECT_EQ(parseJson(host->daemon.received()[3].request.body)["text"], "and more");
    EXPECT_TRUE(mirror.remoteLink->created);
    EXPECT_FALSE(mirror.remoteLink->creating());
    EXPECT_EQ(mirror.name(), "Fresh chat") << "the host's answer is applied";
    EXPECT_EQ(mirror.remoteLink->profile, std::optional<std::optional<QString>>(std::optional<QString>()));
}

TEST_F(RemoteHostSessions, AFailedCreationIsTriedAgainWithTheNextTurn)
{
    const QString sessions = projectPath() + "/sessions";
    host->daemon.answer(projectPath(), {{200, "{}"}});
    host->daemon.answer(sessions, {{500, "boom"}, {200, "{}"}});
    HarnessSession& mirror = HarnessSession::makeRemote(project, std::nullopt, true, std::nullopt, false, false);
    host->daemon.answer(sessionPath(mirror, "say"), {{200, "{}"}});
    EXPECT_TRUE(mirror.send("one", false, false));
    ASSERT_TRUE(waitUntil([&] { return !notes(mirror).isEmpty(); }));
    EXPECT_EQ(notes(mirror), QStringList {"boom"});
    EXPECT_FALSE(mirror.remoteLink->created);
    EXPECT_EQ(mirror.remoteLink->pendingItems.size(), 1u) << "the turn's row stays";
    EXPECT_TRUE(mirror.send("two", false, false));
    ASSERT_TRUE(asked(sessionPath(mirror, "say")));
    EXPECT_EQ(host->daemon.requestsFor(sessions).size(), 2u);
    EXPECT_TRUE(mirror.remoteLink->created);
}

TEST_F(RemoteHostSessions, AMessageWhileTheHostReconnectsStaysInTheComposer)
{
    HarnessSession& mirror = createdMirror();
    ASSERT_TRUE(host->events.drop());
    mirror.setDraft("keep me");
    EXPECT_FALSE(mirror.send("keep me", false, false));
    EXPECT_EQ(mirror.draft(), "keep me");
    EXPECT_TRUE(mirror.remoteLink->pendingItems.empty());
    ASSERT_FALSE(mirror.items().empty());
    EXPECT_EQ(mirror.items().back().text(), "Not sent — host offline");
    EXPECT_TRUE(mirror.items().back().isError());
    settle(100);
    EXPECT_TRUE(host->daemon.received().empty());
}

TEST_F(RemoteHostSessions, FilesThatCannotGoToTheHostComeBackToTheComposer)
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
    EXPECT_TRUE(host->daemon.received().empty());
}

TEST_F(RemoteHostSessions, ClosingASessionWaitsForTheHost)
{
    HarnessSession& failing = createdMirror();
    host->daemon.answer(sessionPath(failing, "close"), {{500, "<html>boom</html>"}});
    const QUuid failingID = failing.id;
    HarnessSession::close(failingID, project.id);
    ASSERT_TRUE(asked(sessionPath(failing, "close")));
    ASSERT_TRUE(waitUntil([&] { return !notes(failing).isEmpty(); }));
    EXPECT_EQ(notes(failing), QStringList {"<html>boom</html>"});
    EXPECT_TRUE(HarnessSession::thread(failingID, project.id)) << "a failed close leaves the mirror";

    HarnessSession& closing = createdMirror();
    const QUuid closingID = closing.id;
    host->daemon.answer(sessionPath(closing, "close"), {{200, ""}});
    HarnessSession::close(closingID, project.id);
    ASSERT_TRUE(waitUntil([&] { return !HarnessSession::thread(closingID, project.id); }));
    EXPECT_EQ(host->daemon.requestsFor("/sessions/" + uuidText(closingID) + "/close").size(), 1u);
}

TEST_F(RemoteHostSessions, QueuedTurnsAreTakenBackOnceAndAnOlderHostSaysSo)
{
    HarnessSession& mirror = createdMirror();
    const QUuid turn = QUuid::createUuid();
    mirror.applyRemote({{"queued", Json::array({{{"id", uuidText(turn)}, {"text", "wait"}}})}});
    host->daemon.answer(sessionPath(mirror, "cancel-queued"), {{404, "<html>not here</html>"}, {200, "{}"}});
    mirror.cancelQueuedTurn(turn);
    mirror.cancelQueuedTurn(turn);
    ASSERT_TRUE(waitUntil([&] { return !notes(mirror).isEmpty(); }));
    EXPECT_EQ(host->daemon.requestsFor(sessionPath(mirror, "cancel-queued")).size(), 1u) << "one request while it runs";
    EXPECT_EQ(notes(mirror), QStringList {"Update Mirovanti host on this server to remove or edit queued messages."});
    EXPECT_EQ(mirror.queuedTurns().size(), 1u);

    mirror.editQueuedTurn(turn);
    ASSERT_TRUE(waitUntil([&] { return mirror.queuedTurns().empty(); }));
    EXPECT_EQ(host->lastBody(sessionPath(mirror, "cancel-queued")), Json({{"turn", uuidText(turn)}}));
    EXPECT_EQ(mirror.draft(), "wait");
}

TEST_F(RemoteHostSessions, AnAccountMoveGoesThroughTheHostWhenItCan)
{
    withCapabilities(host->daemon, true);
    HarnessSession& mirror = createdMirror();
    mirror.remoteLink->profile = std::optional<QString>("work");
    mirror.setBusy(true);
    host->daemon.answer(sessionPath(mirror, "profile"), {{200, R"({"mode": "native", "profile": null})"}});
    host->daemon.hold(sessionPath(mirror, "profile"));
    int commits = 0;
    const auto commit = [&] { ++commits; };
    HarnessSession::changeProjectProfile(HarnessProvider::claude, std::nullopt, project, true,
                                         EngineProfileSwitch::Scope::conversation, commit);
    ASSERT_TRUE(asked(sessionPath(mirror, "profile")));
    // A second change of the project while the first runs does nothing.
    HarnessSession::changeProjectProfile(HarnessProvider::claude, std::nullopt, project, true,
                                         EngineProfileSwitch::Scope::conversation, commit);
    EXPECT_EQ(commits, 0);
    host->daemon.release(sessionPath(mirror, "profile"));
    ASSERT_TRUE(waitUntil([&] { return commits == 1; }));
    EXPECT_EQ(host->daemon.requestsFor(sessionPath(mirror, "profile")).size(), 1u);
    EXPECT_EQ(host->daemon.requestsFor("/host/info").size(), 1u);
    EXPECT_EQ(host->lastBody(sessionPath(mirror, "profile")), Json({{"stop", true}}))
        << "confirmed while busy: the host stops the turn; the default account has no name";
    EXPECT_EQ(notes(mirror), QStringList {"Continuing on Default."});
    EXPECT_EQ(mirror.remoteLink->profile, std::optional<std::optional<QString>>(std::optional<QString>()));
    EXPECT_FALSE(HarnessSession::switchingProjects().contains(project.id));

    // With nothing left to move, the default alone changes.
    mirror.setBusy(false);
    HarnessSession::changeProjectProfile(HarnessProvider::claude, std::nullopt, project, true,
                                         EngineProfileSwitch::Scope::conversation, commit);
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(host->daemon.requestsFor(sessionPath(mirror, "profile")).size(), 1u);
}

TEST_F(RemoteHostSessions, AHostThatCannotMoveAccountsOrIsOfflineSaysSo)
{
    struct Case {
        const char* name;
        std::optional<bool> canSwitch; // none: the host information cannot be read
        std::optional<FakeHostDaemon::Answer> profile;
        bool offline;
        QString note;
        bool isError;
        int commits;
    };
    const QString tooOld = "Update Mirovanti host on server to move this conversation to another account. It stays on "
                           "work; new sessions use Default.";
    const QString offline = "Host offline — connect it in Settings → Hosts";
    const Case cases[] = {
        {"no capability list", false, std::nullopt, false, tooOld, false, 1},
        {"a missing route", true, FakeHostDaemon::Answer {404, ""}, false, tooOld, false, 1},
        {"capabilities unreadable", std::nullopt, std::nullopt, false, offline, true, 0},
        {"the stream reconnecting", true, std::nullopt, true, offline, true, 0},
        {"a busy session", true,
         FakeHostDaemon::Answer {409, R"({"error": {"code": "session_busy", "message": "The session is busy."}})"},
         false, "The session is busy.", true, 0},
    };
    for (const Case& c : cases) {
        ConnectedHost fresh;
        if (c.canSwitch)
            withCapabilities(fresh.daemon, *c.canSwitch);
        if (c.offline)
            ASSERT_TRUE(fresh.events.drop()) << c.name;
        HarnessSession& mirror = HarnessSession::makeRemote(project, std::nullopt, true, std::nullopt, false, false);
        mirror.remoteLink->created = true;
        mirror.remoteLink->profile = std::optional<QString>("work");
        if (c.profile)
            fresh.daemon.answer(sessionPath(mirror, "profile"), {*c.profile});
        int commits = 0;
        HarnessSession::changeProjectProfile(HarnessProvider::claude, std::nullopt, project, false,
                                             EngineProfileSwitch::Scope::conversation, [&] { ++commits; });
        ASSERT_TRUE(waitUntil([&] { return notes(mirror).size() > (c.offline ? 1 : 0); })) << c.name;
        ASSERT_TRUE(waitUntil([&] { return !HarnessSession::switchingProjects().contains(project.id); })) << c.name;
        EXPECT_EQ(notes(mirror).back(), c.note) << c.name;
        EXPECT_EQ(notes(mirror).size(), c.offline ? 2 : 1) << "and the mirror's own offline row";
        EXPECT_EQ(mirror.items().back().isError(), c.isError) << c.name;
        EXPECT_EQ(commits, c.commits) << c.name;
        const auto asks = fresh.daemon.requestsFor(sessionPath(mirror, "profile"));
        EXPECT_EQ(asks.size(), c.profile ? 1u : 0u) << c.name;
        if (!asks.empty()) {
            EXPECT_EQ(asks.front().request.body, "{}") << "not confirmed: no stop";
        }
        HarnessSession::removeRemote(mirror);
    }
}
