// A server project's mirrors against a host daemon on this machine's
// loopback: creation, messages, queue controls, closing and account moves go
// over real HTTP in the daemon's wire format.

#include "tests/app/Registry/ServerProjectFixture.h"

#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/Remote/RemoteAttachmentStore.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Each test drives a mirror, a HarnessSession whose session runs on the host, and checks both
// ends: the mirror with its remoteLink, and the requests the daemon recorded. Requests run
// asynchronously, so results are awaited with waitUntil() or asked() before they are checked.
// hold() and release() keep an answer back to open a window in which something else happens, and
// several answers given for one route are used in order.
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
        // makeRemote() with false as its fifth argument starts no creation. Marking the session as
        // created lets the first turn go straight to "say", without registering the project or
        // creating a session.
        mirror.remoteLink->created = true;
        return mirror;
    }
    // The number is a lower bound, so further requests pass as well. Tests that need an exact
    // count compare requestsFor().size() themselves.
    bool asked(const QString& target, std::size_t times = 1) const
    {
        return waitUntil([&] { return host->daemon.requestsFor(target).size() >= times; });
    }
    // Failures are shown as rows of kind note too, with isError() set on some, so this list mixes
    // notices and errors in the order of the rows.
    static QStringList notes(const HarnessSession& mirror)
    {
        QStringList out;
        for (const HarnessItem& row : mirror.items())
            if (row.kind() == HarnessItem::Kind::note)
                out << row.text();
        return out;
    }
    // A file of the test's own with those bytes.
    QString file(const QString& name, const QByteArray& bytes) const
    {
        const QString path = dir.path() + "/" + name;
        QFile out(path);
        // ASSERT_TRUE cannot be used here, because it returns without a value and this function
        // has to return one. The file is closed when out goes out of scope, so the bytes are
        // written before the caller gets the path.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }
    static void withCapabilities(FakeHostDaemon& daemon, bool canSwitch)
    {
        // Without the ability the host sends no capability list at all, which is not the same as a
        // list lacking the entry.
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
    // Held so that both messages are sent while the creation is still running.
    host->daemon.hold(sessions);
    // With true as its fifth argument makeRemote() starts the creation at once: the request is
    // awaited below before anything is sent.
    HarnessSession& mirror = HarnessSession::makeRemote(project, std::nullopt, true, std::nullopt, true, false);
    host->daemon.answer(sessionPath(mirror, "say"), {{200, "{}"}});
    ASSERT_TRUE(asked(sessions));
    EXPECT_TRUE(mirror.remoteLink->creating());
    EXPECT_TRUE(mirror.send("  hello  ", false, false));
    EXPECT_TRUE(mirror.send("and more", false, false));
    ASSERT_EQ(mirror.remoteLink->pendingItems.size(), 2u);
    EXPECT_EQ(mirror.items()[0].text(), "  hello  ") << "shown at once";
    const QString firstRow = mirror.remoteLink->pendingItems[0].id();
    host->daemon.release(sessions);
    ASSERT_TRUE(asked(sessionPath(mirror, "say"), 2));

    QStringList posted = host->routes();
    posted.removeIf([](const QString& route) { return route.startsWith("GET "); }); // the re-reads after each say
    // Two messages waited, yet there is one registration and one creation, followed by a "say" for
    // each message.
    EXPECT_EQ(posted, (QStringList {"PUT " + projectPath(), "POST " + sessions, "POST " + sessionPath(mirror, "say"),
                                    "POST " + sessionPath(mirror, "say")}));
    // The indexes follow the order just checked: 0 is the registration, 1 the creation, 2 the
    // first "say". The GET requests come only after a "say" and do not shift them.
    const HttpRequest& registration = host->daemon.received()[0].request;
    EXPECT_EQ(parseJson(registration.body),
              Json::parse(R"({"path": "/srv/app", "name": "server app", "origin": "project"})"));
    EXPECT_EQ(registration.header("authorization"), "Bearer host-token");
    const Json created = parseJson(host->daemon.received()[1].request.body);
    EXPECT_EQ(created["engine"], "claude");
    // The session takes the mirror's own id, so its routes are known before the host has answered.
    EXPECT_EQ(created["id"], uuidText(mirror.id).toStdString());
    EXPECT_EQ(created["permission"], "bypassPermissions");
    EXPECT_EQ(created["profileConnectors"], false) << "no such project in the store";
    // Values that are not set are left out of the body and not sent as null.
    for (const char* key : {"kind", "designID", "meeting", "prompt", "parent", "profile"})
        EXPECT_FALSE(created.contains(key)) << key;
    const Json first = parseJson(host->daemon.received()[2].request.body);
    EXPECT_EQ(first["text"], "  hello  ");
    EXPECT_EQ(first["attachments"], Json::array());
    EXPECT_FALSE(first.contains("requiresFullAccess"));
    // The row's id is "turn-" followed by the clientTurnID sent along. A row arriving from the
    // host under that id can so be recognized as this turn, as the second half of
    // ADeliveredTurnGivesWayToTheHostsRows shows.
    EXPECT_EQ("turn-" + first["clientTurnID"].get<std::string>(), firstRow.toStdString());
    EXPECT_EQ(host->lastBody(sessionPath(mirror, "say"))["text"], "and more");
    EXPECT_TRUE(mirror.remoteLink->created);
    EXPECT_FALSE(mirror.remoteLink->creating());
    EXPECT_EQ(mirror.name(), "Fresh chat") << "the host's answer is applied";
    // The outer optional is set and the inner one empty: the account is known, and it is the
    // default one, which has no name. Comparing with a plain std::nullopt would test the outer
    // level instead.
    EXPECT_EQ(mirror.remoteLink->profile, std::optional<std::optional<QString>>(std::optional<QString>()));
}

TEST_F(RemoteHostSessions, AFailedCreationIsTriedAgainWithTheNextTurn)
{
    const QString sessions = projectPath() + "/sessions";
    host->daemon.answer(projectPath(), {{200, "{}"}});
    host->daemon.answer(sessions, {{500, "boom"}, {200, "{}"}});
    HarnessSession& mirror = HarnessSession::makeRemote(project, std::nullopt, true, std::nullopt, false, false);
    host->daemon.answer(sessionPath(mirror, "say"), {{200, "{}"}});
    // No creation has been started before, so this turn starts it and meets the 500.
    EXPECT_TRUE(mirror.send("one", false, false));
    ASSERT_TRUE(waitUntil([&] { return !notes(mirror).isEmpty(); }));
    // The answer is no JSON error, so its body is shown as it stands.
    EXPECT_EQ(notes(mirror), QStringList {"boom"});
    EXPECT_FALSE(mirror.remoteLink->created);
    EXPECT_EQ(mirror.remoteLink->pendingItems.size(), 1u) << "the turn's row stays";
    EXPECT_TRUE(mirror.send("two", false, false));
    ASSERT_TRUE(asked(sessionPath(mirror, "say")));
    // One creation for each turn: the failed one did not keep the second from trying.
    EXPECT_EQ(host->daemon.requestsFor(sessions).size(), 2u);
    EXPECT_TRUE(mirror.remoteLink->created);
}

TEST_F(RemoteHostSessions, AMessageWhileTheHostReconnectsStaysInTheComposer)
{
    HarnessSession& mirror = createdMirror();
    // Only the event stream is cut. The daemon can still take requests, so its empty record at the
    // end shows that none was attempted.
    ASSERT_TRUE(host->events.drop());
    mirror.setDraft("keep me");
    EXPECT_FALSE(mirror.send("keep me", false, false));
    EXPECT_EQ(mirror.draft(), "keep me");
    EXPECT_TRUE(mirror.remoteLink->pendingItems.empty());
    ASSERT_FALSE(mirror.items().empty());
    EXPECT_EQ(mirror.items().back().text(), "Not sent — host offline");
    EXPECT_TRUE(mirror.items().back().isError());
    // Gives a request sent by mistake the time to arrive, since the check for none would otherwise
    // pass too early.
    settle(100);
    EXPECT_TRUE(host->daemon.received().empty());
}

TEST_F(RemoteHostSessions, FilesThatCannotGoToTheHostComeBackToTheComposer)
{
    struct Case {
        const char* name;
        bool readable;
        QString draftMeanwhile; // typed while the turn was on its way
        QString note;
        QString draft;
    };
    // The first case leaves the composer empty, so "look" comes back. In the second, text typed
    // meanwhile stays and "look" is not mixed into it.
    const Case cases[] = {
        {"an unreadable file", false, "", "could not read gone.txt: No such file or directory", "look"},
        {"a failed upload", true, "typed since", "no room", "typed since"},
    };
    for (const Case& c : cases) {
        HarnessSession& mirror = createdMirror();
        const QString path = file(c.readable ? "a.txt" : "gone.txt", c.readable ? "text" : QByteArray());
        if (!c.readable)
            QFile::remove(path);
        host->daemon.answer("/uploads", {{507, "no room"}});
        // Held so that the composer can be changed while the upload is still running.
        host->daemon.hold("/uploads");
        const HarnessAttachment sent {QUuid::createUuid(), QUrl::fromLocalFile(path), false, std::nullopt};
        mirror.setAttachments({sent});
        mirror.setDraft("look");
        EXPECT_TRUE(mirror.send("look", false, false)) << c.name;
        // The files leave the composer as soon as the turn is sent, which is why a failure has to
        // put them back.
        EXPECT_TRUE(mirror.attachments().empty()) << c.name;
        // This file only sits in the composer and is not sent, so it need not exist.
        const HarnessAttachment added {QUuid::createUuid(), QUrl::fromLocalFile("/tmp/b.txt"), false, std::nullopt};
        mirror.setAttachments({added});
        mirror.setDraft(c.draftMeanwhile);
        // An unreadable file fails before there is an upload to wait for, so only the other case
        // awaits and releases one.
        if (c.readable) {
            ASSERT_TRUE(asked("/uploads")) << c.name;
            host->daemon.release("/uploads");
        }
        ASSERT_TRUE(waitUntil([&] { return !notes(mirror).isEmpty(); })) << c.name;
        EXPECT_EQ(mirror.draft(), c.draft) << c.name << ": the text comes back only to an empty composer";
        // Unlike the text, the files come back even if the composer has been filled meanwhile: the
        // one sent, then the one added.
        ASSERT_EQ(mirror.attachments().size(), 2u) << c.name;
        EXPECT_EQ(mirror.attachments()[0].id, sent.id) << c.name << ": ahead of those added meanwhile";
        EXPECT_EQ(mirror.attachments()[1].id, added.id) << c.name;
        EXPECT_EQ(notes(mirror), QStringList {c.note}) << c.name;
        // The transcript put in has only the row h1, so a note that survives must be kept apart
        // from the host's rows.
        mirror.restoreTranscript({HarnessItem("h1", HarnessItem::Kind::assistant, "from the host")});
        EXPECT_EQ(notes(mirror), QStringList {c.note}) << c.name << ": the note stays through reloads";
        // The text does not go out without its file.
        EXPECT_TRUE(host->daemon.requestsFor(sessionPath(mirror, "say")).empty()) << c.name;
        HarnessSession::removeRemote(mirror);
    }
}

TEST_F(RemoteHostSessions, FilesGoUpInOrderAndAreKeptHere)
{
    HarnessSession& mirror = createdMirror();
    // The host's path has the first id in lower case and the second as written here. The store
    // files both under the upper-case form, so the case used by the host must not matter.
    const QString firstID = "0F8E2C1A-3B4D-4E5F-8A9B-0C1D2E3F4A5B";
    const QString secondID = "1A2B3C4D-5E6F-4A1B-9C2D-3E4F5A6B7C8D";
    const QString uploads = "/home/u/.local/share/mirovanti/hostd/uploads/";
    host->daemon.answer("/uploads",
                        {{200, QByteArray(R"({"upload": "up-1", "path": ")") + (uploads + firstID.toLower()).toUtf8()
                                   + R"(/shot.png"})"},
                         {200, QByteArray(R"({"upload": "up-2", "path": ")") + (uploads + secondID).toUtf8()
                                   + R"(/notes.txt"})"}});
    host->daemon.answer(sessionPath(mirror, "say"), {{200, "{}"}, {200, "{}"}});
    const QUrl shot = QUrl::fromLocalFile(file("shot.png", "PNG"));
    const QUrl notesFile = QUrl::fromLocalFile(file("notes.txt", "notes"));
    mirror.setAttachments({{QUuid::createUuid(), shot, true, std::nullopt},
                           {QUuid::createUuid(), notesFile, false, std::nullopt}});
    EXPECT_TRUE(mirror.send("two files", false, false));
    ASSERT_TRUE(asked(sessionPath(mirror, "say")));
    const auto sent = host->daemon.requestsFor("/uploads");
    // One request for each file, in the order of the attachments, with the name in a header and
    // the bytes as the plain body.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].request.header("x-filename"), "shot.png");
    EXPECT_EQ(sent[0].request.body, "PNG");
    EXPECT_EQ(sent[1].request.header("x-filename"), "notes.txt");
    EXPECT_EQ(sent[1].request.body, "notes");
    // The message refers to its files by the upload names the host gave out, not by path, and in
    // the same order.
    EXPECT_EQ(host->lastBody(sessionPath(mirror, "say"))["attachments"],
              Json::parse(R"([{"upload": "up-1"}, {"upload": "up-2"}])"));
    RemoteAttachmentStore& store = RemoteAttachmentStore::shared();
    // The folder and file name of the copy come from the path in the host's answer. The copy may
    // be finished after the message has gone out, so it is awaited.
    QFile kept(store.directory + "/" + firstID + "/shot.png");
    ASSERT_TRUE(waitUntil([&] { return kept.exists(); }));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "PNG");
    EXPECT_TRUE(QFileInfo::exists(store.directory + "/" + secondID + "/notes.txt"));
    // The text names the upload in lower case, as the host does. The copy kept above must be found
    // for it, or localize() would have to fetch the file from the host.
    store.localize("Attached:\n- " + uploads + firstID.toLower() + "/shot.png (image)", host->client);
    settle(50);
    for (const auto& received : host->daemon.received())
        EXPECT_FALSE(received.request.target.startsWith("/fs/read")) << "a page naming an upload sent from here";

    // Blank text with a file goes as it is.
    host->daemon.answer("/uploads", {{200, R"({"upload": "up-3", "path": "/srv/elsewhere/x"})"}});
    // The path in this answer lies outside the uploads folder and holds no id. The turn still goes
    // out, since the message needs only the upload's name.
    mirror.setAttachments({{QUuid::createUuid(), QUrl::fromLocalFile(file("x", "x")), false, std::nullopt}});
    EXPECT_TRUE(mirror.send("  ", false, false));
    ASSERT_TRUE(asked(sessionPath(mirror, "say"), 2));
    EXPECT_EQ(host->lastBody(sessionPath(mirror, "say"))["text"], "  ");
    EXPECT_EQ(host->lastBody(sessionPath(mirror, "say"))["attachments"], Json::parse(R"([{"upload": "up-3"}])"));
}

