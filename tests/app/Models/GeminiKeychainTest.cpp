// The private login keychains of agy account homes, driven through a fake
// keychain tool that records what it is asked.

#include "app/Models/GeminiKeychain.h"

#include "core/Foundation/Defaults.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <gtest/gtest.h>

using namespace mirovanti;
namespace Keychain = GeminiKeychain;
using Command = GeminiKeychain::Command;

namespace {

// One run of the fake tool: what it was given.
struct ToolRun {
    // The command's name comes first and the keychain's path last. The fake relies on both places:
    // it looks up the status by the first and makes the file named by the last.
    QStringList arguments;
    QString home;
    // Kept byte for byte, trailing newline included, so a check can tell a password line from no
    // input at all.
    QByteArray input;
};

// A keychain tool that makes the keychain file on "create-keychain", answers
// with the statuses it is told, and keeps a lock state per keychain.
class FakeKeychainTool {
public:
    // In call order, across every tool this fake has handed out. Tests clear it between steps so
    // that a count covers the next step alone.
    std::vector<ToolRun> runs;
    QHash<QString, qint32> statusOf; // by command name; 0 when absent
    // Setting this to true stands for a keychain locked from outside. A successful unlock-keychain
    // sets it back to false.
    bool locked = false;

    // The callbacks capture this, so the fake must outlive the tools it returns. They share its
    // state, which lets a test pass a new tool to each call and still read one history.
    Keychain::Tool tool()
    {
        Keychain::Tool tool;
        tool.run = [this](const Command& command, const QString& home, const QByteArray& input) {
            // Recorded before the status is looked up, so a command told to fail still appears in
            // the history.
            runs.push_back({command.arguments, home, input});
            const QString name = command.arguments.value(0);
            const qint32 status = statusOf.value(name, 0);
            // A real file is needed because later calls look for it on disk. Opening a file makes
            // no folders, so Library/Keychains has to exist before this command runs.
            if (status == 0 && name == QLatin1String("create-keychain")) {
                QFile made(command.arguments.last());
                made.open(QIODevice::WriteOnly);
            }
            if (status == 0 && name == QLatin1String("unlock-keychain"))
                locked = false;
            return status;
        };
        tool.unlocked = [this](const QString&) { return !locked; };
        // There is no newline here: the code under test adds it, which is why the recorded input
        // is this text plus "\n".
        tool.password = [] { return QByteArray("pw-0123"); };
        return tool;
    }

    QStringList names() const
    {
        QStringList out;
        for (const ToolRun& run : runs)
            out << run.arguments.value(0);
        return out;
    }
};

class GeminiKeychainTest : public ::testing::Test {
protected:
    // A home of each test's own: a keychain's setup is remembered by its path for the whole process.
    QString home = test::home() + QStringLiteral("/.gemini-profiles/work-")
        + QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    QString keychain = home + QStringLiteral("/Library/Keychains/login.keychain-db");
    FakeKeychainTool fake;

