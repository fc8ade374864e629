// A design agent's conversation on a server is moved to the account its
// project wants before each message, between turns, against a host daemon
// on this machine's loopback; a host that cannot move it says so once.

#include "tests/app/Registry/ServerProjectFixture.h"

#include "app/Harness/Parts/FutureOutcome.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Host/HostRegistry.h"
#include "app/Models/EngineProfileStore.h"
#include "core/Host/SessionRuntimeError.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Body of the 409 answers queued for the profile route; the code session_busy is what tells a turn
// still running from a failure.
const char* busyRefusal = R"({"error": {"code": "session_busy", "message": "The session is busy."}})";

class RemoteDesign : public ServerProjectFixture {
protected:
    void SetUp() override
    {
        ServerProjectFixture::SetUp();
        // The record's name "Lab" is what the update note prints for this host. The registry is
        // shared by the whole process, so TearDown has to take the record out again.
        HostRegistry::shared().hosts.push_back(HostRecord { project.hostID.value(), "Lab" });
        // The project stores the account by its id, while the request to the daemon carries the
        // name "work".
        work = EngineProfileStore::of(HarnessProvider::claude).addProfile("work")->id;
    }
    void TearDown() override
    {
        std::erase_if(
            HostRegistry::shared().hosts, [&](const HostRecord& record) { return record.id == project.hostID; });
        ServerProjectFixture::TearDown();
    }
    // A design agent's conversation the host runs on its default account,
    // whose project wants the account "work".
    HarnessSession& designMirror(bool design = true)
    {
        // The three link fields set below make the conversation one that needs moving: it exists
        // on the host, its current account is known, and the project wants another. Passing false
        // for design breaks the first condition a test can vary.
        HarnessSession& mirror = HarnessSession::makeRemote(project, std::nullopt, true, std::nullopt, false, false);
        mirror.isDesignAgent = design;
        mirror.remoteLink->created = true;
        // Two optionals are nested here: the outer one is filled, so the account is known, and the
        // inner one is empty, which stands for the default account.
        mirror.remoteLink->profile = std::optional<QString>();
        mirror.remoteLink->project.profileID(HarnessProvider::claude) = work;
        return mirror;
    }
    QString profileRoute(const HarnessSession& mirror) const { return "/sessions/" + uuidText(mirror.id) + "/profile"; }
    std::size_t switches(const HarnessSession& mirror) const
    {
        return host->daemon.requestsFor(profileRoute(mirror)).size();
    }
    void canSwitch(bool can)
    {
        // A host that cannot switch still lists another capability, so what decides is the missing
        // entry and not an absent list.
        host->daemon.capabilities(can ? std::optional(QStringList { "session-profile-switch" })
                                      : std::optional(QStringList { "session-titles" }));
    }
    // How a preparation ended: empty when it succeeded.
    static QString outcome(const QFuture<void>& preparation)
    {
        // EXPECT is used because a fatal assertion cannot stand in a function that returns a
        // value.
        EXPECT_TRUE(waitUntil([&] { return preparation.isFinished(); }));
        const std::exception_ptr failure = futureFailure(preparation);
        return failure ? failureText(failure) : QString();
    }
    // Each note is given as "id: text", so a comparison covers the row's id as well as its wording
    // and shows a repeated note as a second entry.
    static QStringList notes(const HarnessSession& mirror)
    {
        QStringList out;
        for (const HarnessItem& row : mirror.items())
            if (row.kind() == HarnessItem::Kind::note)
                out << row.id() + ": " + row.text();
        return out;
    }

    QUuid work;
};

const QString cancelled = QString::fromUtf8(HostError::cancelled().what());
const QString notConnected = "The session runtime is not connected.";

} // namespace

