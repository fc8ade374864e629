// The logins service: records, folders, tokens, launch environments, refreshes and the briefing.

#include "tests/app/CLI/ProjectCLIsFixture.h"

#include "core/Models/AppPaths.h"
#include "core/Security/KeychainStore.h"
#include "tests/support/TestEnvironment.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <thread>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using ProjectCLIs_ = ProjectCLIsFixture;

// Runs the logins service and checks what it records, which folders it makes and deletes, what
// tokens it hands to launches and which refresh results it keeps. The service holds a copy of the
// tokens in memory that changes at once, while the keychain is written later on a worker thread.
// Some tests therefore stop the worker with keychain->hold, look at the state in between, and then
// release as many writes as they started. The last ones turn to a remote project, the briefing
// text and the process-wide service with the real keyring.
QFile::Permissions ownerOnly()
{
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
        | QFile::ExeUser;
}

// Keeps the order of the store. The project must exist, as the optional is opened without a test.
std::vector<QString> ids(const std::optional<Project>& project)
{
    std::vector<QString> out;
    for (const ProjectCLIRecord& record : project->clis)
        out.push_back(record.id);
    return out;
}

} // namespace

TEST_F(ProjectCLIs_, AddRefusesBadIdsUnknownToolsAndBadVariables)
{
    // An id becomes a folder name under the project's root, where .. or a/b would lead elsewhere
    // and an empty one would mean the root itself. These are dropped without an error text.
    for (const char* id : {"", ".", "..", "a/b", "my tool"})
        service.add(QString::fromUtf8(id), std::nullopt, local);
    EXPECT_TRUE(store.project(local)->clis.empty());
    EXPECT_FALSE(service.errors().contains(local));

    // A well-formed id, so it gets past that test and fails because it is neither in the catalogue
    // nor described as a custom tool.
    service.add(QStringLiteral("nosuch"), std::nullopt, local);
    EXPECT_EQ(service.errors().value(local), QStringLiteral("Unknown CLI"));

    // The first three are real variables that other programs depend on; the rest are no valid
    // names: a leading digit, a dash, a blank, nothing.
    for (const char* variable : {"PATH", "HOME", "XDG_CONFIG_HOME", "1X", "A-B", "A B", ""}) {
        // Cleared each time, or the error of the row before would pass for this one's.
        service.setError(local, std::nullopt);
        service.add(QStringLiteral("mine"), CustomCLI {"Mine", "mine", "mine login", QString::fromUtf8(variable)}, local);
        EXPECT_EQ(service.errors().value(local), QStringLiteral("Enter a valid configuration environment variable."))
            << variable;
    }
    EXPECT_TRUE(store.project(local)->clis.empty());
    service.add(QStringLiteral("mine"), CustomCLI {"Mine", "mine", "mine login", "_mine_2"}, local);
    EXPECT_EQ(ids(store.project(local)), std::vector<QString> {"mine"});
    EXPECT_FALSE(service.errors().contains(local)) << "a successful add clears the error";
}

TEST_F(ProjectCLIs_, AddMakesPrivateFoldersAndTellsOfTheChange)
{
    std::vector<std::pair<QUuid, size_t>> told;
    service.onRecordsChanged = [&](const QUuid& project, const std::vector<ProjectCLIRecord>& records) {
        told.emplace_back(project, records.size());
    };
    QDir().mkpath(root(local) + "/gh");
    // 0x7755 lets the group and others read and enter the folder, so add() has rights to take away
    // and can't pass by leaving the folder as it was.
    QFile::setPermissions(root(local) + "/gh", QFile::Permissions(0x7755));
    service.add(QStringLiteral("gh"), std::nullopt, local);
    EXPECT_EQ(ProjectCLIs::defaultRoot(local), AppPaths::support() + "/cli/" + local.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(QFileInfo(root(local)).permissions(), ownerOnly());
    EXPECT_EQ(QFileInfo(root(local) + "/gh").permissions(), ownerOnly()) << "an existing folder is tightened";
    EXPECT_FALSE(QFileInfo::exists(root(local) + "/xdg"));

    for (const CLICatalogEntry& entry : CLICatalog::entries())
        if (entry.isSupported())
            service.add(entry.id, std::nullopt, local);
    EXPECT_TRUE(QFileInfo(root(local) + "/xdg").isDir()) << "firebase and pnpm share the XDG folder";
    EXPECT_EQ(QFileInfo(root(local) + "/xdg").permissions(), ownerOnly());

    // A remote project gets the record but no folder on this machine.
    service.add(QStringLiteral("gh"), std::nullopt, remote);
    EXPECT_FALSE(QFileInfo::exists(root(remote)));
    EXPECT_EQ(ids(store.project(remote)), std::vector<QString> {"gh"});
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), std::make_pair(remote, size_t(1)));
}

