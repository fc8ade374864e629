/*
 * Drives a scanner that reads new lines from transcript files under given roots and hands them out
 * as usage events in batches. A batch stays pending until it is acknowledged with the same
 * boundary and owner, and both the pending events and the read positions live in a state file, so
 * a second scanner on that file carries on where the first stopped. The tests write numbered
 * lines, scan, and compare the output counts of the events, which double as line numbers. Several
 * tests build a new scanner midway to show that a rule holds through the saved state and not just
 * in memory.
 */
#include "core/Usage/UsageScanner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace mirovanti;

namespace {

constexpr qint64 scanStart = 1'767'225'600; // 2026-01-01T00:00:00Z

// The number n sets the message id, the output token count and the timestamp, n seconds after
// scanStart, so an event can be traced back to its line. The last arg call fills both places
// marked %3.
QByteArray scanClaudeLine(int n, const QString& session = QStringLiteral("s-1"))
{
    const QString timestamp = QDateTime::fromSecsSinceEpoch(scanStart + n, Qt::UTC).toString(Qt::ISODate);
    return QStringLiteral(R"({"type":"assistant","sessionId":"%1","timestamp":"%2","message":{"id":"msg_%3","model":"claude-sonnet-4-5","usage":{"input_tokens":10,"output_tokens":%3}}})")
        .arg(session, timestamp)
        .arg(n)
        .toUtf8();
}

// A valid line padded with spaces to exactly `length` bytes.
QByteArray paddedLine(int n, qsizetype length)
{
    QByteArray line = scanClaudeLine(n);
    // The spaces go in front of the closing brace, where JSON allows them, so the line still
    // parses. The length must not be less than that of the plain line.
    line.insert(line.size() - 1, QByteArray(length - line.size(), ' '));
    return line;
}

// Each test gets its own temporary home, so no state or transcript carries over. The state folder
// is not created here; the scanner has to make it.
class UsageScannerTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    QString stateFile() const { return home.filePath(QStringLiteral("support/usage-analytics/state.json")); }
    QString root() const { return home.filePath(QStringLiteral("projects")); }
    std::vector<UsageLogRoot> roots() const { return {{root(), QStringLiteral("claude")}}; }

    // Appending keeps the inode and only grows the file, as a live transcript does. With append
    // false the file is cut to zero and rewritten in place, again under the same inode. The file
    // is closed on return, so a scan that follows sees all the bytes.
    QString write(const QString& relative, const QByteArray& bytes, bool append = true)
    {
        const QString path = root() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    static QByteArray lines(int from, int to)
    {
        QByteArray out;
        for (int n = from; n < to; ++n)
            out += scanClaudeLine(n) + '\n';
        return out;
    }

    static QList<qint64> outputs(const QList<UsageEvent>& events)
    {
        QList<qint64> out;
        for (const UsageEvent& event : events)
            out.append(event.output);
        return out;
    }

    // Acknowledging with the same boundary and owner is what lets the next call move on; without
    // it the next batch would return these events again.
    QList<UsageEvent> take(UsageScanner& scanner, qint64 boundary = scanStart, const QString& owner = QStringLiteral("o"))
    {
        QList<UsageEvent> events = scanner.batch(roots(), boundary, owner, {});
        scanner.acknowledge(events, boundary, owner);
        return events;
    }
};

QList<qint64> range(int from, int to)
{
    QList<qint64> out;
    for (int n = from; n < to; ++n)
        out.append(n);
    return out;
}

} // namespace