// Each of the three conversations lacks one condition for a move: being a design agent's, being
// created on the host, or wanting another account. Each preparation still succeeds, since having
// nothing to do is no failure.
TEST_F(RemoteDesign, OnlyACreatedDesignConversationIsMoved)
{
    canSwitch(true);
    HarnessSession& plain = designMirror(false);
    EXPECT_EQ(outcome(plain.remoteLink->prepareDesignProfile(plain)), "");
    HarnessSession& fresh = designMirror();
    fresh.remoteLink->created = false;
    EXPECT_EQ(outcome(fresh.remoteLink->prepareDesignProfile(fresh)), "");
    HarnessSession& there = designMirror();
    // No wanted account and the empty inner optional of the current one both mean the default
    // account, so the two are equal.
    there.remoteLink->project.profileID(HarnessProvider::claude) = std::nullopt;
    EXPECT_EQ(outcome(there.remoteLink->prepareDesignProfile(there)), "") << "already on the wanted account";
    // A request sent by mistake could arrive after its preparation has ended, so it gets time to
    // show up before the received requests are searched.
    settle(50);
    for (const auto& received : host->daemon.received())
        EXPECT_FALSE(received.request.target.endsWith("/profile")) << received.request.target.toStdString();
}

TEST_F(RemoteDesign, ABusyConversationIsMovedAtItsNextIdleMoment)
{
    canSwitch(true);
    HarnessSession& mirror = designMirror();
    host->daemon.answer(profileRoute(mirror), { { 200, R"({"mode": "native", "profile": "work"})" } });
    // Busy has to be set before the preparation starts, or the profile request would go out at
    // once.
    mirror.setBusy(true);
    QFuture<void> preparation = mirror.prepareDesignProfile();
    settle(50);
    EXPECT_EQ(switches(mirror), 0u);
    mirror.applyRemote(Json::parse(R"({"busy": true})"));
    settle(50);
    EXPECT_EQ(switches(mirror), 0u) << "an idle report while busy changes nothing";
    // This report ends the wait: only now may the one profile request be sent.
    mirror.applyRemote(Json::parse(R"({"busy": false})"));
    EXPECT_EQ(outcome(preparation), "");
    EXPECT_EQ(switches(mirror), 1u);
    EXPECT_EQ(host->lastBody(profileRoute(mirror)), Json({ { "profile", "work" } }));
    // The inner optional now holds the account from the host's answer, where designMirror had left
    // it empty.
    EXPECT_EQ(mirror.remoteLink->profile, std::optional<std::optional<QString>>(std::optional<QString>("work")));
    EXPECT_FALSE(mirror.remoteLink->designHostUpdateRequired(mirror));
}

// Covers an idle report that arrives while the profile request is still unanswered. If it were
// forgotten, the 409 would start a wait for an idle moment that has already passed.
TEST_F(RemoteDesign, ABusyRefusalAfterAnIdleMomentIsRetriedAtOnce)
{
    canSwitch(true);
    HarnessSession& mirror = designMirror();
    host->daemon.answer(
        profileRoute(mirror), { { 409, busyRefusal }, { 200, R"({"mode": "native", "profile": "work"})" } });
    // Holding the route keeps the 409 back, so that the idle report surely comes between the
    // request and its refusal.
    host->daemon.hold(profileRoute(mirror));
    QFuture<void> preparation = mirror.remoteLink->prepareDesignProfile(mirror);
    ASSERT_TRUE(waitUntil([&] { return switches(mirror) == 1; }));
    mirror.applyRemote(Json::parse(R"({"busy": false})")); // the turn ended while the host answered
    host->daemon.release(profileRoute(mirror));
    // No further idle report is sent, so this second request can only rest on the one received
    // during the first.
    ASSERT_TRUE(waitUntil([&] { return switches(mirror) == 2; }));
    host->daemon.release(profileRoute(mirror));
    EXPECT_EQ(outcome(preparation), "");
    EXPECT_EQ(mirror.remoteLink->profile, std::optional<std::optional<QString>>(std::optional<QString>("work")));
}

