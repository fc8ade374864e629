// A host's archived sessions: read into past-session records and continued
// as new mirrored sessions, against a host daemon on this machine's loopback
// speaking the daemon's wire format.

#include "tests/app/Registry/ServerProjectFixture.h"
#include "app/Harness/Session/RemoteSessionBinding.h"

#include "app/Host/HostdClient.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "core/Host/SessionRuntimeError.h"

#include <QSignalSpy>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The listing below spells the same UUID in lower case. Record ids and request bodies are expected
// in this upper-case form, so comparing with the constant also checks the conversion.
const QString archiveSessionID = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// Four entries: a closed daemon session that needs an account choice, an
// engine's own conversation, a worker's thread and an engine the app lacks.
const char* archiveListing = R"([
  {"sessionID": "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", "needsProfileChoice": true, "profileChoices": ["", "Default"],
   "origin": "pane", "engine": "claude", "cliID": "c-1", "title": "Fix login", "model": "opus",
   "modified": 1700000000, "profile": "work", "home": "/home/dev/.claude-profiles/work", "isThread": false},
  {"engine": "codex", "cliID": "t-9", "modified": 1700000500, "home": "/home/dev/.codex", "isThread": false,
   "origin": "somewhere"},
  {"engine": "claude", "cliID": "w-2", "modified": 1700000600, "home": "/home/dev/.claude", "isThread": true},
  {"engine": "cursor", "cliID": "x-3", "modified": 1700000700, "home": "/home/dev/.cursor", "isThread": false}
])";

// Waits for the end of a future, not for its success: one that failed is handed back too, and its
// exception comes out when the caller asks for the result. Returning the future lets callers chain
// result() onto the call.
template <typename T>
QFuture<T> settledArchive(QFuture<T> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    return future;
}

// No entry of the listing yields this id, so finding the record after a refresh means that the old
// list was left as it was.
SessionRecord keptArchiveRecord()
{
    SessionRecord record;
    record.id = "archive:claude:/home/dev/.claude:kept";
    record.cliID = "kept";
    return record;
}

// Tests script the daemon's answers by request target, call host->binding, and then look at what
// it left in binding.archives, the requests that arrived, or the mirror that was made.
class RemoteArchive : public ServerProjectFixture {
protected:
    void SetUp() override
    {
        // The base goes first because the next line already uses host. The projects callback reads
        // the project when it is called, so it follows later changes to the fixture's member.
        ServerProjectFixture::SetUp();
        host->binding.projects = [this] { return std::vector<Project> {project}; };
    }

    QString archiveTarget(const Project& of) const { return "/projects/" + uuidText(of.id) + "/sessions/archive"; }
    // value() gives an empty list for a project that has no entry, so an absent archive and an
    // empty one look the same here. Where the difference matters, a test asks archives.contains()
    // instead.
    std::vector<SessionRecord> archived() const { return host->binding.archives.value(project.id); }
    QStringList archivedIDs() const
    {
        QStringList ids;
        for (const SessionRecord& record : archived())
            ids << record.id;
        return ids;
    }
    // The listing read into records, as the picker gets them.
    std::vector<SessionRecord> readListing()
    {
        // The capability has to be announced: refreshArchive() reads /host/info first and asks the
        // archive route only when session-archive is among the capabilities.
        host->daemon.capabilities(QStringList {"session-archive"});
        host->daemon.answer(archiveTarget(project), {{200, archiveListing}});
        settledArchive(host->binding.refreshArchive(project));
        return archived();
    }
    // The host's answer to a create, and to the first read of the new session's rows.
    void answerResume(const QString& conversation)
    {
        const QString target = "/projects/" + uuidText(project.id) + "/sessions";
        host->daemon.answer(target, {{200, QByteArray(R"({"conversation": ")") + conversation.toUtf8()
                                               + R"(", "engine": "claude", "title": "Fix login", "busy": false})"}});
        // The last item has an id but no kind, and the mirror is expected to show just the two
        // rows before it. hasMore and archivedRows are expected back as the mirror's
        // hasMoreEarlier and its link's archivedRows.
        host->daemon.answer("/sessions/" + conversation + "/items?limit=200",
                            {{200, R"({"items": [{"id": "u1", "kind": "user", "text": "fix the login form"},
                                                 {"id": "a1", "kind": "assistant", "text": "Done."},
                                                 {"id": "bad"}],
                                       "hasMore": true, "archivedRows": 12})"}});
    }
    Json createBody() const { return host->lastBody("/projects/" + uuidText(project.id) + "/sessions"); }
};

} // namespace

