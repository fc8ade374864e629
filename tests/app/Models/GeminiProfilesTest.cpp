// The agy account store: its stored form, the homes it prepares and what it
// keeps per account.

#include "app/Models/GeminiProfiles.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

// The 23 names an agy home links from the person's home.
const QStringList agyLinkedNames = {
    ".gitconfig", ".git-credentials", ".ssh",    ".zshrc",  ".zprofile", ".zshenv",       ".bashrc", ".bash_profile",
    ".profile",   ".npmrc",           ".config", ".local",  ".cache",    ".nvm",          ".cargo",  ".rustup",
    ".pyenv",     ".claude",          ".claude.json", ".codex", ".cursor", ".aws",        ".netrc"};

// Each test builds its own store from the defaults member. The store reads its accounts when it is
// constructed, so a test that needs stored data writes it first.
class GeminiProfilesTest : public ::testing::Test {
protected:
    // The tests of a process share its home: each starts without the accounts and homes an earlier one added.
    void SetUp() override
    {
        test::clearDefaults(defaults);
        // Left-over homes would keep the links and files of an earlier test, and an account's home
        // is made without replacing what stands in it.
        QDir(QDir::homePath() + QStringLiteral("/.gemini-profiles")).removeRecursively();
    }

    Defaults defaults {QStringLiteral("test.gemini")};

    // Parses the stored bytes afresh on each call, so a check sees what was written and not what
    // the store holds in memory.
    Json storedGemini() const
    {
        return Json::parse(defaults.value(QStringLiteral("geminiProfiles")).toByteArray().toStdString());
    }
};