TEST_F(ProjectCLIs_, XdgFolderOnlyForToolsThatUseIt)
{
    service.add(QStringLiteral("pnpm"), std::nullopt, local);
    EXPECT_TRUE(QFileInfo(root(local) + "/xdg").isDir());
    // Added before pnpm goes, so the shared folder has a second user when the first is removed.
    service.add(QStringLiteral("firebase"), std::nullopt, local);
    ASSERT_TRUE(finished(service.remove(QStringLiteral("pnpm"), local)));
    EXPECT_TRUE(QFileInfo(root(local) + "/xdg").isDir()) << "firebase still uses it";
    ASSERT_TRUE(finished(service.remove(QStringLiteral("firebase"), local)));
    EXPECT_FALSE(QFileInfo::exists(root(local) + "/xdg"));
}

TEST_F(ProjectCLIs_, RemoveDeletesTokenAndFoldersButKeepsTheRecordWhenTheKeychainFails)
{
    service.add(QStringLiteral("gh"), std::nullopt, local);
    ASSERT_TRUE(stored(service.storePastedToken(QStringLiteral("T"), QStringLiteral("gh"), local)));
    keychain->failWrites = true;
    // The future ends normally although the removal failed; the failure shows in errors() and in
    // what is still there.
    ASSERT_TRUE(finished(service.remove(QStringLiteral("gh"), local)));
    EXPECT_EQ(ids(store.project(local)), std::vector<QString> {"gh"});
    EXPECT_EQ(service.errors().value(local), QStringLiteral("The keychain refused."));
    EXPECT_TRUE(QFileInfo(root(local) + "/gh").isDir());

    keychain->failWrites = false;
    // The file lies outside the project's root and is reached by two links, one to it and one to
    // its folder. A deletion that followed the second would take keep.txt with it.
    const QString outside = folder("outside") + "/keep.txt";
    QFile(outside).open(QIODevice::WriteOnly);
    QFile::link(outside, root(local) + "/gh/link");
    QFile::link(folder("outside"), root(local) + "/gh/dirlink");
    ASSERT_TRUE(finished(service.remove(QStringLiteral("gh"), local)));
    EXPECT_TRUE(store.project(local)->clis.empty());
    EXPECT_TRUE(keychain->isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root(local) + "/gh"));
    EXPECT_TRUE(QFileInfo::exists(outside)) << "a link out of the root is removed, not followed";

    // A tool folder that is itself a link out of the root: the link goes, the target stays.
    service.add(QStringLiteral("flyctl"), std::nullopt, local);
    QDir(root(local) + "/flyctl").removeRecursively();
    QFile::link(folder("outside"), root(local) + "/flyctl");
    ASSERT_TRUE(finished(service.remove(QStringLiteral("flyctl"), local)));
    EXPECT_TRUE(QFileInfo::exists(outside));
    // exists() would follow the link to its target, which is still there, so the link itself is
    // asked for.
    EXPECT_FALSE(QFileInfo(root(local) + "/flyctl").isSymLink());

    ASSERT_TRUE(finished(service.remove(QStringLiteral("nosuch"), local)));
    EXPECT_TRUE(store.project(local)->clis.empty());
}

TEST_F(ProjectCLIs_, ApplyGivesTheInnermostLocalProjectsLogins)
{
    // Its folder lies inside that of local, so a path below it belongs to both and the inner one
    // has to win.
    const QUuid inner = store.addProject(folder("app/inner")).id;
    record(local, "gh");
    record(inner, "flyctl");
    record(remote, "gh");
    Environment environment {{"GITHUB_TOKEN", "mine"}, {"KEEP", "1"}};

    Environment innerEnvironment = environment;
    service.apply(innerEnvironment, folder("app/inner/src"), false);
    EXPECT_EQ(innerEnvironment.value("FLY_CONFIG_DIR"), root(inner) + "/flyctl");
    EXPECT_EQ(innerEnvironment.value("GITHUB_TOKEN"), "mine") << "the outer project's tools are not applied";

    // No path, the remote project's own path and a folder of no project: none is inside a local
    // project, so the environment comes back as it was.
    for (const std::optional<QString>& path : {std::optional<QString>(), std::optional<QString>("/srv/app"),
                                               std::optional(folder("elsewhere"))}) {
        Environment unchanged = environment;
        service.apply(unchanged, path, false);
        EXPECT_EQ(unchanged, environment) << path.value_or("none").toStdString();
    }
}

