// The account stores against the real claude and codex: their status and
// logout commands, run in each account's home, read as the stores read them.

#include "core/Foundation/JsonConfigFile.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineProfiles.h"
#include "tests/support/RealPeer.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Runs the account stores against the installed claude and codex programs, with each account kept
// in a directory of its own. A test adds profiles, writes the files that give an account a
// credential, asks the store to refresh or sign out, waits until the state has left checking, and
// then compares the state and the files on disk. The peers are isolated before a test touches the
// shared stores, and afterwards nothing may be left over. A test whose program is not installed is
// skipped.
class AccountPeer : public ::testing::Test {
protected:
    void SetUp() override { isolateRealPeers(); }
    void TearDown() override { EXPECT_TRUE(leftoversGone()); }

    // Waits for a check or a sign-out of the account to end.
    template <class Store>
    static bool checked(const Store& store, const QUuid& id)
    {
        return waitUntil(
            [&] {
                // An account with no entry yet counts as unfinished. The end check has to come
                // before the state is read through the iterator.
                const auto state = store.signInState().constFind(id);
                return state != store.signInState().cend() && state->kind != Store::SignInState::Kind::checking;
            },
            30000);
    }

    static void writeAccountFile(const QString& path, const Json& content)
    {
        // The file object closes and flushes at the end of this function, so the content is on
        // disk before a program is started to read it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dumpJson(content));
    }
};

TEST_F(AccountPeer, ClaudeAccountsAreCheckedInTheirOwnHomes)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    // Set before the first check, so that the store runs the program found here. Codex is instead
    // reached through PATH in the other test.
    AppSettings::shared().setClaudeCommand(cli);
    ClaudeProfiles& claude = ClaudeProfiles::shared();
    const EngineProfile fresh = *claude.addProfile(QStringLiteral("Fresh"));
    const EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    // The work account's own settings give claude a credential.
    writeAccountFile(*work.resolvedDirectory() + QStringLiteral("/settings.json"),
                     Json::parse(R"({"env": {"ANTHROPIC_AUTH_TOKEN": "work-account-token"}})"));

    // Both checks are started before either is waited for. The differing results then show that
    // each run looked in its own home and did not pick up the other account's credential.
    claude.refreshSignInState(fresh.id);
    claude.refreshSignInState(work.id);
    ASSERT_TRUE(checked(claude, fresh.id));
    ASSERT_TRUE(checked(claude, work.id));
    EXPECT_EQ(claude.signInState().value(fresh.id).label(), QStringLiteral("Not signed in"));
    EXPECT_EQ(claude.signInState().value(work.id).kind, ClaudeSignInState::Kind::signedIn);

    // The signed-in home is marked onboarded with the program's version.
    const auto marked = JsonConfigFile::read(*work.resolvedDirectory() + QStringLiteral("/.claude.json"));
    ASSERT_TRUE(marked && marked->hadContent);
    EXPECT_EQ(marked->root.value("hasCompletedOnboarding", false), true);
    const QString version = QString::fromStdString(marked->root.value("lastOnboardingVersion", ""));
    // Anchored only at the start: 1.2.3 and 1.2.3-beta both pass, an empty or missing version does
    // not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+")).match(version).hasMatch()) << version.toStdString();
    struct stat item {};
    ASSERT_EQ(::stat(QFile::encodeName(*work.resolvedDirectory() + QStringLiteral("/.claude.json")).constData(), &item), 0);
    // The mask keeps the permission bits and drops the file type. 0600 is read and write for the
    // owner alone.
    EXPECT_EQ(item.st_mode & 0777, 0600u) << "claude's own file mode is kept";
    // The file may be absent or exist without the key; only a mark on the account that is not
    // signed in fails.
    const auto unmarked = JsonConfigFile::read(*fresh.resolvedDirectory() + QStringLiteral("/.claude.json"));
    EXPECT_FALSE(unmarked && unmarked->root.contains("hasCompletedOnboarding"));
}

TEST_F(AccountPeer, ACodexAccountSignedInWithAKeyIsSeenAndSignedOut)
{
    const QString cli = realPeerCLI(QStringLiteral("codex"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("codex")));
    // Replaces PATH for the whole process: the folder of the found codex comes first, followed by
    // the system's own tools.
    qputenv("PATH", (QFileInfo(cli).path() + QStringLiteral(":/usr/bin:/bin")).toUtf8());
    CodexProfiles& codex = CodexProfiles::shared();
    const EngineProfile work = *codex.addProfile(QStringLiteral("Work"));
    const QString auth = *work.resolvedDirectory() + QStringLiteral("/auth.json");

    codex.refreshSignInState(work.id);
    ASSERT_TRUE(checked(codex, work.id));
    EXPECT_EQ(codex.signInState().value(work.id).label(), QStringLiteral("Not signed in"));

    // What `codex login --with-api-key` leaves in the home.
    writeAccountFile(auth, Json::parse(R"({"auth_mode": "apikey", "OPENAI_API_KEY": "sk-test-abcdef123456"})"));
    // The first check already left a finished state, so the wait below means something only if the
    // refresh has set it back to checking by the time it returns.
    codex.refreshSignInState(work.id);
    ASSERT_TRUE(checked(codex, work.id));
    const QString label = codex.signInState().value(work.id).label();
    EXPECT_TRUE(label.startsWith(QStringLiteral("API key · sk-"))) << label.toStdString();
    EXPECT_FALSE(label.contains(QStringLiteral("abcdef123456"))) << "the key is shown masked";

    codex.signOut(work.id);
    ASSERT_TRUE(checked(codex, work.id));
    EXPECT_EQ(codex.signInState().value(work.id).label(), QStringLiteral("Not signed in"));
    // Signing out has to remove the stored key itself, not just change the state the store
    // reports.
    EXPECT_FALSE(QFileInfo::exists(auth));
}

} // namespace
