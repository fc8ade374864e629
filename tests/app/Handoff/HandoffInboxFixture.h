#pragma once

// A team project whose folder is a repository with an origin, a team service
// on a loopback socket that keeps hand-offs, and a design-service account
// whose teams and members the test sets.

#include "app/Brisenta/BrisentaCloud.h"
#include "app/Handoff/HandoffInbox.h"
#include "app/Team/HandoffClient.h"
#include "app/Team/RepoIdentity.h"
#include "app/Team/TeamPresence.h"
#include "core/Foundation/Defaults.h"
#include "core/Security/BrisentaSessionToken.h"
#include "core/Security/KeychainStore.h"
#include "tests/support/FakeTeamService.h"
#include "tests/support/IngestStandIn.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace mirovanti::test {

class HandoffInboxFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Shop");
        project.path = dir.filePath(QStringLiteral("shop"));
        project.teamID = QStringLiteral("T");
        QDir().mkpath(project.path);
        FakeTeamService::makeRepository(project.path);
        auto identity = RepoIdentity::resolve(project.path);
        // Resolving runs in the background and leaves its result in the cache, which is read only
        // after the run has ended.
        ASSERT_TRUE(waitUntil([&] { return identity.isFinished(); }));
        ASSERT_TRUE(RepoIdentity::cached(project.path));
        repo = *RepoIdentity::cached(project.path);

        service.serveApp();
        // Reads the member at each call, so a test can change or clear `token` later and the hook
        // follows.
        TeamPresence::hooks().token = [this] { return token; };
        // Cleared here as well as in TearDown, so values left by a run that broke off have no
        // effect.
        clearDefaults(defaults);
        BrisentaSessionToken::write(store, QStringLiteral("tok"));
        design.answers["GET /teams"] = {200, teamsBody("editor")};
        members({R"({"userId":"u-ann","role":"editor","name":"Ann"})"});
        account = std::make_unique<BrisentaCloud>(design.url(""), store, defaults);
    }

    void TearDown() override
    {
        // Drops the registry's inbox of the project.
        Project gone = project;
        // Without a team id the registry lets go of its inbox; this happens while the account
        // still exists.
        gone.teamID.reset();
        HandoffInbox::inbox(gone, *account);
        TeamPresence::hooks().token = {};
        qunsetenv("MIROVANTI_TEAM_ORIGIN");
        clearDefaults(defaults);
    }

    static QByteArray teamsBody(const char* role)
    {
        return QByteArray(R"({"teams":[{"team":{"id":"T","name":"Shop","ownerId":"u-olga"},"role":")") + role
            + R"("}]})";
    }

    // Replaces the whole answer on each call. Two entries a and b give {"members":[a,b]}, and none
    // gives an empty array.
    void members(const QList<const char*>& entries)
    {
        QByteArray body = R"({"members":[)";
        for (int i = 0; i < entries.size(); ++i)
            body += (i ? "," : "") + QByteArray(entries[i]);
        design.answers["GET /teams/T"] = {200, body + "]}"};
    }

    // Signs the account in and loads its teams.
    void loadTeams()
    {
        bool ended = false;
        account->refresh([&] { ended = true; });
        ASSERT_TRUE(waitUntil([&] { return ended; }));
        ASSERT_FALSE(account->teams().isEmpty());
    }

    // An inbox of the project made directly, its announcements noted.
    std::unique_ptr<HandoffInbox> made()
    {
        // Bypasses the registry, so the test owns the inbox and TearDown does not drop it.
        auto inbox = std::make_unique<HandoffInbox>(
            project, repo, std::make_shared<HandoffClient>("T", "tok", QUrl(service.origin())), *account);
        inbox->notify = [this](const Handoff& handoff) { announced << handoff.id; };
        return inbox;
    }

    // Refreshes and waits until that run (and any it asked for) has ended.
    static bool refreshed(HandoffInbox& inbox)
    {
        // The spy must exist before the refresh starts, or an early signal would be missed.
        QSignalSpy ended(&inbox, &HandoffInbox::refreshed);
        inbox.refresh();
        return waitUntil([&] { return !ended.isEmpty() && !inbox.isRefreshing(); });
    }

    static QStringList ids(const QList<Handoff>& handoffs)
    {
        QStringList out;
        for (const Handoff& handoff : handoffs)
            out << handoff.id;
        return out;
    }

    QTemporaryDir dir;
    Project project;
    QString repo;
    FakeHandoffService service;
    std::optional<QString> token = QStringLiteral("tok");
    IngestStandIn design;
    KeychainStore store {std::make_shared<MemoryKeychain>(), false};
    Defaults defaults {QStringLiteral("test.handoff-inbox")};
    // Declared after the store, the defaults and the design service, so it is destroyed before
    // them.
    std::unique_ptr<BrisentaCloud> account;
    QStringList announced;
};

} // namespace mirovanti::test
