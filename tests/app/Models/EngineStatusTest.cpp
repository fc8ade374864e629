// An engine's status value (sign-in, label, equality) and the version probe
// run over small fake programs.

#include "core/Host/LocalHost.h"
#include "app/Models/EngineStatus.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using SignIn = EngineStatus::SignIn;

// Starts from the not-installed status, so the executable and version stay unset until a test
// fills them in. The accounts keep the order of the list, and each gets a new random id, so two
// calls with the same list give different ids.
EngineStatus withAccounts(const std::vector<SignIn>& signIns)
{
    EngineStatus status = EngineStatus::notInstalled(HarnessProvider::codex);
    for (const SignIn signIn : signIns)
        status.accounts.push_back({ QUuid::createUuid(), signIn });
    return status;
}

// GoogleTest builds a new fixture for each test, so each test gets its own folder, which
// QTemporaryDir deletes with the fixture.
class VersionProbe : public ::testing::Test {
protected:
    // A program in the test's folder that runs `body` under /bin/sh.
    QString program(const QString& name, const QByteArray& body)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile file(path);
        // ASSERT_TRUE returns without a value and so can't stand in a function that returns a
        // QString; a failed open is recorded and the function goes on.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body + "\n");
        // The file has to be closed before anyone runs it: that flushes the script, and Linux
        // refuses to execute a file still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST(EngineStatusValue, SignInOfTheAccounts)
{
    // One yes decides, wherever it stands. Without a yes, one unknown outweighs any number of no,
    // so { no, unknown } is unknown. A plain no needs at least one account and all of them signed
    // out; an empty list is unknown.
    const struct {
        std::vector<SignIn> accounts;
        SignIn expected;
    } cases[] = {
        { {}, SignIn::unknown },
        { { SignIn::no, SignIn::unknown }, SignIn::unknown },
        { { SignIn::no, SignIn::yes, SignIn::no }, SignIn::yes },
        { { SignIn::unknown, SignIn::yes }, SignIn::yes },
        { { SignIn::no }, SignIn::no },
        { { SignIn::no, SignIn::no }, SignIn::no },
    };
    for (const auto& c : cases)
        EXPECT_EQ(withAccounts(c.accounts).signedIn(), c.expected) << c.accounts.size() << " accounts";
}

TEST(EngineStatusValue, Labels)
{
    EngineStatus missing = EngineStatus::notInstalled(HarnessProvider::claude);
    // The version is set while the executable stays empty, to show that the executable alone
    // decides the first part of the label.
    missing.version = QStringLiteral("1.2");
    EXPECT_EQ(missing.label(), "Not installed") << "without a program, whatever else is known";

    EngineStatus unknown = withAccounts({});
    unknown.executable = QStringLiteral("/usr/bin/codex");
    unknown.version = QStringLiteral("1.2");
    EXPECT_EQ(unknown.label(), "Installed · 1.2 · Sign-in unknown");

    // The version is left unset here, which the label has to spell out rather than leave a gap
    // between the dots.
    EngineStatus signedOut = withAccounts({ SignIn::no });
    signedOut.executable = QStringLiteral("/usr/bin/codex");
    EXPECT_EQ(signedOut.label(), "Installed · version unknown · Not signed in");

    EngineStatus signedIn = withAccounts({ SignIn::no, SignIn::yes });
    signedIn.executable = QStringLiteral("/usr/bin/codex");
    signedIn.version = QStringLiteral("0.9 (beta)");
    EXPECT_EQ(signedIn.label(), "Installed · 0.9 (beta) · Signed in");
}

TEST(EngineStatusValue, EqualityKeepsTheOrderOfAccountsButNotOfCapabilities)
{
    const EngineStatus nothing = EngineStatus::notInstalled(HarnessProvider::gemini);
    EXPECT_EQ(nothing.capabilities, std::set { EngineStatus::Capability::text });
    EXPECT_TRUE(nothing.enabled);
    EXPECT_TRUE(nothing.accounts.empty());
    // Each of these converts to true when it holds a value, so a single one that is set fails the
    // check.
    EXPECT_FALSE(nothing.executable || nothing.version || nothing.checkedAt);

    EngineStatus a = withAccounts({ SignIn::yes, SignIn::no });
    // A copy keeps the random account ids; a second withAccounts call would make new ones.
    EngineStatus b = a;
    EXPECT_EQ(a, b);
    std::swap(b.accounts[0], b.accounts[1]);
    EXPECT_NE(a, b) << "accounts compare in order";

    EngineStatus c = a;
    // Inserting the same capability twice leaves the set { text }, which is what notInstalled gave
    // the original.
    c.capabilities.clear();
    c.capabilities.insert(EngineStatus::Capability::text);
    c.capabilities.insert(EngineStatus::Capability::text);
    EXPECT_EQ(a, c) << "capabilities compare as sets";
    // c equalled a up to here, so the time of the check alone makes the difference.
    c.checkedAt = QDateTime::currentDateTimeUtc();
    EXPECT_NE(a, c);
}

TEST(EngineStatusValue, TheVersionLineOfAnOutput)
{
    const QByteArray longLine = QByteArray(150, 'v');
    // 4095 one-byte letters and a two-byte character make 4097 bytes, so the character lies across
    // byte 4096 and no version is expected. The "6.0" case further down is the counterpart: its
    // invalid byte comes after 5004 others and does no harm.
    const QByteArray cutCharacter = QByteArray(4095, 'a') + "\xc3\xa9";
    // The version is the first line with content, cut to 100 characters but not trimmed: "  1.0 "
    // keeps its spaces. Warnings are trimmed. Besides \n and \r, the vertical tab, form feed,
    // U+0085, U+2028 and U+2029 end a line too.
    const struct {
        QByteArray output;
        std::optional<QString> expected;
        QStringList warnings = {};
    } cases[] = {
        { "\n2.0.1 (x)\n", QStringLiteral("2.0.1 (x)") },
        { "\r\n\r\n  1.0 \r\nmore", QStringLiteral("  1.0 ") },
        { "\v\f\r3.1", QStringLiteral("3.1") },
        { QStringLiteral("\u20284.0\u2029x").toUtf8(), QStringLiteral("4.0") },
        { "5.0\xc2\x85rest", QStringLiteral("5.0") },
        { longLine, QString::fromLatin1(longLine.left(100)) },
        // Characters, not code units: each family emoji is one.
        { QStringLiteral("👨‍👩‍👧").repeated(120).toUtf8(), QStringLiteral("👨‍👩‍👧").repeated(100) },
        { "\xff\xfe 1.0\n", std::nullopt },
        { "", std::nullopt },
        { "\n\n\r\n", std::nullopt },
        { cutCharacter, std::nullopt },
        { "6.0\n" + QByteArray(5000, 'z') + "\xff", QStringLiteral("6.0") },
        // Warnings are not the version; only warnings leave it unknown, and tell why.
        { "WARNING: proceeding, even though we could not create PATH aliases: /tmp/x\ncodex-cli 0.177.3\n",
          QStringLiteral("codex-cli 0.177.3") },
        { "(node:42) [DEP0040] DeprecationWarning: The `punycode` module is deprecated.\n"
          "(Use `node --trace-deprecation ...` to show where the warning was created)\n2.1.0 (Claude Code)\n",
          QStringLiteral("2.1.0 (Claude Code)") },
        { "  warning: old config\r\n[warn] twice\n", std::nullopt,
          { QStringLiteral("warning: old config"), QStringLiteral("[warn] twice") } },
        { "Warnings: none\n1.0\n", QStringLiteral("Warnings: none") },
    };
    for (const auto& c : cases) {
        const EngineStatus::VersionOutput read = EngineStatus::versionLine(c.output);
        EXPECT_EQ(read.version, c.expected) << c.output.left(40).toStdString();
        EXPECT_EQ(read.warnings, c.warnings) << c.output.left(40).toStdString();
    }
}

TEST_F(VersionProbe, OnlyAZeroExitWithinTheLimitGivesAVersion)
{
    // Output on stderr counts as well, but a non-zero exit discards what was printed. The
    // --version case prints ok only when that is the sole argument. The last case writes 100000
    // bytes without a newline, more than a Linux pipe holds by default, so the probe has to keep
    // reading for the program to finish.
    const struct {
        QByteArray body;
        std::optional<QString> expected;
    } cases[] = {
        { R"(printf '\n2.0.1 (x)\n')", QStringLiteral("2.0.1 (x)") },
        { "echo 1.0 >&2", QStringLiteral("1.0") },
        { "echo 1.0; exit 1", std::nullopt },
        { R"(printf '%150s\n' '' | tr ' ' v)", QString(100, u'v') },
        { R"(printf '\377\376\n')", std::nullopt },
        { "[ \"$1\" = --version ] && [ $# = 1 ] && echo ok", QStringLiteral("ok") },
        { "head -c 100000 /dev/zero | tr '\\0' 7", QString(100, u'7') },
    };
    // Gives each case its own file, engine0, engine1 and so on, instead of overwriting a program
    // that has just run.
    int index = 0;
    for (const auto& c : cases)
        EXPECT_EQ(EngineStatus::probeVersion(program(QStringLiteral("engine%1").arg(index++), c.body), 3,
                      LocalHost::shared()).version,
            c.expected)
            << c.body.toStdString();
    EXPECT_EQ(EngineStatus::probeVersion(dir.path() + QStringLiteral("/missing"), 3, LocalHost::shared()).version,
        std::nullopt);
}

TEST_F(VersionProbe, TheProgramsFolderLeadsItsSearchPath)
{
    // The program reports its own PATH as its version. A version is cut to 100 characters, so the
    // test can look at the start of the path but not at all of it.
    const QString engine = program(QStringLiteral("engine"), R"(printf '%s\n' "$PATH")");
    const std::optional<QString> path = EngineStatus::probeVersion(engine, 3, LocalHost::shared()).version;
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->startsWith(dir.path() + QLatin1Char(':'))) << path->toStdString();
}

TEST_F(VersionProbe, AProgramPastItsLimitIsStoppedWithWhatItStarted)
{
    const QString pidFile = dir.path() + QStringLiteral("/sleep.pid");
    // The shell prints a version at once, notes the pid of its background child and then waits for
    // it. The early "9.9" must not count, because the program never exits in time, and the sleep
    // has to be stopped along with its parent.
    const QString engine = program(QStringLiteral("engine"),
        ("echo 9.9; sleep 60 & echo $! > '" + pidFile + "'; wait").toUtf8());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(EngineStatus::probeVersion(engine, 3, LocalHost::shared()).version, std::nullopt);
    // elapsed() is in milliseconds. The bound leaves room for stopping the program but is far
    // below the 60 seconds the shell would otherwise wait.
    EXPECT_LT(clock.elapsed(), 5500);
    QFile recorded(pidFile);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const qint32 sleeper = recorded.readAll().trimmed().toInt();
    // toInt gives 0 for text that is no number, so an empty pid file ends the test here instead of
    // passing 0 on.
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(test::waitUntil([&] { return test::processGone(sleeper); })) << "the background sleep was left";
}