TEST_F(RemoteHostSessions, ADeliveredTurnGivesWayToTheHostsRows)
{
    HarnessSession& mirror = createdMirror();
    const QString items = "/sessions/" + uuidText(mirror.id) + "/items?limit=200";
    // The host's row is called h1 and not by the pending row's id, so the two cannot be matched.
    // The delivered turn has to leave pendingItems by itself, or "hi" would show twice.
    host->daemon.answer(items, {{200, R"({"items": [{"id": "h1", "kind": "user", "text": "hi"}], "hasMore": false})"}});
    host->daemon.answer(sessionPath(mirror, "say"), {{200, "{}"}});
    EXPECT_TRUE(mirror.send("hi", false, false));
    ASSERT_TRUE(asked(items));
    ASSERT_TRUE(waitUntil([&] { return mirror.items().size() == 1 && mirror.items()[0].id() == "h1"; }));
    EXPECT_TRUE(mirror.remoteLink->pendingItems.empty());

    // The host's copy of the row came first: nothing to read again.
    host->daemon.hold(sessionPath(mirror, "say"));
    EXPECT_TRUE(mirror.send("again", false, false));
    ASSERT_TRUE(asked(sessionPath(mirror, "say"), 2));
    // With the answer to "say" held back the turn is still pending. Its row id is used to play the
    // host's copy arriving first.
    const QString row = mirror.remoteLink->pendingItems.at(0).id();
    mirror.remoteUpsert(HarnessItem(row, HarnessItem::Kind::user, "again"));
    host->daemon.release(sessionPath(mirror, "say"));
    settle(100);
    // The count stays at the 1 of the first turn. With the copy already here, the answer to "say"
    // asks for nothing more.
    EXPECT_EQ(host->daemon.requestsFor(items).size(), 1u);
}

