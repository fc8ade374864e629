/*
 * Checks how the signed-in account is worked out from the CLI's log files, with two older JSON
 * files as a fallback. The fixture builds a home folder in a temporary directory, and the helpers
 * fill it with logs of chosen ages. The tests then hand that folder, or plain log text, to
 * AgyAuthLog and compare the account it finds. Later tests build on the files written earlier in
 * the same test, so the order of the writes matters.
 */
#include "core/Engines/AgyAuthLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class AgyAuthLogTest : public ::testing::Test {
protected:
    QString logFolder() const { return home.path() + QStringLiteral("/.gemini/antigravity-cli/log"); }

    // Writes (or appends to) a log and dates it `age` seconds ago.
    QString writeLog(const QString& name, const QByteArray& text, qint64 age = 0, bool append = false) const
    {
        QDir().mkpath(logFolder());
        const QString path = logFolder() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(append ? QIODevice::Append : QIODevice::WriteOnly));
        file.write(text);
        file.close();
        // The date is set through a second opening, after the content has been written and closed,
        // because a later write would move it back to the present. ReadWrite keeps the content,
        // where WriteOnly would empty the file.
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(clockStart.addSecs(-age), QFileDevice::FileModificationTime);
        return path;
    }

    // Returns void because ASSERT_TRUE leaves the function with a plain return.
    void writeLegacy(const char* name, const QByteArray& text) const
    {
        QDir().mkpath(home.path() + QStringLiteral("/.gemini"));
        QFile file(home.path() + QStringLiteral("/.gemini/") + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    static QByteArray signInLine(const char* email)
    {
        return QByteArray("I 12:00:00 auth.go:88] OAuth: authenticated successfully as ") + email + " (scopes ok)\n";
    }

    QTemporaryDir home;
    // Taken once per test, so two logs written with the same age get exactly the same date.
    const QDateTime clockStart = QDateTime::currentDateTimeUtc();
};

const QByteArray agySignedOut = "E 12:01:00 main.go:12] You are not logged into Antigravity. Run agy to sign in.\n";

TEST_F(AgyAuthLogTest, TheVerdictOfOneLog)
{
    const auto verdict = [](const QByteArray& text) { return AgyAuthLog::signedIn(QString::fromUtf8(text)); };
    // The last sign-in of a log wins, and the address ends at the blank before the bracket.
    EXPECT_EQ(verdict(signInLine("a@x.org") + "noise\n" + signInLine("b@x.org")), "b@x.org");
    EXPECT_EQ(verdict(signInLine("a@x.org") + agySignedOut), std::nullopt);
    EXPECT_EQ(verdict(agySignedOut + signInLine("a@x.org")), "a@x.org");
    // A name without an address neither counts as a sign-in nor cancels the one before it.
    EXPECT_EQ(verdict(signInLine("a@x.org") + "OAuth: authenticated successfully as someone\n"), "a@x.org");
    EXPECT_EQ(verdict("OAuth: authenticated successfully as   \n"), std::nullopt);
    EXPECT_EQ(verdict(""), std::nullopt);
}

TEST_F(AgyAuthLogTest, OnlyCliLogsAreRead)
{
    // Nothing has been written yet, so even the log folder does not exist.
    EXPECT_TRUE(AgyAuthLog::logFiles(home.path()).empty());
    EXPECT_TRUE(AgyAuthLog::offsets(home.path()).isEmpty());
    EXPECT_EQ(AgyAuthLog::signedIn(home.path(), {}), std::nullopt);
    // Three near misses of the expected name: a suffix after .log, another prefix, and an
    // upper-case extension.
    writeLog(QStringLiteral("cli-1.log.1"), signInLine("rotated@x.org"));
    writeLog(QStringLiteral("server-1.log"), signInLine("server@x.org"));
    writeLog(QStringLiteral("cli-2.LOG"), signInLine("upper@x.org"));
    EXPECT_TRUE(AgyAuthLog::logFiles(home.path()).empty());
    EXPECT_EQ(AgyAuthLog::currentAccount(home.path()), AgyAuthLog::Account {});
    const QString log = writeLog(QStringLiteral("cli-3.log"), signInLine("me@x.org"));
    const auto files = AgyAuthLog::logFiles(home.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.front().path, log);
    EXPECT_EQ(AgyAuthLog::currentAccount(home.path()), (AgyAuthLog::Account {true, QStringLiteral("me@x.org")}));
}

TEST_F(AgyAuthLogTest, TheNewestLogThatDecides)
{
    // The log aged 200 is newer but says nothing either way, so the search goes on to the one aged
    // 300.
    writeLog(QStringLiteral("cli-old.log"), signInLine("old@x.org"), 300);
    writeLog(QStringLiteral("cli-mid.log"), "nothing about signing in\n", 200);
    EXPECT_EQ(AgyAuthLog::currentAccount(home.path()), (AgyAuthLog::Account {true, QStringLiteral("old@x.org")}));
    writeLog(QStringLiteral("cli-new.log"), agySignedOut, 100);
    EXPECT_EQ(AgyAuthLog::currentAccount(home.path()), (AgyAuthLog::Account {false, {}}));
    // Equal dates: the later name first.
    writeLog(QStringLiteral("cli-a.log"), signInLine("a@x.org"), 50);
    writeLog(QStringLiteral("cli-b.log"), signInLine("b@x.org"), 50);
    EXPECT_EQ(AgyAuthLog::currentAccount(home.path()).email, "b@x.org");
}

TEST_F(AgyAuthLogTest, OnlyTheTailIsRead)
{
    // The filler alone is as long as the tail, which pushes the sign-in before it out of reach.
    writeLog(QStringLiteral("cli-1.log"), signInLine("far@x.org") + QByteArray(AgyAuthLog::tailBytes, '.') + "\n");
    EXPECT_EQ(AgyAuthLog::currentAccount(home.path()), AgyAuthLog::Account {});
    // The sign-in line takes 83 bytes, so with 200 bytes less filler the whole log fits into the
    // tail.
    writeLog(QStringLiteral("cli-1.log"), QByteArray(AgyAuthLog::tailBytes - 200, '.') + "\n" + signInLine("near@x.org"));
    EXPECT_EQ(AgyAuthLog::currentAccount(home.path()).email, "near@x.org");
}

TEST_F(AgyAuthLogTest, LegacyFilesWhenNoLogDecides)
{
    writeLegacy("google_accounts.json", R"({"active": "legacy@x.org"})");
    EXPECT_EQ(AgyAuthLog::currentAccount(home.path()), AgyAuthLog::Account {}) << "without the credential marker";
    writeLegacy("oauth_creds.json", "{}");
    EXPECT_EQ(AgyAuthLog::currentAccount(home.path()), (AgyAuthLog::Account {true, QStringLiteral("legacy@x.org")}));
    // The credential marker is still there, so an empty, mistyped or broken account list is what
    // leaves the account unset.
    for (const QByteArray& list : {QByteArray(R"({"active": ""})"), QByteArray(R"({"active": 3})"), QByteArray("[")}) {
        writeLegacy("google_accounts.json", list);
        EXPECT_EQ(AgyAuthLog::currentAccount(home.path()), AgyAuthLog::Account {}) << list.constData();
    }
}

TEST_F(AgyAuthLogTest, SignInsAfterASignOut)
{
    const QString log = writeLog(QStringLiteral("cli-1.log"), signInLine("before@x.org"));
    const AgyAuthLog::Offsets atSignOut = AgyAuthLog::offsets(home.path());
    // An offset is the size of the log in bytes, stored under its full path. Reading from there
    // skips what was logged before.
    EXPECT_EQ(atSignOut.value(log), quint64(signInLine("before@x.org").size()));
    EXPECT_EQ(AgyAuthLog::signedIn(home.path(), atSignOut), std::nullopt);
    writeLog(QStringLiteral("cli-1.log"), signInLine("after@x.org"), 0, true);
    EXPECT_EQ(AgyAuthLog::signedIn(home.path(), atSignOut), "after@x.org");
    // A log rewritten shorter than its recorded size is read again from its start.
    writeLog(QStringLiteral("cli-1.log"), signInLine("new@x.org").left(40) + "\n");
    // The log now has 41 bytes against 85 recorded. The cut falls inside the sign-in phrase, so
    // reading from the start finds no account either.
    EXPECT_EQ(AgyAuthLog::signedIn(home.path(), atSignOut), std::nullopt);
    writeLog(QStringLiteral("cli-1.log"), signInLine("n@x.io"));
    AgyAuthLog::Offsets beyond = atSignOut;
    // Far past the 79 bytes of the log, so the recorded offset cannot be used and the sign-in at
    // the start counts.
    beyond[log] = 1'000'000;
    EXPECT_EQ(AgyAuthLog::signedIn(home.path(), beyond), "n@x.io");
}

} // namespace
