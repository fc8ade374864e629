// A team project's presence connection against the team service's socket on
// this machine: what it asks for, what it announces, what it takes from
// teammates and how it waits between failed connections.

#include "app/Team/RepoIdentity.h"
#include "app/Team/TeamPresence.h"
#include "app/Team/TeamPresencePresentation.h"
#include "app/Views/TeamPresence/TeamActiveMembers.h"
#include "app/Views/TeamPresence/TeamPresencePopover.h"
#include "app/Views/TeamPresence/TeamThreadRows.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "tests/app/Team/TeamGitFixture.h"
#include "tests/support/FakeTeamService.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QLabel>

#include <QDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace mirovanti;
using mirovanti::test::waitUntil;

namespace {

// Drives a TeamPresence against a fake service on a local socket, with a real clone behind the
// repository id. The hooks answer from the fixture's fields: token is the sign-in state, alive
// lists running conversations, and heard records teammates' claims. Timers are not started but
// noted in waits, so a test checks a delay and then fires the timer itself with start(0). Most
// tests call open(), which waits for the socket and a first snapshot, then act on the presence or
// speak as the service and compare what arrived. The presentation helpers and the popover are
// tested at the end.
class TeamPresenceTest : public test::TeamGitFixture {
protected:
    WorktreeSteps& runner() override { return RepoIdentity::steps(); }

    void SetUp() override
    {
        // The base goes first: it makes the clone and the counting runner that the id lookup below
        // needs.
        test::TeamGitFixture::SetUp();
        qputenv("MIROVANTI_TEAM_ORIGIN", service.origin().toUtf8());
        m_savedStart = TeamPresence::startTimer();
        // Nothing waits by itself: the test sees each wait and skips it.
        TeamPresence::startTimer() = [this](QTimer& timer, int ms) { waits.push_back({ &timer, ms }); };
        // These lambdas hold this, so TearDown has to drop them before the fixture goes away.
        TeamPresence::hooks() = { [this] { return token; },
                                  [this](const QUuid& conversation) { return alive.contains(conversation); },
                                  [this](const QString& path, const RemoteClaim& claim, const QUuid& project) {
                                      heard << path + "|" + claim.user.name + "|" + (project == projectID ? "mine" : "other");
                                  } };
        // Resolving the id up front lets a presence for clone() open its socket without waiting
        // for git.
        repo = RepoIdentity::id(clone()).value_or(QString());
        ASSERT_FALSE(repo.isEmpty());
    }

    void TearDown() override
    {
        // The project is forgotten while the hooks, the timer override and the service address are
        // still in place.
        TeamPresence::forget(projectID);
        TeamPresence::hooks() = {};
        TeamPresence::startTimer() = m_savedStart;
        qunsetenv("MIROVANTI_TEAM_ORIGIN");
        test::TeamGitFixture::TearDown();
    }

    // The project's presence, once its socket is open and has had a snapshot.
    TeamPresence* open(const QString& snapshot = QStringLiteral(R"({"type":"snapshot"})"))
    {
        // Compared with a count rather than with zero, so open() also works in a test that has had
        // earlier connections.
        const size_t before = service.connections.size();
        TeamPresence* presence = TeamPresence::presence(projectID, clone(), QStringLiteral("T"));
        EXPECT_TRUE(presence);
        EXPECT_TRUE(waitUntil([&] { return service.connections.size() > before; }));
        // A failed EXPECT does not leave the function, so the count is tested again. Without a new
        // connection the caller gets null, which its ASSERT_TRUE reports.
        return presence && service.connections.size() > before ? greet(presence, snapshot) : nullptr;
    }

    // Sends text as the service and returns once the presence emits changed. The signal is
    // connected before sending so it cannot be missed, and disconnected before applied goes out of
    // scope, because the lambda refers to that local. The message has to be one that emits
    // changed, or the wait fails; a teammate event that is then ignored still does.
    TeamPresence* greet(TeamPresence* presence, const QString& snapshot)
    {
        bool applied = false;
        const QMetaObject::Connection seen = QObject::connect(presence, &TeamPresence::changed, [&] { applied = true; });
        service.sendText(snapshot);
        EXPECT_TRUE(waitUntil([&] { return applied; }));
        QObject::disconnect(seen);
        return presence;
    }