TEST_F(RemoteHostSessions, AFailedSayKeepsItsRowAndNote)
{
    HarnessSession& mirror = createdMirror();
    // The first turn is refused and the second delivered, so a failed and a delivered turn meet in
    // pendingItems.
    host->daemon.answer(sessionPath(mirror, "say"), {{500, "refused"}, {200, "{}"}});
    host->daemon.answer("/sessions/" + uuidText(mirror.id) + "/items?limit=200",
                        {{200, R"({"items": [], "hasMore": false})"}});
    EXPECT_TRUE(mirror.send("first", false, false));
    ASSERT_TRUE(waitUntil([&] { return !notes(mirror).isEmpty(); }));
    const QString failed = mirror.remoteLink->pendingItems.at(0).id();
    EXPECT_TRUE(mirror.send("second", false, false));
    // Only the delivered second turn leads to a re-read, so this request marks that its "say" has
    // succeeded.
    ASSERT_TRUE(asked("/sessions/" + uuidText(mirror.id) + "/items?limit=200"));
    ASSERT_TRUE(waitUntil([&] { return mirror.remoteLink->pendingItems.size() == 1; }));
    EXPECT_EQ(mirror.remoteLink->pendingItems[0].id(), failed) << "the later send removes only its own row";
    QStringList shown;
    for (const HarnessItem& item : mirror.items())
        shown << item.text();
    // The host lists no rows, so "second" disappears once it is delivered. The failed turn and its
    // note exist only here and must outlast the re-read.
    EXPECT_EQ(shown, (QStringList {"first", "refused"}));
}