TEST_F(ProjectCLIs_, TokensAreReadOffTheMainThreadOnceAndFollowWrites)
{
    record(local, "gh");
    // The false keeps the tool from agents: tokens(local, true) leaves stripe out, tokens(local,
    // false) includes it. No token is in the keychain for flyctl, so it appears in neither.
    record(local, "stripe", false);
    record(local, "flyctl");
    keychain->insert(ProjectCLIs::tokenKey(local, "gh"), "T");
    keychain->insert(ProjectCLIs::tokenKey(local, "stripe"), "S");
    EXPECT_TRUE(service.tokens(local, false).isEmpty()) << "nothing is read on the calling thread";
    ASSERT_TRUE(finished(service.loadTokens(local)));
    EXPECT_EQ(service.tokens(local, false), (ProjectCLIEnvironment::Tokens {{"gh", "T"}, {"stripe", "S"}}));
    EXPECT_EQ(service.tokens(local, true), (ProjectCLIEnvironment::Tokens {{"gh", "T"}}));
    const int reads = keychain->reads;
    ASSERT_TRUE(stored(service.storePastedToken("T2", "gh", local)));
    EXPECT_EQ(service.tokens(local, true).value("gh"), "T2");
    EXPECT_EQ(keychain->reads, reads) << "the copy in memory follows the write";
    EXPECT_EQ(keychain->value(ProjectCLIs::tokenKey(local, "gh")), "T2");
}

TEST_F(ProjectCLIs_, KeychainWritesWaitForNobodyAndLandInOrder)
{
    service.add("gh", std::nullopt, local);
    const QString key = ProjectCLIs::tokenKey(local, "gh");
    keychain->insert(key, "T0");
    ASSERT_TRUE(finished(service.loadTokens(local)));
    keychain->hold = true; // a keychain that answers only when the test says so
    const QFuture<bool> first = service.storePastedToken("T1", "gh", local);
    const QFuture<bool> second = service.storePastedToken("T2", "gh", local);
    EXPECT_FALSE(first.isFinished() || second.isFinished()) << "the calls returned before the keychain answered";
    Environment launch;
    service.apply(launch, folder("app"), true);
    EXPECT_EQ(launch.value("GH_TOKEN"), "T2") << "a launch gets the latest token at once";
    EXPECT_EQ(statusOf(local, "gh"), ProjectCLIStatus {});

    const QFuture<void> removal = service.remove("gh", local);
    EXPECT_TRUE(service.tokens(local, false).isEmpty()) << "deleted in memory at once";
    EXPECT_EQ(store.project(local)->clis.size(), size_t(1)) << "the record goes once the token is deleted";
    // Three permits for three waiting writes: T1, T2 and the deletion. With fewer, the last would
    // wait out its 30 seconds.
    keychain->released.release(3);
    ASSERT_TRUE(stored(first) && stored(second) && finished(removal));
    // Both tokens are written although the second replaces the first, and the deletion comes last;
    // in another order a token could outlive its record.
    EXPECT_EQ(keychain->log(), (QStringList {key + "=T1", key + "=T2", key + " deleted"}));
    EXPECT_TRUE(keychain->writesOffThisThread());
    EXPECT_TRUE(store.project(local)->clis.empty());
    EXPECT_FALSE(service.errors().contains(local));
}

