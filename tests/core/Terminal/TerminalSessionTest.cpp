#include "core/Terminal/TerminalSession.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace mirovanti;
using test::waitUntil;

namespace {

TerminalSession::Launch shellScript(const QString& script)
{
    Environment environment = processEnvironment();
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    return {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, environment, QDir::homePath()};
}

// Runs the session's program to its end; answers the reported statuses.
QList<std::optional<int>> runToEnd(TerminalSession& session, const TerminalSession::Launch& launch)
{
    QList<std::optional<int>> ends;
    QObject::connect(&session, &TerminalSession::processEnded, &session,
                     [&](std::optional<int> status) { ends << status; });
    session.start(launch);
    waitUntil([&] { return !ends.isEmpty(); });
    return ends;
}

bool screenShows(const TerminalSession& session, const QString& text)
{
    return session.screen().text().contains(text);
}

} // namespace

TEST(TerminalSession, AProgramsColoursCursorMovesAndTitleReachTheScreen)
{
    TerminalSession session(10, 40);
    QStringList titles;
    QObject::connect(&session, &TerminalSession::titleChanged, [&](const QString& title) { titles << title; });
    const auto ends = runToEnd(session, shellScript(QStringLiteral(
        R"(printf '\033]0;build log\007\033[1;32mok\033[0m plain\n\033[5;3Hhere\033[2Aup\n')")));
    ASSERT_EQ(ends, (QList<std::optional<int>> {0}));
    EXPECT_EQ(titles, QStringList {QStringLiteral("build log")});
    const TerminalScreen& screen = session.screen();
    const auto& first = screen.screenLine(0).cells;
    EXPECT_EQ(first[0].character, U'o');
    EXPECT_EQ(first[0].foreground, TerminalColor::indexed(2));
    EXPECT_TRUE(first[0].has(TerminalCell::bold));
    EXPECT_EQ(first[3].character, U'p');
    EXPECT_EQ(first[3].foreground, TerminalColor {});
    EXPECT_EQ(TerminalScreen::lineText(screen.screenLine(2)).trimmed(), QStringLiteral("up"));
    EXPECT_EQ(TerminalScreen::lineText(screen.screenLine(4)).left(6), QStringLiteral("  here"));
}

TEST(TerminalSession, OutputBeyondTheScreenGoesToTheScrollback)
{
    TerminalSession session(5, 40);
    runToEnd(session, shellScript(QStringLiteral("i=1; while [ $i -le 40 ]; do echo row$i; i=$((i+1)); done")));
    const TerminalScreen& screen = session.screen();
    EXPECT_GE(screen.historyCount(), 36);
    EXPECT_EQ(TerminalScreen::lineText(screen.line(0)), QStringLiteral("row1"));
    EXPECT_TRUE(screen.text().contains(QStringLiteral("row39\nrow40\n")));
}

TEST(TerminalSession, AResizeReachesTheSizeTheProgramSees)
{
    TerminalSession session(24, 80);
    int sizeChanges = 0;
    QObject::connect(&session, &TerminalSession::sizeChanged, [&] { ++sizeChanges; });
    session.start(shellScript(QStringLiteral("stty size; read line; stty size; read line")));
    ASSERT_TRUE(waitUntil([&] { return screenShows(session, QStringLiteral("24 80")); }));
    session.resize(33, 101);
    EXPECT_EQ(sizeChanges, 1);
    session.write("\r");
    EXPECT_TRUE(waitUntil([&] { return screenShows(session, QStringLiteral("33 101")); }))
        << session.screen().text().toStdString();
    session.terminate();
}

TEST(TerminalSession, TypedInputReachesTheProgramAndItsEchoComesBack)
{
    TerminalSession session(10, 40);
    session.start({QStringLiteral("/bin/cat"), {}, processEnvironment(), QDir::homePath()});
    session.write("hello cat\r");
    // The terminal echoes the line, then cat prints it again.
    EXPECT_TRUE(waitUntil([&] { return session.screen().text().count(QStringLiteral("hello cat")) == 2; }));
    QList<std::optional<int>> ends;
    QObject::connect(&session, &TerminalSession::processEnded, [&](std::optional<int> status) { ends << status; });
    session.write("\x04");
    ASSERT_TRUE(waitUntil([&] { return !ends.isEmpty(); }));
    EXPECT_EQ(ends, (QList<std::optional<int>> {0}));
    EXPECT_FALSE(session.isRunning());
    EXPECT_EQ(session.processID(), 0);
}

TEST(TerminalSession, TheExitStatusArrivesAndASignalCountsAsOneHundredTwentyEightPlusIt)
{
    {
        TerminalSession session;
        EXPECT_EQ(runToEnd(session, shellScript(QStringLiteral("exit 3"))), (QList<std::optional<int>> {3}));
    }
    {
        TerminalSession session;
        EXPECT_EQ(runToEnd(session, shellScript(QStringLiteral("kill -9 $$"))), (QList<std::optional<int>> {137}));
    }
}