TEST_F(RemoteHostSessions, AnAnswerTakesTheQuestionAndCountsAsActivity)
{
    HarnessSession& mirror = createdMirror();
    mirror.applyRemote(Json::parse(R"({"userQuestions": [{"id": "q1", "questions": [{"question": "Which?"}]}]})"));
    ASSERT_EQ(mirror.userQuestions().size(), 1u);
    // A day back, so that only a new stamp set by the answer can reach the time taken on the next
    // line.
    mirror.activityClock.lastActivity = QDateTime::currentDateTimeUtc().addDays(-1);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    host->daemon.answer(sessionPath(mirror, "answer"), {{200, "{}"}});
    // "q1" names the set of questions, while each answer is filed under the text of its question.
    QFuture<bool> answered = mirror.remoteLink->answer(mirror, "q1", {{"Which?", "That one"}});
    ASSERT_TRUE(waitUntil([&] { return answered.isFinished(); }));
    EXPECT_TRUE(answered.result());
    EXPECT_TRUE(mirror.userQuestions().empty());
    EXPECT_GE(mirror.activityClock.lastActivity, before);
}

TEST_F(RemoteHostSessions, APeerMessageTheHostCannotTakeIsReportedToItsSender)
{
    HarnessSession& mirror = createdMirror();
    mirror.setDraft("mine");
    // The two refusals differ in what they leave behind: an unknown list leaves the mirror as it
    // was, a lost stream adds an error row. Both return false to the sender, and neither touches
    // the user's draft.
    RemoteSessionLoading::state(project.id).knowsList = false;
    EXPECT_FALSE(mirror.receive("Planner", QUuid::createUuid(), "do this")) << "the list is loading";
    EXPECT_TRUE(mirror.items().empty());
    EXPECT_EQ(mirror.draft(), "mine");

    // The list is known again, so the second refusal can only come from the dropped stream.
    RemoteSessionLoading::state(project.id).knowsList = true;
    ASSERT_TRUE(host->events.drop());
    EXPECT_FALSE(mirror.receive("Planner", QUuid::createUuid(), "do this")) << "the stream reconnects";
    ASSERT_EQ(mirror.items().size(), 1u);
    EXPECT_EQ(mirror.items()[0].text(), "Not sent — host offline");
    EXPECT_EQ(mirror.draft(), "mine");
    // The refused message is not kept for later delivery, so a sender that tries again does not
    // cause it to arrive twice.
    EXPECT_TRUE(mirror.remoteLink->pendingItems.empty());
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
    // The mirror is removed only once the host has confirmed the close.
    EXPECT_TRUE(HarnessSession::thread(failingID, project.id)) << "a failed close leaves the mirror";

    HarnessSession& closing = createdMirror();
    // The id is copied because a successful close removes the mirror. The later checks use the
    // copy, and build the path from it instead of calling sessionPath(), which reads the mirror.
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
    // A 404 without a JSON error is taken as a host that lacks this route, so the user is asked to
    // update it and does not see the page's text.
    host->daemon.answer(sessionPath(mirror, "cancel-queued"), {{404, "<html>not here</html>"}, {200, "{}"}});
    // The second call finds the first request still running and adds none, so the 200 is left for
    // the edit below.
    mirror.cancelQueuedTurn(turn);
    mirror.cancelQueuedTurn(turn);
    ASSERT_TRUE(waitUntil([&] { return !notes(mirror).isEmpty(); }));
    EXPECT_EQ(host->daemon.requestsFor(sessionPath(mirror, "cancel-queued")).size(), 1u) << "one request while it runs";
    EXPECT_EQ(notes(mirror), QStringList {"Update Mirovanti host on this server to remove or edit queued messages."});
    // A turn the host did not give back stays in the queue.
    EXPECT_EQ(mirror.queuedTurns().size(), 1u);

    // Editing takes the turn back over the same route. Once the host agrees, the turn leaves the
    // queue and its text goes into the composer.
    mirror.editQueuedTurn(turn);
    ASSERT_TRUE(waitUntil([&] { return mirror.queuedTurns().empty(); }));
    EXPECT_EQ(host->lastBody(sessionPath(mirror, "cancel-queued")), Json({{"turn", uuidText(turn)}}));
    EXPECT_EQ(mirror.draft(), "wait");
}