TEST_F(GeminiProfilesTest, AnAddedAccountsHomeLinksWhatThePersonsHomeHasAndNothingElse)
{
    const QString real = QDir::homePath();
    // Every other name exists in the person's home, as a file or a folder.
    for (qsizetype i = 0; i < agyLinkedNames.size(); ++i) {
        const QString path = real + QLatin1Char('/') + agyLinkedNames[i];
        // Skips indexes 1, 4, 7 and so on up to 22, which is 8 of the 23 names. Of the other 15,
        // odd indexes become folders and even ones files, so both kinds are linked.
        if (i % 3 == 1)
            continue;
        if (i % 2)
            QDir().mkpath(path);
        else
            QFile(path).open(QIODevice::WriteOnly | QIODevice::Append);
    }
    const QString home = real + QStringLiteral("/.gemini-profiles/work");
    GeminiProfiles gemini(defaults);
    // The name gives the folder: "Work" becomes .gemini-profiles/work. Adding the account also
    // makes the home and its links, which are checked before apply is called.
    const EngineProfile work = *gemini.addProfile(QStringLiteral("Work"));
    ASSERT_EQ(work.configDirectory, home);
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(home).constData(), &folder), 0);
    // Only the owner may enter, as the home will hold the account's credentials.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    int missing = 0;
    for (const QString& name : agyLinkedNames) {
        const QFileInfo item(home + QLatin1Char('/') + name);
        // Looks at the disk instead of the skip rule above, because the shared home may already
        // hold a skipped name.
        if (!QFileInfo::exists(real + QLatin1Char('/') + name)) {
            ++missing;
            // exists follows a link and is false when its target is missing, so isSymLink is
            // needed as well to rule out a dangling link.
            EXPECT_FALSE(item.exists() || item.isSymLink()) << qPrintable(name);
        } else {
            EXPECT_TRUE(item.isSymLink()) << qPrintable(name);
            EXPECT_EQ(item.symLinkTarget(), real + QLatin1Char('/') + name);
        }
    }
    // Eight names were skipped. Asking for five leaves room for up to three that exist already,
    // and still proves that the missing case was tested.
    EXPECT_GE(missing, 5);

    // What stands in the home stays, even a link to nowhere.
    QFile::remove(home + QStringLiteral("/.gitconfig"));
    QFile own(home + QStringLiteral("/.gitconfig"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("[user]\n");
    own.close();
    QFile::remove(home + QStringLiteral("/.ssh"));
    // An existence check that follows links would call this name free and try to link it again.
    ASSERT_TRUE(QFile::link(QStringLiteral("/nowhere"), home + QStringLiteral("/.ssh")));
    Environment environment {{QStringLiteral("HOME"), real}};
    // apply goes over the home's links again before it sets HOME, so it is the call that could
    // overwrite the two items just placed.
    gemini.apply(work.id, environment);
    EXPECT_EQ(environment.value(QStringLiteral("HOME")), home);
    EXPECT_FALSE(QFileInfo(home + QStringLiteral("/.gitconfig")).isSymLink());
    EXPECT_EQ(QFileInfo(home + QStringLiteral("/.ssh")).symLinkTarget(), QStringLiteral("/nowhere"));

    // The Default account leaves HOME as it was; a blank folder runs like it.
    Environment untouched {{QStringLiteral("HOME"), QStringLiteral("/somewhere")}, {QStringLiteral("X"), QStringLiteral("1")}};
    const Environment before = untouched;
    gemini.apply(GeminiProfiles::defaultProfileIdentifier, untouched);
    // A folder of only spaces and tabs counts as blank, so the account falls back to the shared
    // home and apply changes nothing, as for Default.
    gemini.setDirectory(QStringLiteral(" \t "), work.id);
    gemini.apply(work.id, untouched);
    EXPECT_EQ(untouched, before);
    // Asking for no account gives the Default one.
    EXPECT_EQ(gemini.displayDirectory(gemini.profile(std::nullopt)), QStringLiteral("~ (shared)"));
}

TEST_F(GeminiProfilesTest, TheCachedAccountAndSignOutOffsetsAreStoredWhenPresent)
{
    // Three entries, each with its own point: Default without the optional fields, Work with both
    // of them and an unknown tint, and Loose with only a name.
    defaults.setValue(QStringLiteral("geminiProfiles"), QByteArray(R"({"profiles": [
        {"id": "6E310000-0000-4000-A000-000000000001", "name": "Default", "tint": "gray", "configDirectory": ""},
        {"id": "11111111-2222-4333-8444-555555555555", "name": "Work", "tint": "mauve", "configDirectory": "/w",
         "cachedEmail": "a@b.c", "signOutLogOffsets": {"/w/.gemini/antigravity-cli/log/cli-1.log": 18446744073709551615}},
        {"name": "Loose"}]})"));
    GeminiProfiles gemini(defaults);
    ASSERT_EQ(gemini.profiles().size(), 3u);
    const EngineProfile& work = gemini.profiles()[1];
    // "mauve" is not a known tint, so the account shows green in memory. The stored word is kept
    // apart from that, as the check after the rename shows.
    EXPECT_EQ(work.tint, TintColor::green);
    EXPECT_EQ(work.cachedEmail, QStringLiteral("a@b.c"));
    ASSERT_TRUE(work.signOutLogOffsets);
    // This is the largest unsigned 64-bit value. It would come back changed if it passed through a
    // signed integer or a double on the way.
    EXPECT_EQ(work.signOutLogOffsets->value(QStringLiteral("/w/.gemini/antigravity-cli/log/cli-1.log")),
              18446744073709551615ull);
    // An entry without an id is given one, and a missing tint reads as green.
    EXPECT_FALSE(gemini.profiles()[2].id.isNull());
    EXPECT_EQ(gemini.profiles()[2].tint, TintColor::green);

    // The tint this build does not know stays as it was written.
    gemini.rename(work.id, QStringLiteral("Job"));
    const Json stored = storedGemini()["profiles"];
    EXPECT_EQ(stored[1], Json::parse(R"({"id": "11111111-2222-4333-8444-555555555555", "name": "Job",
        "tint": "mauve", "configDirectory": "/w", "cachedEmail": "a@b.c",
        "signOutLogOffsets": {"/w/.gemini/antigravity-cli/log/cli-1.log": 18446744073709551615}})"));
    // Absent values leave their keys out; they are not written as null.
    EXPECT_FALSE(stored[0].contains("cachedEmail"));
    EXPECT_FALSE(stored[0].contains("signOutLogOffsets"));

    // A stored sign-in belongs to the home it was seen in.
    gemini.setDirectory(QStringLiteral("/elsewhere"), work.id);
    EXPECT_EQ(gemini.profile(work.id).cachedEmail, std::nullopt);
    EXPECT_EQ(gemini.profile(work.id).signOutLogOffsets, std::nullopt);
    EXPECT_EQ(gemini.signInState().value(work.id).label(), QStringLiteral("Not checked"));
    EXPECT_FALSE(storedGemini()["profiles"][1].contains("cachedEmail"));
}

// A size of -1 and an address that is a number each make their entry unreadable. Such an entry is
// left out of the accounts but stays in storage.
TEST_F(GeminiProfilesTest, AProfileWhoseOffsetsAreNotSizesIsKeptAsItIs)
{
    const QByteArray list = R"([{"id": "11111111-2222-4333-8444-555555555555", "name": "Work", "signOutLogOffsets": {"/a": -1}},
        {"name": "Other", "cachedEmail": 7}])";
    defaults.setValue(QStringLiteral("geminiProfiles"), QByteArray(R"({"profiles": )") + list + "}");
    GeminiProfiles gemini(defaults);
    // Only Default is left, and the store added it itself because the list had none.
    ASSERT_EQ(gemini.profiles().size(), 1u);
    EXPECT_EQ(gemini.profiles()[0].id, GeminiProfiles::defaultProfileIdentifier);
    // Keys with this prefix are not used here, as the list as a whole can be read and only single
    // entries cannot.
    EXPECT_TRUE(defaults.keys().filter(QStringLiteral("geminiProfiles.unreadable-")).isEmpty());
    const Json stored = storedGemini()["profiles"];
    // Default is stored first, then the two unread entries in their old order and with their
    // content unchanged.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1], Json::parse(list.toStdString())[0]);
    EXPECT_EQ(stored[2], Json::parse(list.toStdString())[1]);
}