TEST_F(ProjectCLIs_, AFailedWriteGivesLaunchesTheKeychainsTokenAgain)
{
    service.add("gh", std::nullopt, local);
    ASSERT_TRUE(stored(service.storePastedToken("T", "gh", local)));
    // The tool prints the token it was given, so the account name in the status tells which one
    // the probe ran with.
    tool("gh", R"(echo "$GH_TOKEN")");
    keychain->hold = true;
    keychain->failWrites = true;
    const QFuture<bool> refused = service.storePastedToken("U", "gh", local);
    EXPECT_EQ(service.tokens(local, false).value("gh"), "U");
    // Asked for while the write of U is still held. The probe must wait for that answer: started
    // earlier, it would run with U, which the keychain then refuses.
    const QFuture<void> refresh = service.refresh(local);
    keychain->released.release();
    EXPECT_FALSE(stored(refused));
    EXPECT_EQ(service.errors().value(local), "The keychain refused.");
    EXPECT_EQ(service.tokens(local, false).value("gh"), "T");
    ASSERT_TRUE(finished(refresh));
    EXPECT_EQ(statusOf(local, "gh"), (ProjectCLIStatus {ProjectCLIStatus::SignedIn {"T", {}}}))
        << "the refresh probed once the keychain had answered the write asked before it";

    // A failed delete of a token never read leaves it to be read again.
    keychain->hold = false;
    // Put there without the service, so its memory knows nothing of N, and failWrites is still on.
    // After the failed deletion the service must not take netlify for a tool without a token, or
    // loadTokens() would not bring N back.
    keychain->insert(ProjectCLIs::tokenKey(local, "netlify"), "N");
    record(local, "netlify");
    EXPECT_TRUE(finished(service.remove("netlify", local)));
    EXPECT_EQ(service.errors().value(local), "The keychain refused.");
    EXPECT_TRUE(store.project(local)->clis.size() == 2) << "the record stays";
    EXPECT_TRUE(service.tokens(local, false).value("netlify").isEmpty());
    ASSERT_TRUE(finished(service.loadTokens(local)));
    EXPECT_EQ(service.tokens(local, false).value("netlify"), "N");
}

TEST_F(ProjectCLIs_, AReadAskedForBeforeAWriteDoesNotUndoIt)
{
    record(local, "gh");
    record(local, "netlify");
    keychain->insert(ProjectCLIs::tokenKey(local, "gh"), "old");
    keychain->hold = true;
    const QFuture<bool> busy = service.saveToken("N", "netlify", local); // the keychain is busy with it
    // This call also asks for the read of gh, which queues behind the held write of N. The worker
    // then has the write of N, the read that finds old, and the write of new, in that order, so
    // the read's answer arrives after new is set in memory and must be dropped.
    EXPECT_FALSE(service.tokens(local, false).contains("gh")) << "a launch before the read waits for nothing";
    const QFuture<bool> saving = service.saveToken("new", "gh", local);
    EXPECT_EQ(service.tokens(local, false).value("gh"), "new") << "known at once";
    // Two writes wait; the read needs no permit.
    keychain->released.release(2);
    ASSERT_TRUE(stored(busy) && stored(saving) && finished(service.loadTokens(local)));
    EXPECT_EQ(service.tokens(local, false).value("gh"), "new") << "the older read of \"old\" came back meanwhile";
    EXPECT_EQ(keychain->value(ProjectCLIs::tokenKey(local, "gh")), "new");
}

TEST_F(ProjectCLIs_, AtQuitTheWritesAskedForLand)
{
    service.add("gh", std::nullopt, local);
    keychain->hold = true;
    const QFuture<bool> saving = service.storePastedToken("T", "gh", local);
    // waitForKeychain() blocks this thread, so the release has to come from another one.
    std::thread keychainAnswers([&] { keychain->released.release(); });
    service.waitForKeychain();
    keychainAnswers.join();
    // The future is not waited for: the write itself must have landed by the time
    // waitForKeychain() returns.
    EXPECT_EQ(keychain->value(ProjectCLIs::tokenKey(local, "gh")), "T");
}

TEST_F(ProjectCLIs_, AToolRunCarriesOnlyThatToolsToken)
{
    record(local, "gh");
    record(local, "netlify");
    keychain->insert(ProjectCLIs::tokenKey(local, "gh"), "T");
    keychain->insert(ProjectCLIs::tokenKey(local, "netlify"), "N");
    // Prints both tokens as one account name, which brings the probe's environment into the
    // status. Expected are signedOutToken for gh and N for the tool's own.
    tool("netlify", R"(printf '{"email":"%s|%s"}' "$GH_TOKEN" "$NETLIFY_AUTH_TOKEN")");
    tool("gh", R"(echo "$GH_TOKEN")");
    ASSERT_TRUE(finished(service.refresh(local)));
    EXPECT_EQ(statusOf(local, "netlify"),
              (ProjectCLIStatus {ProjectCLIStatus::SignedIn {ProjectCLIEnvironment::signedOutToken + "|N", {}}}));
    EXPECT_EQ(statusOf(local, "gh"), (ProjectCLIStatus {ProjectCLIStatus::SignedIn {"T", {}}}));
    // Folders are not limited as tokens are: netlify's environment still names the one of gh.
    EXPECT_EQ(service.toolEnvironment(local, "netlify").value("GH_CONFIG_DIR"), root(local) + "/gh");
}