TEST_F(RemoteHostSessions, AnAccountMoveGoesThroughTheHostWhenItCan)
{
    withCapabilities(host->daemon, true);
    HarnessSession& mirror = createdMirror();
    // The session starts on "work", so moving it to the default account, given as std::nullopt, is
    // a real change.
    mirror.remoteLink->profile = std::optional<QString>("work");
    mirror.setBusy(true);
    host->daemon.answer(sessionPath(mirror, "profile"), {{200, R"({"mode": "native", "profile": null})"}});
    // Held so that the second change below falls into the time of the first.
    host->daemon.hold(sessionPath(mirror, "profile"));
    int commits = 0;
    // The commit stands for the change of the project's default account. Counting the calls shows
    // when it happens: after the host has moved the conversation, not when the change is
    // requested.
    const auto commit = [&] { ++commits; };
    HarnessSession::changeProjectProfile(HarnessProvider::claude, std::nullopt, project, true,
                                         EngineProfileSwitch::Scope::conversation, commit);
    ASSERT_TRUE(asked(sessionPath(mirror, "profile")));
    // A second change of the project while the first runs does nothing.
    HarnessSession::changeProjectProfile(HarnessProvider::claude, std::nullopt, project, true,
                                         EngineProfileSwitch::Scope::conversation, commit);
    // Neither call has committed yet. The second is dropped and not queued, as one commit and one
    // request in the end confirm.
    EXPECT_EQ(commits, 0);
    host->daemon.release(sessionPath(mirror, "profile"));
    ASSERT_TRUE(waitUntil([&] { return commits == 1; }));
    EXPECT_EQ(host->daemon.requestsFor(sessionPath(mirror, "profile")).size(), 1u);
    // The capabilities are read from the host once.
    EXPECT_EQ(host->daemon.requestsFor("/host/info").size(), 1u);
    EXPECT_EQ(host->lastBody(sessionPath(mirror, "profile")), Json({{"stop", true}}))
        << "confirmed while busy: the host stops the turn; the default account has no name";
    EXPECT_EQ(notes(mirror), QStringList {"Continuing on Default."});
    EXPECT_EQ(mirror.remoteLink->profile, std::optional<std::optional<QString>>(std::optional<QString>()));
    // The project has to be released here, since a project still switching ignores further
    // changes.
    EXPECT_FALSE(HarnessSession::switchingProjects().contains(project.id));

    // With nothing left to move, the default alone changes.
    mirror.setBusy(false);
    // The mirror is already on the default account, so no request is needed and the commit runs
    // within the call: the count is 2 without any waiting.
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
    // In the first two cases the host cannot move conversations: this one stays on "work", but the
    // commit runs, because new sessions can use the other account. In the other three the move
    // failed, so the default stays as it was and commits is 0.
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
        // Each case has a host of its own, so neither capabilities nor recorded requests carry
        // over.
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
        // With the stream cut the mirror adds an offline row of its own, so the note of the switch
        // is the second one. Waiting for a single note could end too early.
        ASSERT_TRUE(waitUntil([&] { return notes(mirror).size() > (c.offline ? 1 : 0); })) << c.name;
        // The switch is over only when the project has left switchingProjects(). The commits are
        // counted after that, so a late one would be seen.
        ASSERT_TRUE(waitUntil([&] { return !HarnessSession::switchingProjects().contains(project.id); })) << c.name;
        EXPECT_EQ(notes(mirror).back(), c.note) << c.name;
        EXPECT_EQ(notes(mirror).size(), c.offline ? 2 : 1) << "and the mirror's own offline row";
        EXPECT_EQ(mirror.items().back().isError(), c.isError) << c.name;
        EXPECT_EQ(commits, c.commits) << c.name;
        const auto asks = fresh.daemon.requestsFor(sessionPath(mirror, "profile"));
        // The profile route is asked only in the two cases that prepare an answer for it. In the
        // others the decision falls before that request.
        EXPECT_EQ(asks.size(), c.profile ? 1u : 0u) << c.name;
        if (!asks.empty()) {
            EXPECT_EQ(asks.front().request.body, "{}") << "not confirmed: no stop";
        }
        // The cases share the project, so a mirror left behind would take part in the next case's
        // switch.
        HarnessSession::removeRemote(mirror);
    }
}