TEST_F(GeminiProfilesTest, RecordingASignInCachesTheAccountAndForgetsTheOffsets)
{
    GeminiProfiles gemini(defaults);
    const EngineProfile work = *gemini.addProfile(QStringLiteral("Work"));
    // Changes three places at once: the account in memory, its sign-in state and the stored entry.
    // Default holds index 0, so Work is at index 1.
    gemini.recordSignIn(QStringLiteral("a@b.c"), work.id);
    EXPECT_EQ(gemini.profile(work.id).cachedEmail, QStringLiteral("a@b.c"));
    EXPECT_EQ(gemini.signInState().value(work.id).label(), QStringLiteral("a@b.c"));
    EXPECT_EQ(storedGemini()["profiles"][1]["cachedEmail"], "a@b.c");

    // An unknown account records nothing.
    const QUuid unknown = QUuid::createUuid();
    // Must not add a sign-in state for an id that has no account, since no later removal would
    // clear it.
    gemini.recordSignIn(QStringLiteral("x@y.z"), unknown);
    EXPECT_FALSE(gemini.signInState().contains(unknown));
}

TEST_F(GeminiProfilesTest, AnAccountWhoseKeychainCannotGoStays)
{
    GeminiProfiles gemini(defaults);
    const EngineProfile work = *gemini.addProfile(QStringLiteral("Work"));
    const EngineProfile ops = *gemini.addProfile(QStringLiteral("Ops"));
    // A folder where the keychain file stands cannot be deleted as a file.
    QDir().mkpath(*work.resolvedDirectory() + QStringLiteral("/Library/Keychains/login.keychain-db/x"));
    gemini.recordSignIn(QStringLiteral("a@b.c"), work.id);
    gemini.remove(work.id);
    // Default, Work and Ops are all still there. The keychain is deleted before the account, so
    // when that fails the account and its sign-in stay and removal can be tried again.
    ASSERT_EQ(gemini.profiles().size(), 3u);
    EXPECT_EQ(gemini.signInState().value(work.id).label(), QStringLiteral("a@b.c"));

    // Its keychain goes with it; the rest of the home stays.
    QFile keychain(*ops.resolvedDirectory() + QStringLiteral("/Library/Keychains/login.keychain-db"));
    QDir().mkpath(QFileInfo(keychain).path());
    ASSERT_TRUE(keychain.open(QIODevice::WriteOnly));
    keychain.close();
    gemini.recordSignIn(QStringLiteral("o@b.c"), ops.id);
    gemini.remove(ops.id);
    EXPECT_EQ(gemini.profiles().size(), 2u);
    EXPECT_FALSE(keychain.exists());
    // Removal takes the keychain file and the account's entry. The folder and whatever else the
    // user has in it are left alone.
    EXPECT_TRUE(QFileInfo(*ops.resolvedDirectory()).isDir());
    EXPECT_FALSE(gemini.signInState().contains(ops.id));

    // A home that may hold no keychain of its own holds none of ours.
    gemini.setDirectory(QStringLiteral("relative/home"), work.id);
    // The keychain code refuses a relative path. Here that refusal means there is nothing to
    // delete and does not block the removal, or such an account could not be removed at all.
    gemini.remove(work.id);
    EXPECT_EQ(gemini.profiles().size(), 1u);
    // The Default account is not removed, so the count stays at 1.
    gemini.remove(GeminiProfiles::defaultProfileIdentifier);
    EXPECT_EQ(gemini.profiles().size(), 1u);
}

TEST_F(GeminiProfilesTest, SizeOnDiskCountsAgysOwnFolderOnly)
{
    GeminiProfiles gemini(defaults);
    const EngineProfile work = *gemini.addProfile(QStringLiteral("Work"));
    const QString home = *work.resolvedDirectory();
    // One file of 1,048,576 bytes outside .gemini and one of 8,192 bytes inside it. The sizes are
    // far enough apart to tell which was counted.
    for (const QString& path : {home + QStringLiteral("/big-outside"), home + QStringLiteral("/.gemini/inside")}) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(path.endsWith(QStringLiteral("outside")) ? 1 << 20 : 8192, 'x'));
    }
    gemini.refreshDirectorySize(work.id);
    gemini.refreshDirectorySize(GeminiProfiles::defaultProfileIdentifier);
    // Sizes arrive later, so the test waits for both entries. It also means that the 0 checked for
    // Default is a real result and not the value of a missing key.
    ASSERT_TRUE(test::waitUntil([&] { return gemini.directorySize().size() == 2; }));
    // A lower bound and not an exact figure, as the folder may take up more than the file's
    // length.
    EXPECT_GE(gemini.directorySize().value(work.id), 8192);
    EXPECT_LT(gemini.directorySize().value(work.id), 1 << 20);
    // The work home lies below the person's home, yet its files do not count towards Default.
    EXPECT_EQ(gemini.directorySize().value(GeminiProfiles::defaultProfileIdentifier), 0);

    // Removal forgets the size too.
    gemini.remove(work.id);
    EXPECT_FALSE(gemini.directorySize().contains(work.id));
}

} // namespace
