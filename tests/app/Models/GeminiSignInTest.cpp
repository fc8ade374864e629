// agy sign-in read from what agy leaves in an account's home, and sign-out:
// log text, the newest log, the older credential files, and the store's
// checks against the logs the fake agy writes.

#include "core/Brisenta/EngineProbe.h"
#include "tests/support/FakeEngines.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/LocalHost.h"
#include "app/Models/GeminiProfiles.h"

#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/time.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

QString signInLabel(const std::optional<GeminiSignInState>& state)
{
    return state ? state->label() : QStringLiteral("<none>");
}

// The tests of a process share its home: each reads only the logs it writes.
QString emptyAgyHome()
{
    const QString home = test::home() + QStringLiteral("/agy");
    // Clears the logs of earlier tests, which would otherwise compete for newest. The folder is
    // not made again, so a test starts with no home at all.
    QDir(home).removeRecursively();
    return home;
}

QString agyLogFolder(const QString& home)
{
    return home + QStringLiteral("/.gemini/antigravity-cli/log");
}

// Writes a log file with that modification time (seconds since the epoch).
void writeAgyLog(const QString& home, const QString& name, const QByteArray& text, qint64 modified = 1'700'000'000)
{
    // Made on every write, so the first log of an emptied home needs no setup.
    QDir().mkpath(agyLogFolder(home));
    const QString path = agyLogFolder(home) + QLatin1Char('/') + name;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    // The time is set after the file is closed, because a later write would move it to the
    // present. Tests choose the newest log through this value.
    const struct timeval times[2] = {{modified, 0}, {modified, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

// Makes the parent folders and replaces any earlier content. A failed ASSERT here ends this helper
// only, not the test that called it.
void writeAgyFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Each case is a whole log text with the account known beforehand. Later lines overrule earlier
// ones, and lines that say nothing about sign-in are passed over.
TEST(GeminiSignIn, TheLastLineThatDecidesWins)
{
    const struct {
        const char* text;
        // The account remembered from an earlier sign-in, or null for none. It matters only where
        // the keyring line decides, as that line names no one.
        const char* cached;
        const char* label;
    } cases[] = {
        {"", nullptr, "<none>"},
        {"\n\nstarting\n", "a@b.c", "<none>"},
        {"I OAuth: authenticated successfully as a@b.c (cached)\n", nullptr, "a@b.c"},
        {"OAuth: authenticated successfully as a@b.c\nYou are not logged into Antigravity.\n", "c@d.e", "Not signed in"},
        {"You are not logged into Antigravity.\nChainedAuth: authenticated via keyring\n", "c@d.e", "Not checked"},
        {"OAuth: authenticated successfully as a@b.c\nChainedAuth: authenticated via keyring\n", nullptr, "a@b.c"},
        {"ChainedAuth: authenticated via keyring", "c@d.e", "c@d.e"},
        {"ChainedAuth: authenticated via keyring", nullptr, "Not checked"},
        {"OAuth: authenticated successfully as someone\n", "c@d.e", "<none>"},
        {"OAuth: authenticated successfully as  \t\n", nullptr, "<none>"},
        {"OAuth: authenticated successfully as someone; ChainedAuth: authenticated via keyring", "c@d.e", "c@d.e"},
        {"OAuth: authenticated successfully as a@b.c\r\n", nullptr, "a@b.c"},
    };
    for (const auto& c : cases) {
        // Null has to become nullopt and not an empty string, which would count as a remembered
        // account.
        const std::optional<QString> cached = c.cached ? std::optional(QString::fromUtf8(c.cached)) : std::nullopt;
        EXPECT_EQ(signInLabel(GeminiProfiles::parseAuthLog(QString::fromUtf8(c.text), cached)), QString::fromUtf8(c.label))
            << c.text;
    }
}

TEST(GeminiSignIn, OnlyTheNewestLogCounts)
{
    const QString home = emptyAgyHome();
    // The log folder does not exist yet, and that is an ordinary "nothing known" and no error.
    EXPECT_EQ(GeminiProfiles::latestLogSignIn(home, std::nullopt), std::nullopt);
    writeAgyLog(home, QStringLiteral("cli-1.log"), "OAuth: authenticated successfully as a@b.c\n");
    EXPECT_EQ(signInLabel(GeminiProfiles::latestLogSignIn(home, std::nullopt)), QStringLiteral("a@b.c"));

    // Other names are not agy's logs, however new.
    writeAgyLog(home, QStringLiteral("server-1.log"), "You are not logged into Antigravity.\n", 1'800'000'000);
    writeAgyLog(home, QStringLiteral("cli-2.txt"), "You are not logged into Antigravity.\n", 1'800'000'000);
    EXPECT_EQ(signInLabel(GeminiProfiles::latestLogSignIn(home, std::nullopt)), QStringLiteral("a@b.c"));

    // Equal times: the name that sorts last.
    writeAgyLog(home, QStringLiteral("cli-0.log"), "OAuth: authenticated successfully as z@b.c\n");
    EXPECT_EQ(signInLabel(GeminiProfiles::latestLogSignIn(home, std::nullopt)), QStringLiteral("a@b.c"));
    writeAgyLog(home, QStringLiteral("cli-0.log"), "OAuth: authenticated successfully as z@b.c\n", 1'700'000'001);
    EXPECT_EQ(signInLabel(GeminiProfiles::latestLogSignIn(home, std::nullopt)), QStringLiteral("z@b.c"));
    // A newest log that says nothing gives nothing, whatever older ones say.
    writeAgyLog(home, QStringLiteral("cli-3.log"), "starting\n", 1'700'000'002);
    // Even a cached account is not returned here. Falling back to it is the job of the store's
    // check, not of the log reader.
    EXPECT_EQ(GeminiProfiles::latestLogSignIn(home, QStringLiteral("c@d.e")), std::nullopt);

    // Maps each log's full path to its size in bytes: 43 for an OAuth line with a five-letter
    // address and its newline, 9 for "starting" and its newline. Files with other names are left
    // out.
    EXPECT_EQ(GeminiProfiles::logOffsets(home),
              (GeminiProfiles::LogOffsets {{agyLogFolder(home) + QStringLiteral("/cli-0.log"), 43},
                                           {agyLogFolder(home) + QStringLiteral("/cli-1.log"), 43},
                                           {agyLogFolder(home) + QStringLiteral("/cli-3.log"), 9}}));
}

TEST(GeminiSignIn, ALogIsReadPastItsSignOutSizeAndWithinItsLast64KiB)
{
    const QString home = emptyAgyHome();
    const QString path = agyLogFolder(home) + QStringLiteral("/cli-1.log");
    const QByteArray signedIn = "OAuth: authenticated successfully as a@b.c\n";
    writeAgyLog(home, QStringLiteral("cli-1.log"), signedIn);
    // Records 43 bytes for cli-1.log. Reading from there finds nothing, so the old sign-in no
    // longer counts.
    const GeminiProfiles::LogOffsets atSignOut = GeminiProfiles::logOffsets(home);
    EXPECT_EQ(GeminiProfiles::latestLogSignIn(home, std::nullopt, atSignOut), std::nullopt);

    // The file is now 86 bytes long. Reading starts at byte 43, so only the second line is seen.
    writeAgyLog(home, QStringLiteral("cli-1.log"), signedIn + "OAuth: authenticated successfully as n@b.c\n");
    EXPECT_EQ(signInLabel(GeminiProfiles::latestLogSignIn(home, std::nullopt, atSignOut)), QStringLiteral("n@b.c"));
    // A log cut below its size at sign-out is read anew.
    writeAgyLog(home, QStringLiteral("cli-1.log"), "ChainedAuth: authenticated via keyring\n");
    EXPECT_EQ(signInLabel(GeminiProfiles::latestLogSignIn(home, QStringLiteral("k@b.c"), atSignOut)),
              QStringLiteral("k@b.c"));

    // A long log: its last 65,536 bytes, less the line they begin inside.
    const QByteArray line = "OAuth: authenticated successfully as old@b.c padding padding padding\n";
    QByteArray big;
    // A line is 69 bytes, so the loop stops after 1,015 lines at 70,035 bytes. The last line
    // brings the file to 70,080, and its final 65,536 bytes begin at 4,544, in the middle of a
    // line.
    while (big.size() < 70'000)
        big += line;
    big += "OAuth: authenticated successfully as new@b.c\n";
    writeAgyLog(home, QStringLiteral("cli-1.log"), big);
    EXPECT_EQ(signInLabel(GeminiProfiles::latestLogSignIn(home, std::nullopt)), QStringLiteral("new@b.c"));
    // The line the window starts in never counts, even when it is the only one.
    const QByteArray cut = "OAuth: authenticated successfully as cut@b.c " + QByteArray(70'000, 'x') + "\nstarting\n";
    writeAgyLog(home, QStringLiteral("cli-1.log"), cut);
    EXPECT_EQ(GeminiProfiles::latestLogSignIn(home, std::nullopt), std::nullopt);
    // Past a sign-out offset inside the window, the text is whole.
    writeAgyLog(home, QStringLiteral("cli-1.log"), big);
    // 70,080 - 69 + 1 = 70,012. That is past the window's start at 4,544, so the offset decides
    // where reading begins: 23 bytes before the last line, which starts at 70,035.
    const quint64 inside = quint64(big.size()) - quint64(line.size()) + 1;
    EXPECT_EQ(signInLabel(GeminiProfiles::latestLogSignIn(home, std::nullopt, {{path, inside}})),
              QStringLiteral("new@b.c"));
}

TEST(GeminiSignIn, OlderCredentialFilesTellWhatTheLogsDoNot)
{
    const QString home = emptyAgyHome();
    const QString folder = home + QStringLiteral("/.gemini/");
    // No credential file at all is the one case here that reads as signed out.
    EXPECT_EQ(GeminiProfiles::legacySignIn(home).label(), QStringLiteral("Not signed in"));
    // The content of this file does not matter. That it exists hints at a sign-in, but it names no
    // one, hence "Not checked".
    writeAgyFile(folder + QStringLiteral("oauth_creds.json"), "not even json");
    EXPECT_EQ(GeminiProfiles::legacySignIn(home).label(), QStringLiteral("Not checked"));
    // The address comes from "active" in google_accounts.json, exactly as written, spaces
    // included. A blank or non-text value, a list in place of an object and broken JSON all mean
    // that the account is not known.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"active": "a@b.c", "old": []})", "a@b.c"},
        {R"({"active": " a@b.c "})", " a@b.c "},
        {R"({"active": "  \n"})", "Not checked"},
        {R"({"active": 7})", "Not checked"},
        {R"(["a@b.c"])", "Not checked"},
        {"{", "Not checked"},
    };
    for (const auto& [accounts, label] : cases) {
        writeAgyFile(folder + QStringLiteral("google_accounts.json"), accounts);
        EXPECT_EQ(GeminiProfiles::legacySignIn(home).label(), QString::fromUtf8(label)) << accounts;
    }
    // A file that exists but cannot be opened must not be taken for a missing one, which would
    // show the account as signed out.
    ASSERT_EQ(::chmod(QFile::encodeName(folder + QStringLiteral("oauth_creds.json")).constData(), 0), 0);
    if (::geteuid() != 0) { // root reads it all the same
        EXPECT_EQ(GeminiProfiles::legacySignIn(home).label(), QStringLiteral("Not checked"));
    }
}

// A FIFO nobody writes to in place of either file reads as unreadable, never waited on.
TEST(GeminiSignIn, AFIFOInPlaceOfACredentialFileIsNotWaitedOn)
{
    // A home of its own, so the FIFOs stay out of the folder that the other tests empty and fill.
    const QString home = test::home() + QStringLiteral("/agy-fifo");
    const QString folder = home + QStringLiteral("/.gemini/");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The order counts: each FIFO is replaced by a regular file at the end of its round, so the
    // second round gets past oauth_creds.json and reaches google_accounts.json.
    for (const char* name : {"oauth_creds.json", "google_accounts.json"}) {
        const QByteArray fifo = QFile::encodeName(folder + QLatin1String(name));
        ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0) << name;
        // Runs on a pool thread because opening a FIFO for reading can block until a writer comes.
        // On the test's own thread that would hang the whole run.
        const QFuture<QString> label = QtConcurrent::run([home] { return GeminiProfiles::legacySignIn(home).label(); });
        const bool answered = waitUntil([&] { return label.isFinished(); });
        if (!answered) { // lets the reader go on, so the test ends
            // Opening the write end releases a reader stuck in open, and closing it gives that
            // reader the end of the file. O_NONBLOCK makes the call fail instead of waiting if
            // nobody is reading.
            const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            ::close(writer);
        }
        // Checked only after the reader has been let go, since leaving the test with a blocked
        // pool thread could hold up the process at exit.
        ASSERT_TRUE(answered) << name;
        EXPECT_EQ(label.result(), QStringLiteral("Not checked")) << name;
        // The FIFO has to go before the regular file is written. Opening it for writing with no
        // reader would block.
        ASSERT_EQ(::unlink(fifo.constData()), 0);
        writeAgyFile(folder + QLatin1String(name), "{}");
    }
}

// The store's checks and sign-outs, with the fake agy signing in as it runs.
class GeminiAccountSignIn : public FakeEngines {
protected:
    void SetUp() override { useFakePrograms(); }

    // One agy turn under the account, as a launch would start it.
    void runAgy(const QUuid& id)
    {
        // Starts from the process's environment and lets apply point HOME at the account, so the
        // fake agy writes its log where the store will look.
        Environment environment = GeminiProfiles::processEnvironment();
        gemini.apply(id, environment);
        const EngineProbe::Result result = EngineProbe::run(
            fake(QStringLiteral("agy")), {QStringLiteral("-p"), QStringLiteral("hi"), QStringLiteral("--output-format"),
                                          QStringLiteral("stream-json")},
            environment, 30, LocalHost::shared());
        // Fails here on a bad exit, before a missing log can be mistaken for a sign-in result.
        ASSERT_EQ(result.status, 0) << result.output.toStdString();
    }

    // Runs one check to its end and returns the label. It uses EXPECT because a function that
    // returns a value cannot use ASSERT, and tests the future before waiting on it.
    QString checked(const QUuid& id)
    {
        const auto check = gemini.refreshSignInState(id);
        EXPECT_TRUE(check);
        if (check) {
            EXPECT_TRUE(waitUntil([&] { return check->isFinished(); }));
        }
        return gemini.signInState().value(id).label();
    }

    // Sign-out hands back nothing to wait on, so the end is seen by the state leaving "checking".
    // This needs signOut to set that state before it returns; otherwise the wait would end at once
    // with the old label.
    QString signedOut(const QUuid& id)
    {
        gemini.signOut(id);
        EXPECT_TRUE(waitUntil([&] { return gemini.signInState().value(id).kind != GeminiSignInState::Kind::checking; }));
        return gemini.signInState().value(id).label();
    }

    // The next test's store reads the same domain.
    void TearDown() override { clearDefaults(defaults); }

    // Declared before the store, which is built from it. Members are constructed in this order and
    // destroyed in reverse.
    Defaults defaults {QStringLiteral("test.gemini-sign-in")};
    GeminiProfiles gemini {defaults};
};

TEST_F(GeminiAccountSignIn, AnAccountIsReadFromItsLogAndSignedOutForGood)
{
    const EngineProfile work = *gemini.addProfile(QStringLiteral("Work"));
    const QString home = *work.resolvedDirectory();
    EXPECT_EQ(checked(work.id), QStringLiteral("Not signed in"));

    writeAgyLog(home, QStringLiteral("cli-1.log"), "OAuth: authenticated successfully as a@b.c\n");
    EXPECT_EQ(checked(work.id), QStringLiteral("a@b.c"));
    // A check that finds an address also stores it, which is what the next step relies on.
    EXPECT_EQ(gemini.profile(work.id).cachedEmail, QStringLiteral("a@b.c"));
    // The cached account answers when the newest log says nothing.
    writeAgyLog(home, QStringLiteral("cli-2.log"), "starting\n", 1'700'000'001);
    // The newest log alone gives nothing, and there is no credential file that could name the
    // account. The label can only come from the cached address.
    EXPECT_EQ(checked(work.id), QStringLiteral("a@b.c"));

    writeAgyFile(home + QStringLiteral("/.gemini/oauth_creds.json"), "{}");
    // The sign-out deletes the credential file, drops the cached address and records the size of
    // each log: 43 bytes for cli-1.log and 9 for cli-2.log.
    EXPECT_EQ(signedOut(work.id), QStringLiteral("Not signed in"));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.gemini/oauth_creds.json")));
    EXPECT_EQ(gemini.profile(work.id).cachedEmail, std::nullopt);
    EXPECT_EQ(gemini.profile(work.id).signOutLogOffsets, GeminiProfiles::logOffsets(home));
    EXPECT_EQ(gemini.usage().value(work.id).kind, EngineUsageState::Kind::unknown);
    // Nothing new in the logs: still signed out.
    EXPECT_EQ(checked(work.id), QStringLiteral("Not signed in"));
    // Keeps the first 9 bytes and the same time, as if agy had appended a line. Reading starts at
    // byte 9 and finds only the new sign-in.
    writeAgyLog(home, QStringLiteral("cli-2.log"), "starting\nOAuth: authenticated successfully as a@b.c\n",
                1'700'000'001);
    EXPECT_EQ(checked(work.id), QStringLiteral("a@b.c")) << "a line written after the sign-out counts";
}

TEST_F(GeminiAccountSignIn, TheFakeAgySignsInAsItRuns)
{
    const EngineProfile work = *gemini.addProfile(QStringLiteral("Work"));
    scenario(Json::parse(R"({"agy": {"account": "a@b.c"}})"));
    runAgy(work.id);
    EXPECT_EQ(checked(work.id), QStringLiteral("a@b.c"));
    // The Default account's agy ran elsewhere.
    EXPECT_EQ(checked(GeminiProfiles::defaultProfileIdentifier), QStringLiteral("Not signed in"));

    EXPECT_EQ(signedOut(work.id), QStringLiteral("Not signed in"));
    EXPECT_EQ(checked(work.id), QStringLiteral("Not signed in"));
    // A second store over the same settings stands for a restart. The old log is still on disk, so
    // the sign-out holds only because the offsets were saved.
    Defaults again(QStringLiteral("test.gemini-sign-in"));
    GeminiProfiles reread(again);
    const auto check = reread.refreshSignInState(work.id);
    ASSERT_TRUE(check && waitUntil([&] { return check->isFinished(); }));
    EXPECT_EQ(reread.signInState().value(work.id).label(), QStringLiteral("Not signed in"));

    // Signed in again through the keyring: the cached account is gone, so it is not known as whom.
    scenario(Json::parse(R"({"agy": {"account": "keyring"}})"));
    runAgy(work.id);
    EXPECT_EQ(checked(work.id), QStringLiteral("Not checked"));
    scenario(Json::parse(R"({"agy": {"account": "b@b.c"}})"));
    runAgy(work.id);
    EXPECT_EQ(checked(work.id), QStringLiteral("b@b.c"));
    // Once a check has seen a named sign-in, the sizes from the sign-out have done their work and
    // are dropped.
    EXPECT_EQ(gemini.profile(work.id).signOutLogOffsets, std::nullopt);
    scenario(Json::parse(R"({"agy": {"account": null}})"));
    runAgy(work.id);
    EXPECT_EQ(checked(work.id), QStringLiteral("Not signed in"));
}

TEST_F(GeminiAccountSignIn, ACheckThatEndsAfterASignOutOrARepointingIsDropped)
{
    const EngineProfile work = *gemini.addProfile(QStringLiteral("Work"));
    writeAgyLog(*work.resolvedDirectory(), QStringLiteral("cli-1.log"), "OAuth: authenticated successfully as a@b.c\n");
    // One worker, held until the account's work is queued behind it in order.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QSemaphore gate;
    // Blocks the only worker until the gate is released. Each call needs one release, which
    // settled gives.
    const auto holdWorker = [&] { (void)QtConcurrent::run([&gate] { gate.acquire(); }); };
    // Lets the worker go, then waits for both pieces of work. A finished check is not enough when
    // it was queued first, as the sign-out may still be running behind it.
    const auto settled = [&](const std::optional<QFuture<void>>& check) {
        gate.release();
        ASSERT_TRUE(check && waitUntil([&] { return check->isFinished(); }));
        ASSERT_TRUE(waitUntil([&] { return gemini.signInState().value(work.id).kind != GeminiSignInState::Kind::checking; }));
    };

    // Started before the sign-out, or while it runs: either way the
    // sign-out's word is the last, and its record stays.
    for (const bool checkFirst : {true, false}) {
        // Puts the account back for each round and clears the offsets that the round before
        // recorded, so both orders start from the same state.
        gemini.recordSignIn(QStringLiteral("a@b.c"), work.id);
        holdWorker();
        std::optional<QFuture<void>> check;
        if (checkFirst)
            check = gemini.refreshSignInState(work.id);
        gemini.signOut(work.id);
        if (!checkFirst)
            check = gemini.refreshSignInState(work.id);
        settled(check);
        EXPECT_EQ(gemini.signInState().value(work.id).label(), QStringLiteral("Not signed in")) << checkFirst;
        EXPECT_EQ(gemini.profile(work.id).cachedEmail, std::nullopt) << checkFirst;
        EXPECT_EQ(gemini.profile(work.id).signOutLogOffsets, GeminiProfiles::logOffsets(*work.resolvedDirectory()));
    }

    // Re-pointed while checked: the account's new home is not known yet.
    gemini.recordSignIn(QStringLiteral("a@b.c"), work.id);
    holdWorker();
    const auto check = gemini.refreshSignInState(work.id);
    gemini.setDirectory(QDir::homePath() + QStringLiteral("/elsewhere"), work.id);
    settled(check);
    // "Not checked" and not "Not signed in", because nothing has been read from the new folder.
    EXPECT_EQ(gemini.signInState().value(work.id).label(), QStringLiteral("Not checked"));
    EXPECT_EQ(gemini.profile(work.id).cachedEmail, std::nullopt);
}

TEST_F(GeminiAccountSignIn, AFailedSignOutKeepsWhatWasKnown)
{
    const EngineProfile work = *gemini.addProfile(QStringLiteral("Work"));
    gemini.recordSignIn(QStringLiteral("a@b.c"), work.id);
    // An older credential file that cannot be deleted: a folder in its place.
    QDir().mkpath(*work.resolvedDirectory() + QStringLiteral("/.gemini/oauth_creds.json/x"));
    // The failed sign-out leaves the real state open, so the label claims neither a sign-in nor a
    // sign-out.
    EXPECT_EQ(signedOut(work.id), QStringLiteral("Not checked"));
    EXPECT_EQ(gemini.profile(work.id).cachedEmail, QStringLiteral("a@b.c"));
    // Offsets are recorded only by a sign-out that succeeded. Recorded here, they would hide the
    // log lines of an account that may still be signed in.
    EXPECT_EQ(gemini.profile(work.id).signOutLogOffsets, std::nullopt);
}

} // namespace