TEST_F(UsageScannerTest, HandsOutFortyAtATimeUntilAcknowledgedAndSurvivesARestart)
{
    write(QStringLiteral("p/a.jsonl"), lines(1, 101));
    UsageScanner scanner(stateFile());
    // 100 lines are waiting, but a batch stops at 40, so this one holds 1 to 40 and the next,
    // after an acknowledgement, 41 to 80.
    const QList<UsageEvent> first = scanner.batch(roots(), scanStart, QStringLiteral("o"), {});
    EXPECT_EQ(outputs(first), range(1, 41));

    // Pending events come back without any file being read.
    const QString away = home.filePath(QStringLiteral("away"));
    ASSERT_TRUE(QDir().rename(root(), away));
    EXPECT_EQ(scanner.batch(roots(), scanStart, QStringLiteral("o"), {}), first);
    UsageScanner restarted(stateFile());
    EXPECT_EQ(restarted.batch(roots(), scanStart, QStringLiteral("o"), {}), first);

    // Only the exact beginning of the pending list is acknowledged.
    QList<UsageEvent> changed = first.mid(0, 2);
    // One altered event is enough to make the acknowledgement count for nothing, and so is a
    // different owner on the right events. Neither may drop part of the pending list.
    changed[1].output += 1;
    restarted.acknowledge(changed, scanStart, QStringLiteral("o"));
    restarted.acknowledge(first, scanStart, QStringLiteral("other"));
    EXPECT_EQ(restarted.batch(roots(), scanStart, QStringLiteral("o"), {}), first);

    ASSERT_TRUE(QDir().rename(away, root()));
    restarted.acknowledge(first, scanStart, QStringLiteral("o"));
    EXPECT_EQ(outputs(restarted.batch(roots(), scanStart, QStringLiteral("o"), {})), range(41, 81));

    const QFileInfo state(stateFile());
    // The mask keeps all of Qt's owner, user, group and other bits, so the comparison also proves
    // that group and others have no access. Qt reports the current user's rights separately, hence
    // the two User flags.
    EXPECT_EQ(state.permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    struct stat folder { };
    ASSERT_EQ(::stat(QFile::encodeName(state.path()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST_F(UsageScannerTest, OverLongLinesAreSkippedUpToTheirLineBreak)
{
    const struct {
        qsizetype length;
        QList<qint64> expected;
    } cases[] = {{UsageScanner::longestLine, {1, 2}}, {UsageScanner::longestLine + 1, {2}}, {10 * 1024 * 1024, {2}}};
    for (const auto& c : cases) {
        // Both the transcript and the state go, since a cursor left from the previous case would
        // affect where reading starts.
        QDir(root()).removeRecursively();
        QFile::remove(stateFile());
        write(QStringLiteral("p/a.jsonl"), paddedLine(1, c.length) + '\n' + scanClaudeLine(2) + '\n');
        UsageScanner scanner(stateFile());
        EXPECT_EQ(outputs(take(scanner)), c.expected) << c.length;
    }

    // A 10 MiB line whose end arrives after the first call.
    QDir(root()).removeRecursively();
    QFile::remove(stateFile());
    const QByteArray longLine = paddedLine(3, 10 * 1024 * 1024);
    const QString path = write(QStringLiteral("p/b.jsonl"), scanClaudeLine(1) + '\n' + longLine.left(9 * 1024 * 1024));
    UsageScanner scanner(stateFile());
    EXPECT_EQ(outputs(take(scanner)), QList<qint64> {1});
    write(QStringLiteral("p/b.jsonl"), longLine.mid(9 * 1024 * 1024) + '\n' + scanClaudeLine(4) + '\n');
    UsageScanner restarted(stateFile());
    EXPECT_EQ(outputs(take(restarted)), QList<qint64> {4});
    EXPECT_TRUE(take(restarted).isEmpty());
    Q_UNUSED(path);
}

TEST_F(UsageScannerTest, CursorsFollowReplacedTruncatedAndOldFiles)
{
    UsageScanner scanner(stateFile());
    const QString path = write(QStringLiteral("p/a.jsonl"), lines(1, 3));
    EXPECT_EQ(outputs(take(scanner)), QList<qint64>({1, 2}));
    // A line without its line break yet waits for it.
    write(QStringLiteral("p/a.jsonl"), scanClaudeLine(3));
    EXPECT_TRUE(take(scanner).isEmpty());
    write(QStringLiteral("p/a.jsonl"), "\n");
    EXPECT_EQ(outputs(take(scanner)), QList<qint64> {3});

    // Replaced by a new file (new inode): from the start, fresh parser.
    QFile::remove(path);
    write(QStringLiteral("p/a.jsonl"), lines(10, 12));
    EXPECT_EQ(outputs(take(scanner)), QList<qint64>({10, 11}));
    // Truncated below the cursor, in place.
    write(QStringLiteral("p/a.jsonl"), scanClaudeLine(20) + '\n', false);
    // One line is shorter than the two already read, so the file now ends before the cursor, and
    // reading starts again at the top.
    EXPECT_EQ(outputs(take(scanner)), QList<qint64> {20});

    // An old file without a cursor is not opened, even when it holds new lines.
    const QString old = write(QStringLiteral("p/old.jsonl"), lines(30, 32));
    // The lines are dated after the boundary, so only the file's modification time, 100 seconds
    // before it, can rule them out. It is set after the write, which would otherwise renew it.
    const utimbuf times {scanStart - 100, scanStart - 100};
    ASSERT_EQ(::utime(QFile::encodeName(old).constData(), &times), 0);
    EXPECT_TRUE(take(scanner).isEmpty());
}

TEST_F(UsageScannerTest, RootsThroughLinksAreReadOnceAndANewScopeStartsOver)
{
    write(QStringLiteral("p/a.jsonl"), lines(1, 4));
    const QString linked = home.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(root(), linked));
    UsageScanner scanner(stateFile());
    // Both roots lead to the same file. Unless they are resolved to one, each line would be
    // counted twice.
    const std::vector<UsageLogRoot> both {{root(), QStringLiteral("claude")}, {linked, QStringLiteral("claude")}};
    QList<UsageEvent> events = scanner.batch(both, scanStart, QStringLiteral("o"), {});
    EXPECT_EQ(outputs(events), QList<qint64>({1, 2, 3}));
    scanner.acknowledge(events, scanStart, QStringLiteral("o"));

    // Another owner with a later boundary re-reads from the start, keeping only later lines.
    events = scanner.batch(both, scanStart + 2, QStringLiteral("p"), {});
    EXPECT_EQ(outputs(events), QList<qint64> {3});
}

TEST_F(UsageScannerTest, RolesAndAgyProjectNamesLabelEvents)
{
    write(QStringLiteral("p/a.jsonl"), scanClaudeLine(1, QStringLiteral("known")) + '\n' + scanClaudeLine(2) + '\n');
    UsageScanner scanner(stateFile());
    // Roles are looked up by the digest of provider and session id joined by a colon, not by the
    // plain session id. A session without an entry gets "unknown".
    const QString known = UsageParser::digest(QStringLiteral("claude:known"));
    const QList<UsageEvent> events = scanner.batch(roots(), scanStart, QStringLiteral("o"), {{known, QStringLiteral("build")}});
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].role, "build");
    EXPECT_EQ(events[1].role, "unknown");

    const QString gemini = home.filePath(QStringLiteral(".gemini/tmp"));
    const QString digestFolder = UsageParser::digest(QStringLiteral("/work/shop"));
    QDir().mkpath(gemini + QLatin1Char('/') + digestFolder + QStringLiteral("/chats"));
    QFile projects(home.filePath(QStringLiteral(".gemini/projects.json")));
    ASSERT_TRUE(projects.open(QIODevice::WriteOnly));
    // The folder name is the digest of a path, so this file is needed to find the path again. The
    // expected label is the path's last part, "shop", and not the mapped value "shop-name".
    projects.write(R"({"projects":{"/work/shop":"shop-name"}})");
    projects.close();
    QFile chat(gemini + QLatin1Char('/') + digestFolder + QStringLiteral("/chats/c.jsonl"));
    ASSERT_TRUE(chat.open(QIODevice::WriteOnly));
    chat.write(R"({"type":"gemini","sessionId":"g","id":"r1","timestamp":"2026-01-01T00:00:05Z","model":"gemini-2.5-pro","tokens":{"input":5,"output":6}})"
               "\n");
    chat.close();
    // The two claude events are still pending; left unacknowledged, they would come back from the
    // next batch in place of the new chat.
    scanner.acknowledge(events, scanStart, QStringLiteral("o"));
    const QList<UsageEvent> agy = scanner.batch({{gemini, QStringLiteral("gemini")}}, scanStart, QStringLiteral("o"), {});
    ASSERT_EQ(agy.size(), 1);
    EXPECT_EQ(agy[0].project, "shop");
}

namespace {
// A Qt message handler is a plain function pointer and cannot capture anything, so the collected
// messages need a variable outside the test.
QStringList scannerWarnings;
void collectScannerWarning(QtMsgType, const QMessageLogContext&, const QString& message)
{
    scannerWarnings.append(message);
}
} // namespace

TEST_F(UsageScannerTest, AnUnopenableTranscriptIsPassedOverAndNamedOnce)
{
    write(QStringLiteral("p/a.jsonl"), lines(1, 3));
    QString locked;
    if (::geteuid() == 0) {
        // The superuser opens a mode-000 file; a write-only kernel attribute refuses even it.
        if (!QFileInfo::exists(QStringLiteral("/sys/bus/pci/rescan")))
            GTEST_SKIP() << "no file here that the superuser cannot open";
        locked = root() + QStringLiteral("/p/locked.jsonl");
        ASSERT_TRUE(QFile::link(QStringLiteral("/sys/bus/pci/rescan"), locked));
        // The warning names the file with links resolved, so the expected path must be resolved
        // too.
        locked = QFileInfo(locked).canonicalFilePath();
    } else {
        locked = write(QStringLiteral("p/locked.jsonl"), lines(50, 52));
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    }
    write(QStringLiteral("q/b.jsonl"), lines(3, 5));
    scannerWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectScannerWarning);
    UsageScanner scanner(stateFile());
    EXPECT_EQ(outputs(take(scanner, 0)), QList<qint64>({1, 2, 3, 4}));
    write(QStringLiteral("p/a.jsonl"), lines(5, 6));
    EXPECT_EQ(outputs(take(scanner, 0)), QList<qint64> {5});
    // Restored before the assertion below, which can leave the test early and would otherwise
    // leave the collecting handler installed.
    qInstallMessageHandler(previous);
    ASSERT_EQ(scannerWarnings.size(), 1);
    EXPECT_TRUE(scannerWarnings[0].contains(locked)) << scannerWarnings[0].toStdString();
}

TEST_F(UsageScannerTest, AGarbageStateIsSetAsideAndAFreshOneStarts)
{
    QDir().mkpath(QFileInfo(stateFile()).path());
    QFile garbage(stateFile());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("{not json");
    garbage.close();
    write(QStringLiteral("p/a.jsonl"), lines(1, 2));
    UsageScanner scanner(stateFile());
    // The call that meets the bad state returns nothing, even though a line is waiting; the next
    // one reads it from the start. The reset flag is cleared by being read, so it reports true
    // once.
    EXPECT_TRUE(take(scanner).isEmpty());
    EXPECT_TRUE(scanner.takeStateReset());
    EXPECT_FALSE(scanner.takeStateReset());
    EXPECT_EQ(outputs(take(scanner)), QList<qint64> {1});
    const QStringList aside = QDir(QFileInfo(stateFile()).path()).entryList({QStringLiteral("state.json.unreadable-*")});
    EXPECT_EQ(aside.size(), 1);
}