TEST_F(RemoteHostSessions, QuickRenamesReachTheHostInOrder)
{
    withCapabilities(host->daemon, true);
    HarnessSession& mirror = createdMirror();
    host->daemon.answer(sessionPath(mirror, "title"), {{200, "{}"}, {200, "{}"}});
    // Both calls are made without waiting in between. If the second overtook the first, the host
    // would end up with "First".
    mirror.remoteLink->rename(mirror, "First");
    mirror.remoteLink->rename(mirror, "Second");
    ASSERT_TRUE(asked(sessionPath(mirror, "title"), 2));
    const auto renames = host->daemon.requestsFor(sessionPath(mirror, "title"));
    EXPECT_EQ(parseJson(renames[0].request.body), Json({{"title", "First"}}));
    EXPECT_EQ(parseJson(renames[1].request.body), Json({{"title", "Second"}}));
}

TEST_F(RemoteHostSessions, ATitleGivenHereIsDroppedOnceAHostThatKeepsTitlesHasIt)
{
    struct Case {
        const char* name;
        bool keepsTitles;
        QString serverTitle;
        bool kept;
    };
    const Case cases[] = {
        {"the same title on a host that keeps titles", true, "Mine", false},
        {"another title", true, "Theirs", true},
        {"a host that cannot keep titles", false, "Mine", true},
    };
    for (const Case& c : cases) {
        ConnectedHost fresh;
        // Both kinds of host send a list here, so a host without "session-titles" is known to lack
        // it and not merely unread.
        fresh.daemon.capabilities(c.keepsTitles ? std::optional(QStringList {"session-titles"})
                                                : std::optional(QStringList {"session-profile-switch"}));
        // localTitle() returns its result directly, so the capabilities have to be known before it
        // is called.
        QFuture<RemoteSessionBinding::CapabilityState> read = fresh.binding.readCapabilities(false);
        ASSERT_TRUE(waitUntil([&] { return read.isFinished(); })) << c.name;
        RemoteSessionLink link(project, &fresh.binding, true);
        const QUuid id = QUuid::createUuid();
        const QString key = "remoteSessionTitle.h1." + uuidText(id);
        Defaults::standard().setValue(key, QStringLiteral("Mine"));
        // Asking has an effect: if the host keeps titles and already reports "Mine", the stored
        // copy is deleted and nothing returned. With "Theirs" the host does not have this title
        // yet, and a host that cannot keep titles would lose it, so both keep the copy.
        EXPECT_EQ(link.localTitle(id, c.serverTitle), c.kept ? std::optional<QString>("Mine") : std::nullopt) << c.name;
        EXPECT_EQ(Defaults::standard().storedString(key).has_value(), c.kept) << c.name;
    }
}