// Four entries go in and two records come out, in the order of the listing. The worker's thread
// w-2 and the cursor conversation are left out.
TEST_F(RemoteArchive, TheHostsArchiveBecomesPastSessionRecordsWithoutThreadsOrUnknownEngines)
{
    // The spy is connected before the refresh, as a signal emitted during it would otherwise go
    // uncounted.
    QSignalSpy redraws(&RemoteSessionLoading::state(project.id), &RemoteSessionLoading::changed);
    const std::vector<SessionRecord> records = readListing();
    // The whole list of routes is compared, which fixes the order, capabilities before archive,
    // and rules out any extra request.
    EXPECT_EQ(host->routes(), (QStringList {"GET /host/info", "GET " + archiveTarget(project)}));
    EXPECT_EQ(host->daemon.requestsFor(archiveTarget(project)).front().request.header("authorization"),
              std::optional<QString>("Bearer host-token"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_GE(redraws.count(), 1) << "the picker redraws with the list";

    const SessionRecord& closed = records[0];
    // A record id takes one of two forms. An entry with a sessionID becomes archive: and that id;
    // one without is named by engine, home and cliID, as in archive:codex:/home/dev/.codex:t-9
    // below.
    EXPECT_EQ(closed.id, "archive:" + archiveSessionID);
    EXPECT_EQ(closed.engine, HarnessProvider::claude);
    EXPECT_EQ(closed.cliID, "c-1");
    EXPECT_EQ(closed.title, "Fix login");
    EXPECT_EQ(closed.model, "opus");
    EXPECT_EQ(closed.account, "work");
    EXPECT_EQ(closed.origin, SessionRecord::Origin::pane);
    // The listing has a single time, modified, in seconds since the epoch. It fills both created
    // and lastActivity.
    EXPECT_EQ(closed.created, QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    EXPECT_EQ(closed.lastActivity, closed.created);
    EXPECT_TRUE(closed.isClosed);
    EXPECT_TRUE(closed.hasCopy);
    EXPECT_FALSE(closed.preview);
    // Kept as a parsed UUID beside the text id, because resuming has to name the host's own
    // session. The engine's own conversation below has none.
    EXPECT_EQ(closed.hostdSessionID, parseUuid(archiveSessionID));
    EXPECT_EQ(closed.needsProfileChoice, true);
    EXPECT_EQ(closed.profileChoices, (QStringList {"", "Default"}));
    // Profile and home are copied from the entry. The host id h1 is nowhere in the listing, so it
    // has to be supplied by the connected host's side.
    EXPECT_EQ(closed.provenance,
              (SessionProvenance {std::nullopt, QString("work"), QString("/home/dev/.claude-profiles/work"), QString("h1")}));

    const SessionRecord& engineOwn = records[1];
    EXPECT_EQ(engineOwn.id, "archive:codex:/home/dev/.codex:t-9");
    EXPECT_EQ(engineOwn.engine, HarnessProvider::codex);
    EXPECT_EQ(engineOwn.origin, SessionRecord::Origin::app) << "an origin that is no case";
    EXPECT_FALSE(engineOwn.isClosed);
    EXPECT_FALSE(engineOwn.hasCopy);
    EXPECT_FALSE(engineOwn.hostdSessionID);
    // The entry names no profile, and the account stays unset instead of becoming an empty name.
    EXPECT_FALSE(engineOwn.account);

    // The picker lists them beside the project's mirrors, newest first.
    HarnessSession::makeRemote(project, std::nullopt, true, std::nullopt, false, false);
    QStringList listed;
    for (const SessionRecord& record : HarnessSession::remoteRecords(project.id))
        if (record.id.startsWith("archive:"))
            listed << record.id;
    // Newest first reverses the listing here: the codex conversation was modified at 1700000500,
    // the claude one at 1700000000.
    EXPECT_EQ(listed, (QStringList {engineOwn.id, closed.id}));
}

// A clear no from the host, by its capabilities or a 404, drops the kept record. An answer that
// settles nothing, such as a 500, an unreadable listing or unknown capabilities, leaves the record
// in place.
TEST_F(RemoteArchive, WhatTheArchiveBecomesFollowsWhatTheHostCanAnswer)
{
    struct Case {
        const char* name;
        std::optional<FakeHostDaemon::Answer> info; // none: the capabilities below
        std::optional<QStringList> capabilities;
        // None means that the archive route gets no answer and must not be asked at all.
        std::optional<FakeHostDaemon::Answer> listing;
        QStringList expected;
    };
    const QString kept = keptArchiveRecord().id;
    const std::vector<Case> cases = {
        {"a daemon without a capability list keeps no archive", std::nullopt, std::nullopt, std::nullopt, {}},
        {"a daemon without the capability keeps no archive", std::nullopt, QStringList {"session-titles"}, std::nullopt, {}},
        {"a daemon without the route keeps no archive", std::nullopt, QStringList {"session-archive"},
         FakeHostDaemon::Answer {404, {}}, {}},
        {"a failed read keeps the list", std::nullopt, QStringList {"session-archive"},
         FakeHostDaemon::Answer {500, R"({"error": {"code": "internal", "message": "disk full"}})"}, {kept}},
        {"an unreadable listing keeps the list", std::nullopt, QStringList {"session-archive"},
         FakeHostDaemon::Answer {200, R"([{"engine": "claude"}])"}, {kept}},
        {"unknown capabilities keep the list", FakeHostDaemon::Answer {500, {}}, std::nullopt, std::nullopt, {kept}},
    };
    for (const Case& each : cases) {
        host.reset(); // one binding per host id at a time
        // Assigning without the reset would construct the new host before destroying the old one,
        // and two bindings would share an id for a moment. The callback set in SetUp went with the
        // old binding, but refreshArchive() is handed its project directly.
        host = std::make_unique<ConnectedHost>();
        host->binding.archives.insert(project.id, {keptArchiveRecord()});
        // Only the last case needs /host/info itself to fail. The others go through
        // capabilities(), where an empty optional stands for a daemon that sends no capability
        // list.
        if (each.info)
            host->daemon.answer("/host/info", {*each.info});
        else
            host->daemon.capabilities(each.capabilities);
        if (each.listing)
            host->daemon.answer(archiveTarget(project), {*each.listing});
        settledArchive(host->binding.refreshArchive(project));
        EXPECT_EQ(archivedIDs(), each.expected) << each.name;
        // An empty archive alone would not show how it came about. The count does: one request
        // where the capability was announced, none where it was absent or unknown.
        EXPECT_EQ(host->daemon.requestsFor(archiveTarget(project)).size(), each.listing ? 1u : 0u) << each.name;
    }
}

// The reply is held back so that the binding can be stopped between the request and its answer,
// and the late answer must then change nothing.
TEST_F(RemoteArchive, AStoppedBindingLeavesTheArchiveAlone)
{
    host->daemon.capabilities(QStringList {"session-archive"});
    host->daemon.answer(archiveTarget(project), {{200, archiveListing}});
    host->daemon.hold(archiveTarget(project));
    QFuture<void> refresh = host->binding.refreshArchive(project);
    // Stopping the binding before the request has arrived could end the refresh earlier, and the
    // handling of a late reply would go untested.
    ASSERT_TRUE(waitUntil([&] { return !host->daemon.requestsFor(archiveTarget(project)).empty(); }));
    host->binding.active = false;
    host->daemon.release(archiveTarget(project));
    settledArchive(refresh);
    // contains() is asked here because archived() could not tell an untouched archive from one
    // overwritten with an empty list.
    EXPECT_FALSE(host->binding.archives.contains(project.id));
}

// refreshArchive() is never called here: the archive has to load by itself when the capabilities
// go from unknown to known.
TEST_F(RemoteArchive, ASuccessfulReadAfterAFailedOneReloadsTheArchivesOfListedProjects)
{
    Project unlisted = serverProject();
    unlisted.name = "not listed yet";
    host->binding.projects = [&] { return std::vector<Project> {project, unlisted, localProject()}; };
    // A project whose list has not been read yet is left out of the reload, which is checked at
    // the end.
    RemoteSessionLoading::state(unlisted.id).knowsList = false;
    // The answers are served in turn: the first read meets the 503 and ends as unknown, the second
    // gets the capabilities and ends as known.
    host->daemon.answer("/host/info", {{503, {}}, {200, R"({"host": {"id": "box", "displayName": "Build box", "os": "Linux",
                                                          "architecture": "x86_64", "home": "/home/dev"},
                                                 "epoch": "e1", "seq": 7, "capabilities": ["session-archive"]})"}});
    host->daemon.answer(archiveTarget(project), {{200, archiveListing}});
    EXPECT_EQ(settledArchive(host->binding.readCapabilities(false)).result().kind,
              RemoteSessionBinding::CapabilityState::Kind::unknown);
    EXPECT_EQ(settledArchive(host->binding.readCapabilities(false)).result().kind,
              RemoteSessionBinding::CapabilityState::Kind::known);
    // The capability read can finish before the archive it sets off has arrived, hence a wait
    // instead of a plain check.
    ASSERT_TRUE(waitUntil([&] { return archived().size() == 2u; }));
    EXPECT_TRUE(host->daemon.requestsFor(archiveTarget(unlisted)).empty()) << "its list read brings its archive";
}

TEST_F(RemoteArchive, ResumingContinuesTheSessionUnderItsIdAsALoadedMirror)
{
    std::vector<SessionRecord> records = readListing();
    SessionRecord record = records[0];
    // With the flag still set and no profile chosen, resume() would refuse with profileRequired
    // before sending anything.
    record.needsProfileChoice.reset(); // its account is known
    // Both answers are scripted ahead, since resume() sends the create and then reads the first
    // rows before it finishes.
    answerResume(archiveSessionID);
    QFuture<QPointer<HarnessSession>> resumed = settledArchive(host->binding.resume(record, project, std::nullopt));
    HarnessSession* mirror = resumed.result().data();
    ASSERT_TRUE(mirror);

    // id and resume.sessionID are the same UUID, so the host continues the closed session under
    // its old id. The profile is the record's account, and profileConfirmed is absent because
    // nobody chose one.
    EXPECT_EQ(createBody(), Json::parse(R"({"engine": "claude", "id": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",
                                           "name": "Fix login", "model": "opus", "profile": "work",
                                           "resume": {"cliID": "c-1", "sessionID": "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"}})"));
    EXPECT_EQ(uuidText(mirror->id), archiveSessionID);
    EXPECT_EQ(HarnessSession::thread(mirror->id, project.id), mirror);
    ASSERT_TRUE(mirror->remoteLink);
    EXPECT_TRUE(mirror->remoteLink->created);
    EXPECT_EQ(mirror->remoteLink->binding, &host->binding);
    EXPECT_EQ(mirror->remoteLink->archivedRows, 12);
    EXPECT_TRUE(mirror->archive().hasMoreEarlier);
    QStringList rows;
    for (const HarnessItem& row : mirror->items())
        rows << row.id() + ":" + row.text();
    // There is no wait between the end of the resume and this check, so rows that load later would
    // fail it. The item without a kind is not among them.
    EXPECT_EQ(rows, (QStringList {"u1:fix the login form", "a1:Done."})) << "loaded before the resume ends";
    EXPECT_NE(HarnessSession::selectedThreadID(project.id), mirror->id) << "selecting is the caller's";
    EXPECT_EQ(archivedIDs(), (QStringList {records[1].id})) << "the record left the archive";
}

TEST_F(RemoteArchive, TheAccountChoiceShapesTheRequest)
{
    struct Case {
        const char* name;
        // Two levels of absence: no value means that no choice was made, an empty ChosenProfile
        // means that the default account was chosen, and one with a name means that account.
        std::optional<RemoteSessionBinding::ChosenProfile> chosen;
        std::optional<SessionProvenance> provenance;
        Json profile;          // null: none sent
        Json confirmed;        // null: none sent
    };
    // The record ran under work. That name is sent without a choice, left out when the default is
    // chosen, and replaced when ops is chosen.
    const SessionProvenance ran {std::nullopt, QString("work"), QString("/home/dev/.codex"), QString("h1")};
    const std::vector<Case> cases = {
        {"no choice sends the record's account", std::nullopt, ran, "work", nullptr},
        {"no choice and no account sends none", std::nullopt, std::nullopt, nullptr, nullptr},
        {"the default account", RemoteSessionBinding::ChosenProfile {}, ran, nullptr, true},
        {"a named account", RemoteSessionBinding::ChosenProfile {QString("ops")}, ran, "ops", true},
    };
    for (const Case& each : cases) {
        SessionRecord record;
        record.id = "archive:codex:/home/dev/.codex:t-9";
        record.engine = HarnessProvider::codex;
        record.cliID = "t-9";
        record.provenance = each.provenance;
        // The create fails on purpose: only the request's body matters, and without a conversation
        // no mirror is made between the cases.
        host->daemon.answer("/projects/" + uuidText(project.id) + "/sessions",
                            {{500, R"({"error": {"code": "internal", "message": "stop here"}})"}});
        // isFinished() is asked instead of result(), which would throw the host's error.
        EXPECT_TRUE(settledArchive(host->binding.resume(record, project, each.chosen)).isFinished());
        const Json body = createBody();
        // value() falls back to a null Json when the key is absent, so a null in the table matches
        // a key that was not sent.
        EXPECT_EQ(body.value("profile", Json()), each.profile) << each.name;
        EXPECT_EQ(body["resume"].value("profileConfirmed", Json()), each.confirmed) << each.name;
        // The record has no hostdSessionID, so there is no session to name and the new
        // conversation needs an id of its own.
        EXPECT_FALSE(body["resume"].contains("sessionID")) << each.name;
        EXPECT_TRUE(body.contains("id") && parseUuid(QString::fromStdString(body["id"].get<std::string>())))
            << "a fresh id: " << each.name;
        EXPECT_EQ(body["engine"], "codex");
    }
}

TEST_F(RemoteArchive, ResumeRefusalsComeBeforeAnyRequestAndTheHostsErrorsPassThrough)
{
    SessionRecord needsChoice = readListing()[0];
    // Turns a future's failure into an exception pointer: waitForFinished() rethrows what the
    // future stored. Rethrowing it at the call site lets the catch clauses there check the type.
    const auto failure = [&](QFuture<QPointer<HarnessSession>> future) -> std::exception_ptr {
        settledArchive(future);
        try {
            future.waitForFinished();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    };
    // Counted after the listing was read, so those requests do not blur the comparison below.
    const int before = int(host->daemon.received().size());
    try {
        std::rethrow_exception(failure(host->binding.resume(needsChoice, project, std::nullopt)));
    } catch (const RemoteSessionBinding::ArchiveError& error) {
        EXPECT_EQ(error.kind(), RemoteSessionBinding::ArchiveError::Kind::profileRequired);
    } catch (...) {
        ADD_FAILURE() << "an account is required";
    }
    ASSERT_TRUE(host->events.drop());
    try {
        // An account is given this time, which leaves the dropped connection as the one reason to
        // refuse.
        std::rethrow_exception(failure(host->binding.resume(needsChoice, project, RemoteSessionBinding::ChosenProfile {})));
    } catch (const SessionRuntimeError& error) {
        EXPECT_STREQ(error.what(), "The session runtime is not connected.");
    } catch (...) {
        ADD_FAILURE() << "a host that is not live";
    }
    EXPECT_EQ(int(host->daemon.received().size()), before) << "nothing was sent";

    ASSERT_TRUE(host->events.open());
    // The host may still demand an account although the request names a choice. Its code has to
    // reach the caller unchanged inside a HostError.
    host->daemon.answer("/projects/" + uuidText(project.id) + "/sessions",
                        {{409, R"({"error": {"code": "session_profile_required", "message": "Choose an account"}})"}});
    try {
        std::rethrow_exception(failure(host->binding.resume(needsChoice, project, RemoteSessionBinding::ChosenProfile {})));
    } catch (const HostError& error) {
        EXPECT_EQ(error.kind(), HostError::Kind::Remote);
        EXPECT_EQ(error.code(), "session_profile_required");
    } catch (...) {
        ADD_FAILURE() << "the host's error";
    }
    EXPECT_EQ(archived().size(), 2u) << "a refused resume leaves the archive";

    // A reply without a conversation id makes no mirror.
    host->daemon.answer("/projects/" + uuidText(project.id) + "/sessions", {{200, R"({"engine": "claude"})"}});
    // Counted before the resume, so that a half-made mirror left in the registry would show as one
    // more conversation.
    const std::size_t conversations = HarnessSession::conversations(project.id).size();
    try {
        std::rethrow_exception(failure(host->binding.resume(needsChoice, project, RemoteSessionBinding::ChosenProfile {})));
    } catch (const SessionRuntimeError&) {
    } catch (...) {
        ADD_FAILURE() << "an unusable reply";
    }
    EXPECT_EQ(HarnessSession::conversations(project.id).size(), conversations);
    EXPECT_EQ(archived().size(), 2u);
}