TEST_F(ProjectCLIs_, OnlyTheLastRefreshIsStoredAndATokenSaveOvertakesOne)
{
    record(local, "gh");
    keychain->insert(ProjectCLIs::tokenKey(local, "gh"), "T");
    tool("gh", "echo octo");
    QSignalSpy storedStatuses(&service, &ProjectCLIs::statusChanged);
    const QFuture<void> first = service.refresh(local);
    // Overtakes the first before that has stored anything. Both futures still finish, but one
    // statusChanged is all that may come.
    const QFuture<void> second = service.refresh(local);
    ASSERT_TRUE(finished(first) && finished(second));
    EXPECT_EQ(storedStatuses.count(), 1);
    EXPECT_EQ(statusOf(local, "gh"), (ProjectCLIStatus {ProjectCLIStatus::SignedIn {"octo", {}}}));

    // This refresh was asked for while the token was T, so its octo says nothing about T2; the
    // save voids the result and leaves a default status.
    const QFuture<void> overtaken = service.refresh(local);
    ASSERT_TRUE(stored(service.storePastedToken("T2", "gh", local)));
    ASSERT_TRUE(finished(overtaken));
    EXPECT_EQ(statusOf(local, "gh"), ProjectCLIStatus {}) << "the tool stays unknown until the next refresh";
}

TEST_F(ProjectCLIs_, ARemoteRefreshWithoutProviderNeedsAHostUpdate)
{
    record(remote, "gh");
    ASSERT_TRUE(finished(service.refresh(remote)));
    EXPECT_TRUE(service.hostNeedsUpdate().contains(remote));
    // Answers for the host with a future that is already done. An answer also takes the project
    // off the list of hosts to update.
    service.remoteStatusProvider = [](const QUuid&) {
        return QtFuture::makeReadyFuture(ProjectCLIs::Statuses {{"gh", {ProjectCLIStatus::SignedOut {}}}});
    };
    ASSERT_TRUE(finished(service.refresh(remote)));
    EXPECT_FALSE(service.hostNeedsUpdate().contains(remote));
    EXPECT_EQ(statusOf(remote, "gh"), ProjectCLIStatus {ProjectCLIStatus::SignedOut {}});
}

TEST_F(ProjectCLIs_, BriefingNamesToolsThatCannotBeIsolated)
{
    record(local, "docker");
    record(local, "nosuch");
    record(local, "gh", false);
    // Although docker has a status, the line gives the reason why it cannot be used: being
    // unavailable comes before being signed out.
    service.setStatus(local, {{"docker", {ProjectCLIStatus::SignedOut {}}}});
    EXPECT_EQ(service.briefingLine(local),
              "Project CLIs: docker (unavailable: Registry logins go to the system credential helper; DOCKER_CONFIG "
              "alone does not isolate them.), nosuch (unavailable: Unknown CLI). They use this project's own logins; "
              "the same accounts apply in the project's terminals.");
}

TEST_F(ProjectCLIs_, TheSharedServiceKeepsTokensInTheRealKeyring)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        SKIP_MISSING("no session bus: run under dbus-run-session with an unlocked gnome-keyring, as .ci/run does");
    ProjectCLIs& shared = ProjectCLIs::shared();
    const QString key = ProjectCLIs::tokenKey(local, "gh");
    shared.add("gh", std::nullopt, local);
    ASSERT_TRUE(stored(shared.storePastedToken("T", "gh", local))) << shared.errors().value(local).toStdString();
    // Read past the service, since its own copy in memory could not show that the token reached
    // the keyring.
    EXPECT_EQ(KeychainStore::shared().get(ProjectCLIs::keychainService, key), "T");
    // Also takes the test's token out of the real keyring again.
    ASSERT_TRUE(finished(shared.remove("gh", local)));
    EXPECT_EQ(KeychainStore::shared().get(ProjectCLIs::keychainService, key), std::nullopt);
    EXPECT_TRUE(store.project(local)->clis.empty());
}