TEST(TerminalSession, AProgramThatCannotStartSaysWhyAndEnds)
{
    TerminalSession session(5, 60);
    QTemporaryDir folder;
    const auto ends = runToEnd(session, {folder.path() + QStringLiteral("/missing"), {}, processEnvironment(), {}});
    EXPECT_EQ(ends, (QList<std::optional<int>> {127}));
    EXPECT_TRUE(screenShows(session, QStringLiteral("Could not start"))) << session.screen().text().toStdString();
}

TEST(TerminalSession, TerminatingEndsTheProgramWithoutReportingAnEnd)
{
    TerminalSession session;
    int ends = 0;
    QObject::connect(&session, &TerminalSession::processEnded, [&] { ++ends; });
    session.start(shellScript(QStringLiteral("sleep 30")));
    ASSERT_TRUE(waitUntil([&] { return session.processID() > 0; }));
    const qint32 pid = session.processID();
    session.terminate();
    EXPECT_FALSE(session.isRunning());
    EXPECT_TRUE(waitUntil([&] { return test::processGone(pid); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, 0);
    session.terminate(); // nothing left to stop
}

// A restart waits for the old program, so its late end can never be taken
// for the new one's.
TEST(TerminalSession, ANewProgramStartsOnlyAfterTheTerminatedOneHasEnded)
{
    QTemporaryDir folder;
    const QString marker = folder.filePath(QStringLiteral("old-ended"));
    TerminalSession session(5, 60);
    QList<std::optional<int>> ends;
    QObject::connect(&session, &TerminalSession::processEnded, [&](std::optional<int> status) { ends << status; });
    session.start(shellScript(
        QStringLiteral("trap 'sleep 0.4; touch %1; exit 5' TERM HUP; echo ready; while :; do sleep 0.05; done")
            .arg(marker)));
    ASSERT_TRUE(waitUntil([&] { return screenShows(session, QStringLiteral("ready")); }));
    session.terminate();
    session.start(shellScript(
        QStringLiteral("if [ -e %1 ]; then echo after-old; else echo before-old; fi; exit 0").arg(marker)));
    EXPECT_TRUE(session.isRunning());
    ASSERT_TRUE(waitUntil([&] { return !ends.isEmpty(); }));
    EXPECT_TRUE(screenShows(session, QStringLiteral("after-old"))) << session.screen().text().toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(ends, (QList<std::optional<int>> {0}));
}

TEST(TerminalSession, LargeInputIsWrittenInOrderWithoutBlocking)
{
    TerminalSession session(5, 80);
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("copy"));
    session.start(shellScript(QStringLiteral("stty raw -echo; echo go; head -c 300000 > %1").arg(copy)));
    // Once stty has run, the bytes reach head uncooked.
    ASSERT_TRUE(waitUntil([&] { return screenShows(session, QStringLiteral("go")); }));
    QByteArray bytes;
    for (int n = 0; bytes.size() < 300000; ++n)
        bytes += QByteArray::number(n) + ',';
    bytes.truncate(300000);
    bool ended = false;
    QObject::connect(&session, &TerminalSession::processEnded, [&] { ended = true; });
    session.write(bytes);
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
}

// Ctrl+C goes ahead of what a paste has left to send, and drops it: the
// program that reads nothing is interrupted at once, and finds none of the
// paste waiting after it.
TEST(TerminalSession, CtrlCGoesAheadOfAPastesRestAndDropsIt)
{
    TerminalSession session(5, 80);
    session.start(shellScript(QStringLiteral(
        "trap 'kill $!; stty -icanon min 0 time 1; echo left $(dd bs=1048576 count=1 2>/dev/null | wc -c)!; exit 3' INT;"
        " echo asleep; sleep 60 & wait")));
    ASSERT_TRUE(waitUntil([&] { return screenShows(session, QStringLiteral("asleep")); }));
    QList<std::optional<int>> ends;
    QObject::connect(&session, &TerminalSession::processEnded, [&](std::optional<int> status) { ends << status; });
    session.screen().paste(QString(79, u'p').append(u'\n').repeated(1024 * 1024 / 80));
    session.screen().sendCharacter(U'c', TerminalScreen::control);
    ASSERT_TRUE(waitUntil([&] { return !ends.isEmpty(); }));
    EXPECT_EQ(ends, (QList<std::optional<int>> {3}));
    EXPECT_TRUE(screenShows(session, QStringLiteral("left 0!"))) << session.screen().recentText(3).toStdString();
}

// Readline redraws its line after a width change from as many rows up as it
// had above the cursor, clearing as many as it had below: narrowed and
// widened back, at the screen's foot, at the top of a cleared screen, below a
// line of output, through two narrower widths or one where the line is taller
// than the screen, the line shows once on the screen, the cursor on its
// character, and no line of output is lost.
TEST(TerminalSession, ALineBeingEditedShowsOnceAfterNarrowingAndWidening)
{
    struct Case {
        const char* what;
        QByteArray command; // run before the line is typed
        QString ran; // the text once it has run
        std::vector<int> widths;
        QString rows; // the screen's rows at the end
        QString text = {}; // the whole text at the end, where given
        // Typed, with the keys that take the cursor to the character it is on.
        QByteArray typed = "echo 0123456789abcdef+@" + QByteArray("\x1b[D").repeated(7);
        char32_t on = U'b';
    };
    const Case cases[] = {
        {"at the foot", "seq 1 5; echo END\r", QStringLiteral("$ seq 1 5; echo END\n1\n2\n3\n4\n5\nEND\n$"), {15, 20},
         QStringLiteral("5|END|$ echo 0123456789abc|def+@|")},
        {"on a cleared screen", "seq 1 5; clear\r", QStringLiteral("$"), {15, 20}, QStringLiteral("$ echo 0123456789abc|def+@|||")},
        {"at the foot, through two widths", "seq 1 5; echo END\r", QStringLiteral("$ seq 1 5; echo END\n1\n2\n3\n4\n5\nEND\n$"),
         {12, 15, 20}, QStringLiteral("5|END|$ echo 0123456789abc|def+@|")},
        // Readline climbs past the line's start into the line of output, which
        // goes above the screen instead.
        {"below a line of output, through less than half the width", "clear; echo hi\r", QStringLiteral("hi\n$"), {8, 20},
         QStringLiteral("$ echo 0123456789abc|def+@|||"), QStringLiteral("hi\n$ echo 0123456789abcdef+@")},
        // The line's first row at 15 columns stays above the screen.
        {"below a line of output", "clear; echo hi\r", QStringLiteral("hi\n$"), {15, 20}, QStringLiteral("$ echo 0123456789abc|def+@|||"),
         QStringLiteral("hi\n$ echo 01234567\n$ echo 0123456789abcdef+@")},
        // Seven rows at 8 columns; those readline leaves above its line stay above the screen.
        {"taller than the screen at the narrower width", "seq 1 5; echo END\r",
         QStringLiteral("$ seq 1 5; echo END\n1\n2\n3\n4\n5\nEND\n$"), {8, 20},
         QStringLiteral("$ echo 0123456789abc|defghijklmnopqrstuvw|xyzABCDEFG||"),
         QStringLiteral("$ seq 1 5; echo END\n1\n2\n3\n4\n5\nEND\n$ echo 0123456789abcdefghijklmno\n"
                        "$ echo 0123456789abcdefghijklmnopqrstuvwxyzABCDEFG"),
         "echo 0123456789abcdefghijklmnopqrstuvwxyzABCDEFG\x1b[D", U'G'},
    };
    for (const Case& each : cases) {
        TerminalSession session(4, 20);
        Environment environment = processEnvironment();
        environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
        environment.insert(QStringLiteral("PS1"), QStringLiteral("$ "));
        environment.insert(QStringLiteral("INPUTRC"), QStringLiteral("/dev/null"));
        environment.insert(QStringLiteral("HISTFILE"), QStringLiteral("/dev/null"));
        int bells = 0;
        QObject::connect(&session, &TerminalSession::bell, [&] { ++bells; });
        // Ctrl+G rings once readline has read it, so after what it drew before.
        const auto drawn = [&] {
            const int before = bells;
            session.write("\x07");
            return waitUntil([&] { return bells > before; });
        };
        session.start({QStringLiteral("/bin/bash"), {QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-i")},
                       environment, QDir::homePath()});
        ASSERT_TRUE(waitUntil([&] { return screenShows(session, QStringLiteral("$")); })) << each.what;
        session.write(each.command);
        ASSERT_TRUE(waitUntil([&] { return session.screen().text().trimmed() == each.ran; }))
            << each.what << ": " << session.screen().text().toStdString();
        session.write(each.typed);
        ASSERT_TRUE(drawn()) << each.what;
        for (int columns : each.widths) {
            session.resize(4, columns);
            ASSERT_TRUE(drawn()) << each.what << " at " << columns;
        }
        const TerminalScreen& screen = session.screen();
        QString rows;
        for (int row = 0; row < screen.rows(); ++row)
            rows += TerminalScreen::lineText(screen.screenLine(row)).trimmed() + u'|';
        EXPECT_EQ(rows, each.rows) << each.what;
        if (!each.text.isEmpty())
            EXPECT_EQ(screen.text().trimmed(), each.text) << each.what;
        EXPECT_EQ(screen.screenLine(screen.cursor().row).cells[size_t(screen.cursor().column)].character, each.on) << each.what;
    }
}