    // Makes the home alone. The Library/Keychains folders below it are left to the code under
    // test, or to a test that plants a keychain file itself.
    void SetUp() override { QDir().mkpath(home); }
};

// Covers a relative path, the user's own home in three spellings (plain, with a trailing slash,
// through a link), and a proper account home in which Library or the keychain file is a link.
// Following such a link would lead the setup out of the account's home.
TEST_F(GeminiKeychainTest, HomesThatMayNotHoldAKeychainAreRefusedBeforeTheToolRuns)
{
    const QString linkedHome = test::home() + QStringLiteral("/home-link");
    ASSERT_TRUE(QFile::link(QDir::homePath(), linkedHome));
    const QString libraryLinked = test::home() + QStringLiteral("/.gemini-profiles/linked-library");
    QDir().mkpath(libraryLinked);
    // The link's target has to exist, so that the refusal is for the link and not for a missing
    // folder.
    QDir().mkpath(QDir::homePath() + QStringLiteral("/Library"));
    ASSERT_TRUE(QFile::link(QDir::homePath() + QStringLiteral("/Library"), libraryLinked + QStringLiteral("/Library")));
    const QString keychainLinked = test::home() + QStringLiteral("/.gemini-profiles/linked-keychain");
    QDir().mkpath(keychainLinked + QStringLiteral("/Library/Keychains"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"),
                            keychainLinked + QStringLiteral("/Library/Keychains/login.keychain-db")));

    for (const QString& refused : {QStringLiteral(".gemini-profiles/work"), QDir::homePath(),
                                   QDir::homePath() + QStringLiteral("/"), linkedHome, libraryLinked, keychainLinked}) {
        try {
            Keychain::prepare(refused, fake.tool());
            // Reached only when prepare did not throw. This failure does not end the test, so the
            // remaining paths are still tried.
            ADD_FAILURE() << "prepared " << qPrintable(refused);
        } catch (const Keychain::Failure& failure) {
            // The kind matters: commandFailed would mean that the path had been accepted and a
            // command had run.
            EXPECT_EQ(failure.kind(), Keychain::Failure::Kind::refused) << qPrintable(refused);
        }
    }
    EXPECT_TRUE(fake.runs.empty());
    // The counterpart to the refusals: a plain home of its own under .gemini-profiles passes the
    // same check.
    EXPECT_NO_THROW(Keychain::validate(home));
}

// Walks one keychain through four states: absent, ready, locked, and deleted after it was ready.
// They take five commands, none, one, and five again.
TEST_F(GeminiKeychainTest, FirstPreparationMakesTheKeychainAndLaterOnesOnlyUnlockIt)
{
    Keychain::prepare(home, fake.tool());
    EXPECT_EQ(fake.names(), (QStringList {"create-keychain", "list-keychains", "default-keychain", "unlock-keychain",
                                          "set-keychain-settings"}));
    // The user's search list and default keychain are both pointed at the new file. As every
    // command runs with the account's home, these settings are meant for that home.
    EXPECT_EQ(fake.runs[1].arguments, (QStringList {"list-keychains", "-d", "user", "-s", keychain}));
    EXPECT_EQ(fake.runs[2].arguments, (QStringList {"default-keychain", "-d", "user", "-s", keychain}));
    // No lock options are passed, only the path. To the macOS keychain tool that means no lock on
    // sleep and no timeout.
    EXPECT_EQ(fake.runs[4].arguments, (QStringList {"set-keychain-settings", keychain}));
    for (const ToolRun& run : fake.runs) {
        EXPECT_EQ(run.home, home);
        // These two commands need the password. The other three must get empty input, so it is not
        // handed to a command with no use for it.
        const bool takesPassword = run.arguments[0] == "create-keychain" || run.arguments[0] == "unlock-keychain";
        // The password travels on standard input only.
        EXPECT_EQ(run.input, takesPassword ? QByteArray("pw-0123\n") : QByteArray()) << qPrintable(run.arguments[0]);
        // Arguments can show up in a process listing, so neither the password nor the -p option
        // that would carry it may be among them.
        EXPECT_FALSE(run.arguments.join(' ').contains(QStringLiteral("pw-0123")));
        EXPECT_FALSE(run.arguments.contains(QStringLiteral("-p")));
    }
    EXPECT_TRUE(QFileInfo::exists(keychain));

    fake.runs.clear();
    // Nothing runs because three things hold together: the setup is remembered for this path, the
    // file exists, and the tool reports it unlocked. The steps below break them one at a time.
    Keychain::prepare(home, fake.tool());
    EXPECT_TRUE(fake.runs.empty()) << "an unlocked keychain needs nothing";

    fake.locked = true;
    Keychain::prepare(home, fake.tool());
    ASSERT_EQ(fake.runs.size(), 1u);
    EXPECT_EQ(fake.runs[0].arguments, (QStringList {"unlock-keychain", keychain}));
    EXPECT_EQ(fake.runs[0].input, "pw-0123\n");

    // Deleted from outside: made again.
    fake.runs.clear();
    // The memory of a finished setup is not enough by itself. With the file gone, all five
    // commands have to run, or the account would be left with no keychain.
    ASSERT_TRUE(QFile::remove(keychain));
    Keychain::prepare(home, fake.tool());
    EXPECT_EQ(fake.names().value(0), "create-keychain");
    EXPECT_EQ(fake.runs.size(), 5u);
}

TEST_F(GeminiKeychainTest, AKeychainFoundAtStartIsTakenIntoUseWithoutBeingMade)
{
    QDir().mkpath(QFileInfo(keychain).path());
    // The unnamed QFile closes at the end of the statement and leaves an empty file, which is all
    // the existence check needs.
    QFile(keychain).open(QIODevice::WriteOnly);
    Keychain::prepare(home, fake.tool());
    // Only create-keychain is left out. The path is new to this process, so the other four run
    // even though the fake is unlocked.
    EXPECT_EQ(fake.names(),
              (QStringList {"list-keychains", "default-keychain", "unlock-keychain", "set-keychain-settings"}));
}

TEST_F(GeminiKeychainTest, AFailedCommandStopsTheSetupAndTheNextPreparationRunsItAgain)
{
    // The third command fails, so two have succeeded by then and the keychain file already exists.
    fake.statusOf.insert(QStringLiteral("default-keychain"), 51);
    try {
        Keychain::prepare(home, fake.tool());
        ADD_FAILURE() << "a failed setup was taken as done";
    } catch (const Keychain::Failure& failure) {
        EXPECT_EQ(failure.kind(), Keychain::Failure::Kind::commandFailed);
        // The message names the command and its status, and nothing of the input it was given.
        EXPECT_STREQ(failure.what(), "The keychain command “default-keychain” exited with status 51.");
    }
    EXPECT_EQ(fake.names(), (QStringList {"create-keychain", "list-keychains", "default-keychain"}));

    fake.statusOf.clear();
    fake.runs.clear();
    Keychain::prepare(home, fake.tool());
    // Four commands and not five, because the file from the first attempt is found. Four and not
    // none, because a setup that failed halfway is not remembered as done.
    EXPECT_EQ(fake.names(),
              (QStringList {"list-keychains", "default-keychain", "unlock-keychain", "set-keychain-settings"}));
}

TEST_F(GeminiKeychainTest, ThisSystemRunsNoToolAndMakesNothing)
{
    // Without a tool argument the platform's own behaviour applies. Here that leaves the home
    // untouched, while the path check below still throws.
    Keychain::prepare(home);
    Keychain::prepare(home);
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Library")));
    EXPECT_THROW(Keychain::prepare(QStringLiteral("relative/home")), Keychain::Failure);
}

TEST_F(GeminiKeychainTest, SignOutDeletesAgysItemAndItsOlderCredentialFiles)
{
    const auto writeCredentials = [](const QString& home) {
        QDir().mkpath(home + QStringLiteral("/.gemini"));
        for (const char* name : {"oauth_creds.json", "google_accounts.json", "settings.json"}) {
            QFile file(home + QStringLiteral("/.gemini/") + QLatin1String(name));
            file.open(QIODevice::WriteOnly);
            file.write("{}");
        }
    };
    const auto credentialsLeft = [](const QString& home) {
        // Lists plain files by name, so an expected list can be compared whole.
        return QDir(home + QStringLiteral("/.gemini")).entryList(QDir::Files);
    };

    // No keychain file: only the files go.
    writeCredentials(home);
    Keychain::signOut(home, false, fake.tool());
    EXPECT_TRUE(fake.runs.empty());
    EXPECT_EQ(credentialsLeft(home), QStringList {"settings.json"});

    // Makes the keychain file, which is what turns the item's deletion on. The setup's own
    // commands are then cleared from the count.
    Keychain::prepare(home, fake.tool());
    fake.runs.clear();
    // Status 44 is treated like success: the sign-out goes on and the older files are deleted.
    for (const qint32 status : {0, 44}) {
        writeCredentials(home);
        fake.statusOf.insert(QStringLiteral("delete-generic-password"), status);
        Keychain::signOut(home, false, fake.tool());
        EXPECT_EQ(credentialsLeft(home), QStringList {"settings.json"}) << status;
    }
    // Two sign-outs gave two runs, so each asked for the deletion and nothing else.
    ASSERT_EQ(fake.runs.size(), 2u);
    EXPECT_EQ(fake.runs[0].arguments,
              (QStringList {"delete-generic-password", "-s", "gemini", "-a", "antigravity", keychain}));
    EXPECT_TRUE(fake.runs[0].input.isEmpty());

    // Any other status keeps the files.
    writeCredentials(home);
    fake.statusOf.insert(QStringLiteral("delete-generic-password"), 45);
    // The item is deleted before the files. When that command fails the sign-out throws with all
    // three files in place, so a failed sign-out is not half done.
    EXPECT_THROW(Keychain::signOut(home, false, fake.tool()), Keychain::Failure);
    EXPECT_EQ(credentialsLeft(home).size(), 3);
}

TEST_F(GeminiKeychainTest, TheDefaultAccountSignsOutOfTheUsersOwnHomeOnly)
{
    const QString own = QDir::homePath();
    QDir().mkpath(own + QStringLiteral("/.gemini"));
    QFile(own + QStringLiteral("/.gemini/oauth_creds.json")).open(QIODevice::WriteOnly);
    // With the flag set, only the home path exactly as Qt gives it is accepted. A trailing slash
    // or an account's home throws before any file is deleted.
    EXPECT_THROW(Keychain::signOut(own + QStringLiteral("/"), true), Keychain::Failure);
    EXPECT_THROW(Keychain::signOut(home, true), Keychain::Failure);
    EXPECT_TRUE(QFileInfo::exists(own + QStringLiteral("/.gemini/oauth_creds.json")));
    Keychain::signOut(own, true);
    EXPECT_FALSE(QFileInfo::exists(own + QStringLiteral("/.gemini/oauth_creds.json")));
    // Without the flag the user's own home is refused.
    EXPECT_THROW(Keychain::signOut(own, false), Keychain::Failure);
}

TEST_F(GeminiKeychainTest, RemovalDeletesTheKeychainAndForgetsItWasPrepared)
{
    Keychain::prepare(home, fake.tool());
    Keychain::remove(home);
    EXPECT_FALSE(QFileInfo::exists(keychain));
    EXPECT_NO_THROW(Keychain::remove(home)) << "nothing left to remove is no error";

    // Made again in full, as a new keychain.
    QDir().mkpath(QFileInfo(keychain).path());
    QFile(keychain).open(QIODevice::WriteOnly);
    fake.runs.clear();
    Keychain::prepare(home, fake.tool());
    // The file was put back by hand, so create-keychain is not needed. Had the setup still been
    // remembered, the unlocked fake would have led to 0 runs; 4 shows it was forgotten.
    EXPECT_EQ(fake.runs.size(), 4u);

    EXPECT_THROW(Keychain::remove(QStringLiteral("work")), Keychain::Failure);
}

// A keychain of the app's own secrets, in memory.
class MemoryKeychain : public KeychainBackend {
public:
    // Keyed by service and account joined with a slash, for example
    // "Mirovanti.GeminiKeychain/password".
    QHash<QString, QByteArray> stored;
    // Lists nothing even when values are stored, so a caller has to find its item by reading it.
    std::vector<KeychainItem> items(const QString&, bool) override { return {}; }
    std::optional<QByteArray> read(const KeychainItem& item, bool) override
    {
        const auto it = stored.constFind(item.service + '/' + item.account);
        // A missing item gives nullopt, which stays distinct from an item stored with an empty
        // value.
        return it == stored.cend() ? std::nullopt : std::optional(*it);
    }
    void write(const QByteArray& data, const KeychainItem& item, bool) override
    {
        stored.insert(item.service + '/' + item.account, data);
    }
    void remove(const KeychainItem& item, bool) override { stored.remove(item.service + '/' + item.account); }
};

TEST(GeminiKeychainPassword, ThirtyTwoRandomBytesKeptInTheKeychainStoreAlone)
{
    const auto backend = std::make_shared<MemoryKeychain>();
    const KeychainStore store(backend, false);
    const QByteArray first = Keychain::password(store);
    // 32 bytes written as two hex digits each make 64 characters.
    EXPECT_EQ(first.size(), 64);
    // fromHex skips characters that are not hex digits and toHex writes lower case, so only pure
    // lower-case hex survives the round trip unchanged.
    EXPECT_EQ(QByteArray::fromHex(first).toHex(), first);
    EXPECT_EQ(backend->stored.value(QStringLiteral("Mirovanti.GeminiKeychain/password")), first);
    // The second call returns the stored value. A new password here would no longer open the
    // keychains made with the first.
    EXPECT_EQ(Keychain::password(store), first);
    // An empty store leads to a different password, so it is not derived from anything fixed.
    EXPECT_NE(Keychain::password(KeychainStore(std::make_shared<MemoryKeychain>(), false)), first);
    // Goes through all the app's settings, since a copy there would put the password outside the
    // keychain store.
    for (const QString& key : Defaults::standard().keys())
        EXPECT_FALSE(Defaults::standard().value(key).toString().contains(QString::fromLatin1(first)));
}

} // namespace