    // Every message the newest connection received from now on, parsed.
    std::vector<Json> sentAfter(qsizetype count)
    {
        // count is a position in what this connection has received, usually receivedCount() noted
        // before the step under test.
        std::vector<Json> events;
        for (const QString& text : service.connections.back()->received.mid(count))
            events.push_back(Json::parse(text.toStdString()));
        return events;
    }
    // Counts the newest connection only, so a number noted before a reconnection means nothing
    // after it.
    qsizetype receivedCount() const { return service.connections.back()->received.size(); }

    // Sends a teammate's event and waits until it is applied.
    void fromService(TeamPresence* presence, const QString& text)
    {
        greet(presence, text);
    }

    // Waits until the service has had `count` more messages than `from`.
    bool receives(qsizetype from, qsizetype count)
    {
        return waitUntil([&] { return receivedCount() >= from + count; });
    }

    test::FakeTeamService service;
    // A new id for each test keeps presences, which are looked up by project, from mixing.
    QUuid projectID = QUuid::createUuid();
    // Empty means signed out.
    std::optional<QString> token = QStringLiteral("tok");
    // A claim whose conversation is not in here is released at the next snapshot instead of
    // renewed.
    QSet<QUuid> alive;
    QStringList heard;
    QString repo;
    // Each timer with the delay in milliseconds it was asked to wait, oldest first. The pointers
    // do not own the timers.
    std::vector<std::pair<QTimer*, int>> waits;

private:
    std::function<void(QTimer&, int)> m_savedStart;
};

// Builds a teammate's claim; %3 serves twice, so user u1 is shown as u1 Teammate. The values go
// into the JSON unescaped, so a caller that wants special characters passes them as JSON escapes.
QString claimEvent(const QString& repo, const QString& path, const QString& user, const QString& client,
                   const QString& threadName = QStringLiteral("Fix login"))
{
    return QStringLiteral(R"({"type":"claim","repo":"%1","path":"%2","thread":{"id":"X1","name":"%5","kind":"build"},)"
                          R"("at":1700000000,"user":{"id":"%3","name":"%3 Teammate"},"client":"%4"})")
        .arg(repo, path, user, client, threadName);
}

TEST_F(TeamPresenceTest, TheSocketAsksForTheTeamsRepositoryWithTheBearerToken)
{
    // Removing the stored id forces a new one to be made, as on a first run.
    Defaults::standard().remove(QStringLiteral("teamPresenceClientID"));
    TeamPresence* presence = open();
    ASSERT_TRUE(presence);
    const QString client = Defaults::standard().storedString(QStringLiteral("teamPresenceClientID")).value_or(QString());
    // Going through QUuid and back gives the same text only for a valid id in upper case without
    // braces.
    EXPECT_EQ(client, QUuid(client).toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(TeamPresence::clientID(), client) << "made once";
    const QNetworkRequest& request = service.connections.back()->request;
    EXPECT_EQ(request.url().path(), "/teams/T/presence");
    EXPECT_EQ(request.url().query(), "repo=" + repo + "&client=" + client);
    EXPECT_EQ(presence->presenceURL()->scheme(), "ws");
    EXPECT_EQ(request.rawHeader("Authorization"), "Bearer tok");

    EXPECT_EQ(TeamPresence::presence(projectID, clone(), QStringLiteral("T")), presence) << "the same inputs";
    EXPECT_EQ(service.connections.size(), 1u) << "one socket";
    EXPECT_FALSE(TeamPresence::presence(QUuid::createUuid(), clone(), QString())) << "no team";

    alive.insert(QUuid { "{00000000-0000-0000-0000-0000000000a1}" });
    // Gives the sign-out below something to release.
    presence->claim(QStringLiteral("src/a.c"), *alive.begin(), QStringLiteral("Parser"), QStringLiteral("build"));
    ASSERT_TRUE(receives(0, 1));
    token.reset();
    // Only the token hook has changed so far; asking for the presence again is what ends the old
    // one.
    EXPECT_FALSE(TeamPresence::presence(projectID, clone(), QStringLiteral("T"))) << "signed out";
    EXPECT_FALSE(TeamPresence::existing(projectID));
    ASSERT_TRUE(waitUntil([&] { return service.connections.back()->closeCode.has_value(); }));
    // 1000 is the WebSocket code for a normal closure.
    EXPECT_EQ(*service.connections.back()->closeCode, 1000);
    const std::vector<Json> last = sentAfter(1);
    ASSERT_EQ(last.size(), 1u) << "the claim released before the close";
    EXPECT_EQ(last[0].dump(), R"({"path":"src/a.c","repo":")" + repo.toStdString() + R"(","type":"release"})");
}

// The token comes from the keychain after the project was first shown: its arrival, a new account's token
// and a sign-out each remake or forget the presence without waiting for the project to be asked for again.
TEST_F(TeamPresenceTest, ATokenArrivingLaterReachesTheProjectsAskedForWithoutIt)
{
    token.reset();
    // The request gives nothing, but the project is remembered, which is what lets tokenChanged()
    // open it later.
    EXPECT_FALSE(TeamPresence::presence(projectID, clone(), QStringLiteral("T")));
    TeamPresence::tokenChanged();
    EXPECT_FALSE(TeamPresence::existing(projectID)) << "still no token";

    // The first token creates the presence and the second replaces it. Both need a new socket,
    // because the Authorization header is sent with the handshake.
    for (const QString& next : { QStringLiteral("tok2"), QStringLiteral("tok3") }) {
        token = next;
        const size_t before = service.connections.size();
        TeamPresence::tokenChanged();
        ASSERT_TRUE(TeamPresence::existing(projectID)) << next.toStdString();
        ASSERT_TRUE(waitUntil([&] { return service.connections.size() > before; }));
        EXPECT_EQ(service.connections.back()->request.rawHeader("Authorization"), "Bearer " + next.toUtf8());
    }
    // front() is the socket opened with tok2, which the presence for tok3 took over from.
    EXPECT_TRUE(waitUntil([&] { return service.connections.front()->closeCode.has_value(); })) << "replaced";

    token.reset();
    TeamPresence::tokenChanged();
    EXPECT_FALSE(TeamPresence::existing(projectID)) << "signed out";
    token = QStringLiteral("tok4");
    TeamPresence::tokenChanged();
    EXPECT_TRUE(TeamPresence::existing(projectID)) << "signed in again";

    // Unlike a sign-out, after which the next token brought the project back, forget() also ends
    // the remembering.
    TeamPresence::forget(projectID);
    TeamPresence::tokenChanged();
    EXPECT_FALSE(TeamPresence::existing(projectID)) << "a forgotten project is not asked for";
}

// Teammates are listed once each, by name, and two of the same name by their ids.
TEST_F(TeamPresenceTest, MembersAreOrderedByNameThenId)
{
    TeamPresence* presence = open();
    ASSERT_TRUE(presence);
    const auto claim = [&](const QString& path, const QString& id, const QString& name) {
        return QStringLiteral(R"({"type":"claim","repo":"%1","path":"%2","thread":{"id":"X","name":"W","kind":"build"},)"
                              R"("at":1700000000,"user":{"id":"%3","name":"%4"},"client":"C-%3"})")
            .arg(repo, path, id, name);
    };
    // Four entries make three members: u2 holds two files but counts once, and Ann is known only
    // from a task. The two Sams come in the opposite order of their ids, so keeping the order of
    // arrival would fail.
    fromService(presence,
                QStringLiteral(R"({"type":"snapshot","claims":[%1,%2,%3],"tasks":[{"type":"task","repo":"%4",)"
                               R"("task":"T1","state":"doing","user":{"id":"u0","name":"Ann"}}]})")
                    .arg(claim("a.c", "u2", "Sam"), claim("b.c", "u1", "Sam"), claim("c.c", "u2", "Sam"), repo));
    QStringList order;
    for (const PresenceUser& member : presence->members())
        order << member.name + "/" + member.id;
    EXPECT_EQ(order, QStringList({ "Ann/u0", "Sam/u1", "Sam/u2" }));
}

TEST_F(TeamPresenceTest, OwnClaimsAndTasksAreAnnouncedAndRenewed)
{
    TeamPresence* presence = open();
    ASSERT_TRUE(presence);
    const QUuid working = QUuid::createUuid();
    const QUuid ended = QUuid::createUuid();
    alive.insert(working);
    // Three claims that are refused silently: an empty kind, a thread name of blanks only, and an
    // absolute path.
    presence->claim(QStringLiteral("src/none.c"), working, QStringLiteral("Parser"), QString());
    presence->claim(QStringLiteral("src/blank.c"), working, QStringLiteral("  \n"), QStringLiteral("build"));
    presence->claim(QStringLiteral("/etc/hosts"), working, QStringLiteral("Parser"), QStringLiteral("build"));
    presence->task(QStringLiteral("T1"), false); // never taken
    // Whole seconds, like the time in the message, so the later comparison also holds within the
    // same second.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    presence->claim(QStringLiteral("src/a.c"), working, QString(100, 'n'), QStringLiteral("build"));
    ASSERT_TRUE(receives(0, 1));
    std::vector<Json> sent = sentAfter(0);
    // The socket keeps order, so src/a.c being the sole message shows that the calls before it
    // sent nothing.
    ASSERT_EQ(sent.size(), 1u) << "nothing for the refused claims nor the untaken task";
    EXPECT_EQ(sent[0]["path"], "src/a.c");
    EXPECT_EQ(sent[0]["repo"], repo.toStdString());
    EXPECT_EQ(sent[0]["thread"]["id"], working.toString(QUuid::WithoutBraces).toUpper().toStdString());
    // The 100 letters given are cut to 80.
    EXPECT_EQ(sent[0]["thread"]["name"], std::string(80, 'n'));
    EXPECT_EQ(sent[0]["thread"]["kind"], "build");
    EXPECT_GE(sent[0]["at"].get<qint64>(), before);
    EXPECT_TRUE(sent[0]["at"].is_number_integer());

    // This conversation is not in alive, yet its first claim goes out; whether it still runs is
    // asked when claims are renewed.
    presence->claim(QStringLiteral("src/b.c"), ended, QStringLiteral("Old"), QStringLiteral("research"));
    presence->task(QStringLiteral("T2"), true);
    ASSERT_TRUE(receives(1, 2));
    const qsizetype atSnapshot = receivedCount();
    // A snapshot replaces what is known of teammates and also makes the presence announce its own
    // state again. Of the three messages that follow, src/a.c is renewed, src/b.c is released
    // because its conversation ended, and T2 is repeated.
    fromService(presence,
                QStringLiteral(R"({"type":"snapshot","claims":[%1],"tasks":[{"type":"task","repo":"%2","task":"T7",)"
                               R"("state":"doing","user":{"id":"u2","name":"Bo"}}]})")
                    .arg(claimEvent(repo, "src/z.c", "u3", "C3"), repo));
    EXPECT_EQ(presence->claims().keys(), QStringList { "src/z.c" });
    EXPECT_EQ(presence->tasks().value("T7").name, "Bo");
    ASSERT_TRUE(receives(atSnapshot, 3));
    QStringList kinds;
    for (const Json& event : sentAfter(atSnapshot))
        kinds << QString::fromStdString(event["type"].get<std::string>() + ":"
                                        + (event.contains("path") ? event["path"].get<std::string>()
                                                                  : event["task"].get<std::string>() + "/"
                                                                      + event["state"].get<std::string>()));
    EXPECT_EQ(kinds, QStringList({ "claim:src/a.c", "release:src/b.c", "task:T2/doing" }));

    ASSERT_FALSE(waits.empty());
    // The first timer noted is the heartbeat, at 720 seconds or 12 minutes; start(0) fires it
    // without that wait.
    QTimer* heartbeat = waits.front().first;
    EXPECT_EQ(waits.front().second, 720 * 1000);
    const qsizetype atBeat = receivedCount();
    heartbeat->start(0);
    ASSERT_TRUE(receives(atBeat, 1));
    EXPECT_EQ(sentAfter(atBeat)[0]["path"], "src/a.c") << "the heartbeat renews the live claim";
}

TEST_F(TeamPresenceTest, TeammatesEventsAreTakenBoundedAndTheirOwnIgnored)
{
    TeamPresence* presence = open();
    ASSERT_TRUE(presence);
    const QString own = TeamPresence::clientID();
    fromService(presence, claimEvent(repo, "src/a.c", "u1", "C1"));
    EXPECT_EQ(heard, QStringList { "src/a.c|u1 Teammate|mine" });
    // The user is the same, but client C9 did not make the claim that C1 holds, so the release has
    // no effect.
    fromService(presence, QStringLiteral(R"({"type":"release","repo":"%1","path":"src/a.c","user":{"id":"u1","name":"u1 Teammate"},"client":"C9"})").arg(repo));
    EXPECT_TRUE(presence->claims().contains("src/a.c")) << "released by another computer of the same user";
    // The client id decides here, not the user: u1 is a teammate, yet the event carries this
    // computer's own id.
    fromService(presence, claimEvent(repo, "src/own.c", "u1", own));
    EXPECT_FALSE(presence->claims().contains("src/own.c")) << "this computer's own";
    fromService(presence, QStringLiteral(R"({"type":"task","repo":"%1","task":"T1","state":"doing","user":{"id":"u4","name":"Di"},"client":"%2"})").arg(repo, own));
    EXPECT_TRUE(presence->tasks().isEmpty());
    fromService(presence, claimEvent(repo, "src/b.c", "u0", "C0", QString(500, 'x')));
    // The doubled backslashes leave JSON escapes in the text, which parsing turns into an escape
    // character and a line separator. Both are removed and the visible [31m stays.
    fromService(presence, claimEvent(repo, "src/c.c", "u0", "C0", "red\\u001b[31m\\u2028name"));
    EXPECT_EQ(presence->claims().value("src/b.c").thread.name.size(), 80);
    EXPECT_EQ(presence->claims().value("src/c.c").thread.name, "red[31mname");
    // handle() takes the text directly, so there is no signal to wait for. Neither broken JSON nor
    // an unknown type may throw or change the members.
    presence->handle(QStringLiteral("{not json"));
    presence->handle(QStringLiteral(R"({"type":"wave"})"));
    // u4 is missing because its task carried this computer's client id.
    EXPECT_EQ(presence->members(), (QList<PresenceUser> { { "u0", "u0 Teammate" }, { "u1", "u1 Teammate" } }));

    presence->handle(QStringLiteral(R"({"type":"handoff","id":"../x"})"));
    EXPECT_TRUE(presence->pendingHandoffIDs().isEmpty());
    // The list keeps the newest 200 of 250, so h1 to h50 are dropped and h51 comes first.
    for (int n = 1; n <= 250; ++n)
        presence->handle(QStringLiteral(R"({"type":"handoff","id":"h%1"})").arg(n));
    ASSERT_EQ(presence->pendingHandoffIDs().size(), 200);
    EXPECT_EQ(presence->pendingHandoffIDs().first(), "h51");

    const QUuid mine = QUuid::createUuid();
    alive.insert(mine);
    // Claimed while writing is still allowed, so close() later has a claim it would normally
    // release.
    presence->claim(QStringLiteral("src/mine.c"), mine, QStringLiteral("Mine"), QStringLiteral("build"));
    ASSERT_TRUE(receives(0, 1));
    fromService(presence, QStringLiteral(R"({"type":"error","status":403,"error":"read only"})"));
    EXPECT_FALSE(presence->canWrite());
    const qsizetype atRefusal = receivedCount();
    presence->claim(QStringLiteral("src/d.c"), mine, QStringLiteral("Later"), QStringLiteral("build"));
    presence->task(QStringLiteral("T3"), true);
    presence->close();
    // Messages arrive before the close that follows them, so once the close code is there, a late
    // write would already be counted.
    ASSERT_TRUE(waitUntil([&] { return service.connections.back()->closeCode.has_value(); }));
    EXPECT_EQ(receivedCount(), atRefusal) << "nothing written after the refusal, not even the release";
}

TEST_F(TeamPresenceTest, TheSocketWaitsForTheRepositoryIdAndClosingReleasesEverythingFirst)
{
    const QString folder = path(QStringLiteral("fresh"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // open() always uses clone(), whose id SetUp has resolved, so this test needs a folder of its
    // own.
    test::FakeTeamService::makeRepository(folder); // never read before: its id is not known yet
    TeamPresence* presence = TeamPresence::presence(projectID, folder, QStringLiteral("T"));
    ASSERT_TRUE(presence);
    // Nothing has waited since the presence was made, so these checks see it before the id can
    // arrive.
    EXPECT_FALSE(presence->repo());
    EXPECT_FALSE(presence->presenceURL()) << "no socket before the id";
    EXPECT_TRUE(service.connections.empty());
    ASSERT_TRUE(waitUntil([&] { return !service.connections.empty(); })) << "the socket once the id is known";
    ASSERT_TRUE(presence->repo());
    greet(presence, QStringLiteral(R"({"type":"snapshot"})"));

    const QUuid working = QUuid::createUuid();
    alive.insert(working);
    presence->claim(QStringLiteral("src/a.c"), working, QStringLiteral("Parser"), QStringLiteral("build"));
    presence->task(QStringLiteral("T5"), true);
    ASSERT_TRUE(receives(0, 2));
    presence->close();
    ASSERT_TRUE(waitUntil([&] { return service.connections.back()->closeCode.has_value(); }));
    EXPECT_EQ(*service.connections.back()->closeCode, 1000);
    QStringList last;
    // The first two messages were the claim and the task, so what follows them was sent by
    // close().
    for (const Json& event : sentAfter(2))
        last << QString::fromStdString(event["type"].get<std::string>() + ":"
                                       + (event.contains("path") ? event["path"].get<std::string>()
                                                                 : event["task"].get<std::string>() + "/"
                                                                     + event["state"].get<std::string>()));
    EXPECT_EQ(last, QStringList({ "release:src/a.c", "task:T5/released" })) << "both before the close";
    // Neither a new claim nor connect() may open a second socket after close().
    presence->claim(QStringLiteral("src/b.c"), working, QStringLiteral("Parser"), QStringLiteral("build"));
    presence->connect();
    EXPECT_EQ(service.connections.size(), 1u) << "closed for good";
}

TEST_F(TeamPresenceTest, FailedConnectionsWaitLongerUpToAMinute)
{
    service.stop(); // nothing listens: every handshake fails
    TeamPresence* presence = TeamPresence::presence(projectID, clone(), QStringLiteral("T"));
    ASSERT_TRUE(presence);
    std::vector<int> reconnections;
    for (int attempt = 0; attempt < 7; ++attempt) {
        // The heartbeat's 720000 lands in the same list and is left out of the count. Attempt 0
        // waits for the first reconnection delay, attempt 1 for the second, and so on.
        ASSERT_TRUE(waitUntil([&] {
            return std::count_if(waits.begin(), waits.end(), [](const auto& w) { return w.second != 720000; })
                > attempt;
        })) << attempt;
        // Searched from the back, so it finds the newest reconnection delay.
        const auto last = std::find_if(waits.rbegin(), waits.rend(), [](const auto& w) { return w.second != 720000; });
        reconnections.push_back(last->second / 1000);
        // Fires the retry at once; it fails again and asks for the next, longer wait.
        last->first->start(0);
    }
    // The wait doubles from 2 seconds; after 32 it would be 64, which is held at 60.
    EXPECT_EQ(reconnections, (std::vector<int> { 2, 4, 8, 16, 32, 60, 60 }));
    presence->close();
    // Emptied first, so an entry found afterwards could only come from connect().
    waits.clear();
    presence->connect();
    EXPECT_TRUE(waits.empty()) << "a closed presence never connects again";
}

TEST_F(TeamPresenceTest, ATextMessageStartsTheWaitsAgainAndABinaryOneDoesNot)
{
    TeamPresence* presence = open(); // its snapshot came as text
    ASSERT_TRUE(presence);
    // Cuts the connection, notes the delay the presence asks for, fires that timer and returns
    // once the service has a new connection. The result is in seconds.
    const auto waitAfterDrop = [&] {
        service.drop();
        // The heartbeat is noted in waits too, so this waits until the newest entry is a different
        // delay.
        EXPECT_TRUE(waitUntil([&] { return !waits.empty() && waits.back().second != 720000; }));
        const int wait = waits.back().second / 1000;
        const size_t connections = service.connections.size();
        waits.back().first->start(0);
        EXPECT_TRUE(waitUntil([&] { return service.connections.size() > connections; }));
        // A used entry left here would satisfy the next call's check before the new drop had asked
        // for its own wait.
        waits.pop_back();
        return wait;
    };
    EXPECT_EQ(waitAfterDrop(), 2);
    // No message came between the two drops, so a successful connection alone does not reset the
    // wait.
    EXPECT_EQ(waitAfterDrop(), 4);
    bool applied = false;
    QObject::connect(presence, &TeamPresence::changed, [&] { applied = true; });
    // The signal shows that the binary snapshot is applied like a text one, yet the wait still
    // goes on from 4 to 8.
    service.sendBinary(R"({"type":"snapshot"})");
    ASSERT_TRUE(waitUntil([&] { return applied; }));
    EXPECT_EQ(waitAfterDrop(), 8) << "a binary message keeps the wait";
    greet(presence, QStringLiteral(R"({"type":"snapshot"})"));
    EXPECT_EQ(waitAfterDrop(), 2) << "a text message starts it again";
}

TEST(TeamPresencePresentation, InitialsAreTheFirstAndLastWordsLetters)
{
    // Words between the first and the last are skipped, a single word gives one letter, and a
    // blank or empty name gives a question mark.
    const std::pair<const char*, const char*> cases[] = {
        { "rin ostova", "RO" }, { "Tam Eel Oru Vask", "TV" }, { "quill", "Q" }, { "   ", "?" }, { "", "?" },
    };
    for (const auto& [name, initials] : cases)
        EXPECT_EQ(TeamPresencePresentation::initials(QString::fromUtf8(name)), initials) << name;
}

// The last two members stay empty because the thread rows are checked by user, thread and file
// count only.
RemoteClaim teammateClaim(const QString& userID, const QString& userName, const QString& threadID,
                          const QString& threadName)
{
    return { { userID, userName }, { threadID, threadName, QStringLiteral("build") }, {}, std::nullopt };
}

TEST(TeamPresencePresentation, ThreadRowsCountEachThreadsFiles)
{
    // Rows are grouped by user id and thread id together: u1 has two files in t1, while u2's t1 is
    // a row of its own although both users are called Ann. The two names for u1's thread settle on
    // Fix login, from src/a.c, the first path in order, so the hash's own order must not show.
    const QHash<QString, RemoteClaim> claims = {
        { "src/b.c", teammateClaim("u1", "Ann", "t1", "Fix login later") },
        { "src/a.c", teammateClaim("u1", "Ann", "t1", "Fix login") },
        { "src/c.c", teammateClaim("u2", "Ann", "t1", "Fix login") },
        { "src/d.c", teammateClaim("u0", "Bo", "t9", "Docs") },
        { "src/e.c", teammateClaim("u0", "Bo", "t8", "Docs") },
    };
    QStringList labels;
    for (const TeamPresencePresentation::ThreadRow& row : TeamPresencePresentation::threads(claims))
        labels << row.user.id + ":" + row.thread.id + " " + row.label();
    // The user name sorts first, then ids break ties: u1 before u2 for Ann, t8 before t9 for the
    // two Docs threads.
    EXPECT_EQ(labels, QStringList({ "u1:t1 Ann — Fix login (build) · 2 files", "u2:t1 Ann — Fix login (build) · 1 files",
                                    "u0:t8 Bo — Docs (build) · 1 files", "u0:t9 Bo — Docs (build) · 1 files" }));
}

// Collects label texts at any depth. isVisibleTo asks whether a label would show along with the
// view, so one that is hidden inside it is left out.
QStringList shownTexts(const QWidget& view)
{
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>())
        if (label->isVisibleTo(&view))
            texts << label->text();
    return texts;
}

TEST_F(TeamPresenceTest, ThePopoverShowsWhoIsActiveTheirFilesAndThreads)
{
    TeamPresence* presence = open();
    ASSERT_TRUE(presence);
    TeamPresencePopover empty(*presence);
    empty.show();
    EXPECT_EQ(shownTexts(empty), QStringList({ "Active now", "No teammates active now" }));
    EXPECT_FALSE(empty.findChild<TeamThreadRows*>()->isVisibleTo(&empty)) << "no thread list, not even its heading";

    // These claims carry no time, which a claim may leave out.
    const auto claim = [&](const QString& path, const QString& user, const QString& name, const QString& thread,
                           const QString& threadName) {
        return QStringLiteral(R"({"type":"claim","repo":"%1","path":"%2","thread":{"id":"%4","name":"%5","kind":"build"},)"
                              R"("user":{"id":"%3","name":"%6"},"client":"C-%3"})")
            .arg(repo, path, user, thread, threadName, name);
    };
    // Ann's three files split into two threads, giving rows of 2 and 1 files. Cy Ode has only a
    // task and is therefore listed with 0 files and no thread row.
    fromService(presence,
                QStringLiteral(R"({"type":"snapshot","claims":[%1,%2,%3,%4],"tasks":[{"type":"task","repo":"%5",)"
                               R"("task":"T1","state":"doing","user":{"id":"u3","name":"Cy Ode"}}]})")
                    .arg(claim("src/login.ts", "u1", "Ann Lee", "t1", "Fix login"),
                         claim("src/session.ts", "u1", "Ann Lee", "t1", "Fix login"),
                         claim("docs/api.md", "u1", "Ann Lee", "t2", "Write the docs"),
                         claim("src/parser.c", "u2", "Bo Rand", "t3", "Parser"), repo));
    TeamPresencePopover popover(*presence);
    popover.show();
    popover.adjustSize();
    EXPECT_EQ(shownTexts(popover),
              QStringList({ "Active now", "Ann Lee", "3 files", "Bo Rand", "1 files", "Cy Ode", "0 files", "Teammates",
                            "Ann Lee — Fix login (build) · 2 files", "Ann Lee — Write the docs (build) · 1 files",
                            "Bo Rand — Parser (build) · 1 files" }));
    const QList<QLabel*> labels = popover.findChildren<QLabel*>();
    // The dash is part of the search because the member list has a label with just the name, and
    // that one comes first.
    const auto row = std::find_if(labels.begin(), labels.end(), [](QLabel* label) { return label->text().startsWith("Bo Rand —"); });
    ASSERT_NE(row, labels.end());
    EXPECT_EQ((*row)->toolTip(), "On Bo Rand's computer");
    saveWidgetPictures(popover, QStringLiteral("team-presence-popover"));

    // The popover is already open, so the viewer text also shows that it follows later changes.
    fromService(presence, QStringLiteral(R"({"type":"error","status":403})"));
    EXPECT_TRUE(waitUntil([&] {
        return shownTexts(popover).contains(
            "You are a viewer: you see presence but cannot claim tasks or receive hand-offs");
    }));
    // The contents have changed since the first picture, so the size is worked out again before
    // the second.
    popover.adjustSize();
    saveWidgetPictures(popover, QStringLiteral("team-presence-popover-viewer"));
}

} // namespace