TEST_F(RemoteDesign, AHostThatCannotMoveItSaysSoOnceAndTheMessageGoes)
{
    canSwitch(false);
    HarnessSession& mirror = designMirror();
    // One answer for each of the two messages sent below.
    host->daemon.answer("/sessions/" + uuidText(mirror.id) + "/say", { { 200, "{}" }, { 200, "{}" } });
    host->daemon.answer("/sessions/" + uuidText(mirror.id) + "/items?limit=200", { { 200, R"({"items": []})" } });
    EXPECT_TRUE(mirror.send("make it blue", false, false));
    ASSERT_TRUE(
        waitUntil([&] { return host->daemon.requestsFor("/sessions/" + uuidText(mirror.id) + "/say").size() == 1; }));
    // "Lab" comes from the host record, "Default" from the empty inner optional and "work" from
    // the profile the project wants.
    const QString note
        = "design-profile-host-update: Update Mirovanti host on Lab to move this conversation to another "
          "account. It stays on Default; new sessions use work.";
    EXPECT_EQ(notes(mirror), QStringList { note });
    EXPECT_TRUE(mirror.remoteLink->designHostUpdateRequired(mirror));
    EXPECT_TRUE(mirror.send("and bigger", false, false));
    ASSERT_TRUE(
        waitUntil([&] { return host->daemon.requestsFor("/sessions/" + uuidText(mirror.id) + "/say").size() == 2; }));
    EXPECT_EQ(notes(mirror), QStringList { note }) << "said once";
    // The capability list alone settles it: the profile route is not even tried.
    EXPECT_EQ(switches(mirror), 0u);
}

// The ending differs with the stage: closing before any request reports a missing connection,
// closing after a busy refusal reports a cancellation.
TEST_F(RemoteDesign, ClosingDuringAWaitEndsThePreparation)
{
    canSwitch(true);
    // Waiting for the turn to end, before asking.
    HarnessSession& waiting = designMirror();
    waiting.setBusy(true);
    QFuture<void> beforeAsking = waiting.remoteLink->prepareDesignProfile(waiting);
    waiting.remoteLink->didClose();
    EXPECT_EQ(outcome(beforeAsking), notConnected);

    // Refused as busy, then closed while waiting to ask again.
    HarnessSession& refused = designMirror();
    host->daemon.answer(profileRoute(refused), { { 409, busyRefusal } });
    QFuture<void> afterRefusal = refused.remoteLink->prepareDesignProfile(refused);
    ASSERT_TRUE(waitUntil([&] { return switches(refused) == 1; }));
    // The unfinished future shows that a busy refusal leads to a wait for the next idle moment and
    // not to a failure or a quick retry.
    settle(50);
    EXPECT_FALSE(afterRefusal.isFinished());
    refused.remoteLink->didClose();
    EXPECT_EQ(outcome(afterRefusal), cancelled);
    EXPECT_EQ(switches(refused), 1u);
}

// The busy mirror keeps the sent message waiting in its preparation. Closing the link makes that
// fail, and the text has to return to the draft so that it is not lost.
TEST_F(RemoteDesign, AFailedPreparationTakesTheTurnBack)
{
    canSwitch(true);
    HarnessSession& mirror = designMirror();
    mirror.setBusy(true);
    mirror.setDraft("make it blue");
    EXPECT_TRUE(mirror.send("make it blue", false, false));
    EXPECT_EQ(mirror.draft(), "");
    settle(50);
    mirror.remoteLink->didClose();
    ASSERT_TRUE(waitUntil([&] { return mirror.draft() == "make it blue"; }));
    // The pending row of the message itself must be gone, or the text would stand both in the list
    // and in the draft.
    ASSERT_EQ(mirror.remoteLink->pendingItems.size(), 1u) << "only the note";
    EXPECT_EQ(mirror.remoteLink->pendingItems[0].text(), notConnected);
    EXPECT_TRUE(host->daemon.requestsFor("/sessions/" + uuidText(mirror.id) + "/say").empty());
}