TEST_F(RemoteHostSessions, AnAgySessionWaitsForTheHostsCapabilities)
{
    host->daemon.answer("/host/info", {{503, {}}});
    HarnessSession& mirror = HarnessSession::makeRemote(project, std::nullopt, true, std::nullopt, false, false);
    // Set before the first turn, because the engine decides whether the creation must wait for the
    // capabilities.
    mirror.remoteLink->engine = HarnessProvider::gemini;
    EXPECT_TRUE(mirror.send("hello", false, false));
    ASSERT_TRUE(waitUntil([&] { return !notes(mirror).isEmpty(); }));
    EXPECT_EQ(notes(mirror), QStringList {"The session runtime is not connected."});
    // Had the creation begun, the PUT that registers the project would be listed here as well.
    EXPECT_EQ(host->routes(), QStringList {"GET /host/info"}) << "no creation";
}

TEST_F(RemoteHostSessions, AClosingWaitsForTheCreationAndAFailedOneSendsNoClose)
{
    const QString sessions = projectPath() + "/sessions";
    host->daemon.answer(projectPath(), {{200, "{}"}, {200, "{}"}});
    host->daemon.answer(sessions, {{200, "{}"}, {500, "boom"}});
    for (const bool succeeds : {true, false}) {
        // Held before makeRemote(), which starts the creation at once here, and set anew in each
        // round because the round before released it.
        host->daemon.hold(sessions);
        HarnessSession& mirror = HarnessSession::makeRemote(project, std::nullopt, true, std::nullopt, true, false);
        // The id and the close path are taken now, as the mirror is gone after a successful close.
        const QUuid id = mirror.id;
        const QString close = sessionPath(mirror, "close");
        host->daemon.answer(close, {{200, ""}});
        // Both rounds use the same daemon, so the second one waits for the second creation request
        // in all.
        ASSERT_TRUE(asked(sessions, succeeds ? 1 : 2));
        HarnessSession::close(id, project.id);
        settle(50);
        EXPECT_TRUE(host->daemon.requestsFor(close).empty()) << "not while the creation runs";
        host->daemon.release(sessions);
        if (succeeds) {
            ASSERT_TRUE(waitUntil([&] { return !HarnessSession::thread(id, project.id); }));
            // The close is the last request, so it went out after the creation had been answered.
            EXPECT_EQ(host->routes().last(), "POST " + close);
        } else {
            ASSERT_TRUE(waitUntil([&] { return !notes(mirror).isEmpty(); }));
            EXPECT_TRUE(HarnessSession::thread(id, project.id)) << "the mirror stays";
            // The session never came to exist on the host, so there is nothing to close there. The
            // path holds this mirror's id, so the close of the first round does not count.
            EXPECT_TRUE(host->daemon.requestsFor(close).empty());
        }
    }
}
