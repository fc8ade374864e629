// The executable in its modes, spoken to over real pipes and sockets.
#include "core/Foundation/SingleInstance.h"
#include "core/Foundation/Json.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

struct ProcessRun {
    int exitCode;
    QByteArray out, err;
};

// Runs the executable once from start to end: all input is handed over at the outset, stdin is
// closed, and the exit may take up to ten seconds. waitForFinished moves the data through the
// pipes, so large inputs and outputs don't block. A timeout is recorded as a failure but still
// returns what came out so far; the QProcess then kills the child as it goes out of scope.
ProcessRun runMirovanti(const QStringList& args, const QByteArray& input, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(test::mirovantiExecutable(), args);
    process.write(input);
    // The channel closes only after the buffered input is written. A server reading stdin takes
    // the end of input as its cue to leave; without this it would wait until the time limit.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(10000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// The session that the tests themselves run in may have set either variable; with both gone the
// server sees no list at all.
QProcessEnvironment withoutServerList()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"MIROVANTI_MCP_SERVERS", "BRISENTA_MCP_SERVERS"})
        env.remove(QString::fromLatin1(name));
    return env;
}

TEST(EntryProcess, DisabledTasksServerAnswersTheHandshakeAndRefusesCalls)
{
    // Line feeds sit in ordinary literals because a raw string would send a backslash and an n.
    // The three lines in the middle are no usable requests: plain text, bytes that are not UTF-8,
    // and an array instead of an object. Seven lines go in, and four are to be answered.
    const QByteArray input
        = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
          "\n"
          R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"
          "\n"
          "not json\n"
          "\xff\xfe{\"id\":9}\n"
          "[1,2]\n"
          R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"x","arguments":{}}})"
          "\n"
          R"({"jsonrpc":"2.0","id":4,"method":"ping"})"; // last line without a line feed
    const ProcessRun run = runMirovanti({QStringLiteral("--mcp"), QStringLiteral("--session-env")}, input, withoutServerList());
    EXPECT_EQ(run.exitCode, 0);
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    // Only ids 1 to 4 get a reply, so the broken lines must pass without one. trimmed() drops the
    // last line feed, which would otherwise give a fifth, empty piece. The check is fatal because
    // the indexes below need all four.
    ASSERT_EQ(lines.size(), 4) << run.out.constData();
    EXPECT_EQ(Json::parse(lines[0].toStdString())["result"]["serverInfo"]["name"], "tasks");
    // A disabled server still lists its tools successfully, as an empty array; only the call is an
    // error.
    EXPECT_EQ(Json::parse(lines[1].toStdString())["result"]["tools"], Json::array());
    const Json refused = Json::parse(lines[2].toStdString());
    EXPECT_EQ(refused["id"], 3);
    EXPECT_EQ(refused["error"]["message"], "tasks is not enabled for this session");
    EXPECT_EQ(Json::parse(lines[3].toStdString())["id"], 4);
}

// The list is present here but names only memory, while --mcp starts the tasks server, so the
// outcome equals that of having no list. Replies are compared as whole objects: an added or
// missing member fails. The protocol version comes back as the client sent it.
TEST(EntryProcess, ASessionServerItsSessionDidNotListStandsBy)
{
    QProcessEnvironment env = withoutServerList();
    env.insert(QStringLiteral("MIROVANTI_MCP_SERVERS"), QStringLiteral("memory"));
    const QByteArray input
        = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})"
          "\n"
          R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"list_tasks","arguments":{}}})"
          "\n";
    const ProcessRun run = runMirovanti({QStringLiteral("--mcp"), QStringLiteral("--session-env")}, input, env);
    EXPECT_EQ(run.exitCode, 0);
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << run.out.constData();
    EXPECT_EQ(Json::parse(lines[0].toStdString()), Json::parse(R"({"jsonrpc": "2.0", "id": 1, "result": {
        "protocolVersion": "2025-03-26", "capabilities": {"tools": {"listChanged": false}},
        "serverInfo": {"name": "tasks", "version": "1"}}})"));
    EXPECT_EQ(Json::parse(lines[1].toStdString()), Json::parse(R"({"jsonrpc": "2.0", "id": 7, "error": {
        "code": -32601, "message": "tasks is not enabled for this session"}})"));
}

// Nobody reads the replies here, as stdout goes to the null device. The server has to work through
// all requests and still end by itself with code 0.
TEST(EntryProcess, ServerSurvivesAClosedOutput)
{
    QProcess process;
    process.setProcessEnvironment(withoutServerList());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(test::mirovantiExecutable(), {QStringLiteral("--mcp-memory"), QStringLiteral("--session-env")});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray many;
    for (int i = 0; i < 2000; ++i)
        many += R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n";
    process.write(many);
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(EntryProcess, ReadOnlyDesignStudioNeedsAWorkProject)
{
    const ProcessRun run = runMirovanti({QStringLiteral("--mcp-design-studio"), QStringLiteral("--read-only"),
                                  QStringLiteral("--work-project"), QStringLiteral("not-a-uuid")},
                                 {});
    EXPECT_EQ(run.exitCode, 64);
    // Written through the server's log, which marks its lines.
    EXPECT_EQ(run.err, "[design-studio-mcp] --read-only needs --work-project <work project uuid>\n");
}

TEST(EntryProcess, AgyHookAllowsWithoutItsScript)
{
    const ProcessRun run = runMirovanti({QStringLiteral("--agy-hook"), QStringLiteral("--mcp")}, "{}");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "{\"decision\":\"allow\"}\n");
}

TEST(EntryProcess, SecondCopyStepsAsideForTheRunningOne)
{
    QProcess first;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QMap<QString, QString> ports = test::programPorts();
    for (auto port = ports.begin(); port != ports.end(); ++port)
        environment.insert(port.key(), port.value());
    first.setProcessEnvironment(environment);
    first.start(test::mirovantiExecutable(), {});
    ASSERT_TRUE(first.waitForStarted());
    const QString socket = SingleInstance::socketPath(QStringLiteral("dev.mirovanti.Mirovanti"));
    // The socket file is the sign that the first copy can be found. A second copy started earlier
    // would race it.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(socket); }));

    const ProcessRun second = runMirovanti({}, {});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(second.err),
              QStringLiteral("Mirovanti is already running (%1).\n").arg(QFileInfo(test::mirovantiExecutable()).canonicalFilePath()));
    EXPECT_EQ(first.state(), QProcess::Running);
    // Ended and waited for here because a later test starts a copy under the same identifier and
    // would meet this one.
    first.terminate();
    first.waitForFinished(5000);
}

namespace {

QProcessEnvironment withOwnPorts()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QMap<QString, QString> ports = test::programPorts();
    for (auto port = ports.begin(); port != ports.end(); ++port)
        environment.insert(port.key(), port.value());
    return environment;
}

// The process's state letter in /proc ("T" stopped, "Z" ended, ...).
QByteArray processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or brackets, so the search
    // is for the last one: in "12 (a) b) T 1" the state is two characters past it.
    return line.mid(line.lastIndexOf(')') + 2, 1);
}

// Whether the process holds a descriptor open on that file.
bool holdsOpen(qint64 pid, const QString& path)
{
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    // Each entry is a link to what the descriptor refers to. The kernel gives the resolved
    // absolute path, so the path passed in must be canonical for the comparison to hit.
    for (const QString& name : descriptors.entryList(QDir::Files | QDir::System))
        if (QFileInfo(descriptors.filePath(name)).symLinkTarget() == path)
            return true;
    return false;
}

} // namespace

// A copy that begins its quit stops answering as the running copy; a copy
// started while it is held in its quit waits for it to end, then opens its
// window, and does not exit saying a copy runs.
TEST(EntryProcess, ACopyStartedDuringAQuitOpensOnceTheQuittingCopyHasGone)
{
    const QString identifier = QStringLiteral("dev.mirovanti.Mirovanti");
    const QString socket = SingleInstance::socketPath(identifier);
    QProcess first;
    first.setProcessEnvironment(withOwnPorts());
    first.setProcessChannelMode(QProcess::MergedChannels);
    first.start(test::mirovantiExecutable(), {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(socket); }));

    // The quit begins and is held: the copy is stopped as soon as it says it is quitting.
    ::kill(pid_t(first.processId()), SIGTERM);
    QByteArray said;
    // waitForReadyRead gives false on a timeout or when the process ends, so the loop stops even
    // if the line never comes.
    while (!said.contains("Mirovanti: quitting") && first.waitForReadyRead(test::eventTimeoutMs))
        said += first.readAll();
    ASSERT_TRUE(said.contains("Mirovanti: quitting")) << said.toStdString();
    ::kill(pid_t(first.processId()), SIGSTOP);
    // A signal takes effect some time after kill returns, so the state is polled. A copy that had
    // already ended would show another letter or none, and the wait would run out.
    ASSERT_TRUE(test::waitUntil([&] { return processState(first.processId()) == "T"; }))
        << "the first copy ended before it could be held";

    QProcess second;
    second.setProcessEnvironment(withOwnPorts());
    second.start(test::mirovantiExecutable(), {});
    ASSERT_TRUE(second.waitForStarted());
    const QString lock = QFileInfo(socket + QStringLiteral(".lock")).canonicalFilePath();
    // Two outcomes end the wait: the second copy exits, or it has the lock file open, the sign
    // that it has got as far as the lock. Only then is the first one let go on.
    ASSERT_TRUE(test::waitUntil([&] {
        return second.state() != QProcess::Running || holdsOpen(second.processId(), lock);
    }));
    ASSERT_EQ(second.state(), QProcess::Running) << second.readAllStandardError().toStdString();

    ::kill(pid_t(first.processId()), SIGCONT);
    EXPECT_TRUE(first.waitForFinished(test::eventTimeoutMs));
    std::optional<QString> answered;
    // No answer gives nullopt and the next round asks again; an exit of the second copy ends the
    // asking early.
    EXPECT_TRUE(test::waitUntil([&] {
        answered = SingleInstance::activateRunningCopy({identifier});
        return answered || second.state() != QProcess::Running;
    }));
    // Both copies are the same executable, so the path alone doesn't tell them apart; the first
    // was waited for above, which leaves the second as the one answering.
    EXPECT_EQ(answered, QFileInfo(test::mirovantiExecutable()).canonicalFilePath())
        << second.readAllStandardError().toStdString();
    EXPECT_EQ(second.state(), QProcess::Running);
    second.terminate();
    second.waitForFinished(test::eventTimeoutMs);
}

TEST(EntryProcess, FormerIdentifierCopyIsFound)
{
    SingleInstance former;
    ASSERT_TRUE(former.listen(QStringLiteral("former.id"), QString(), [] {}));
    // The guard blocks while it waits for the reply, so answer from a thread of our own.
    std::optional<QString> found;
    QThread* asker = QThread::create([&] {
        found = SingleInstance::activateRunningCopy({QStringLiteral("nobody.here"), QStringLiteral("former.id")});
    });
    asker->start();
    // wait(10) gives false until the thread is done. Between the tries this thread runs its events
    // so that the listener can reply; one long wait would hold up the very answer the asker needs.
    while (!asker->wait(10))
        QCoreApplication::processEvents();
    delete asker;
    // nullopt equals no string, so this also fails when no copy was found.
    EXPECT_EQ(found, QString());
}

TEST(EntryProcess, SocketLeftByADeadCopyIsNoCopyAndIsTakenOver)
{
    // A bound socket closed without removing its file, as a crash leaves it.
    const QByteArray path = QFile::encodeName(SingleInstance::socketPath(QStringLiteral("dead.copy")));
    // Zeroed first: memcpy brings no terminator, and the path must be short enough to leave a zero
    // after it in sun_path.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);

    EXPECT_EQ(SingleInstance::activateRunningCopy({QStringLiteral("dead.copy")}), std::nullopt);
    SingleInstance next;
    // Binding to a path that exists fails, so listen has to clear the dead file away first.
    EXPECT_TRUE(next.listen(QStringLiteral("dead.copy"), QString(), [] {}));
}

} // namespace

namespace {

TEST(EntryProcess, OnlyTheHolderOfTheLockTakesTheSocket)
{
    // Another copy holds the lock (a description of the file of its own, as another process has) and has
    // not listened yet; a socket a dead copy left lies where it will.
    const QString identifier = QStringLiteral("held.copy");
    const QByteArray path = QFile::encodeName(SingleInstance::socketPath(identifier));
    const int other = ::open((path + ".lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    // flock belongs to the open file description, so this lock shuts out another open of the file
    // even within one process.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(left);
    // Zero stands for a missing file. The inode tells a file left alone from one removed and made
    // again under the same name, which an existence check can't.
    const auto inode = [&] {
        struct stat status {};
        return ::stat(path.constData(), &status) == 0 ? status.st_ino : 0;
    };
    const ino_t before = inode();

    SingleInstance intruder;
    EXPECT_FALSE(intruder.listen(identifier, QString(), [] {}));
    EXPECT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(path))) << "the holder's socket is left alone";
    EXPECT_EQ(inode(), before);
    // Neither answering nor letting go within the bound: this start runs nothing.
    const SingleInstance::Claim waited = SingleInstance::claim({identifier}, 200);
    // The lock stays taken for the whole 200 ms, so claim gives up with neither the lock nor an
    // answer.
    EXPECT_FALSE(waited.held);
    EXPECT_EQ(waited.answered, std::nullopt);

    // The holder ends: the next start holds the lock and takes the socket over.
    ::close(other);
    EXPECT_TRUE(SingleInstance::claim({identifier}, test::eventTimeoutMs).held);
    SingleInstance next;
    EXPECT_TRUE(next.listen(identifier, QString(), [] {}));
    // A description of the file of its own now finds the lock taken.
    const int probe = ::open((path + ".lock").constData(), O_RDWR | O_CLOEXEC);
    EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
    ::close(probe);
}

} // namespace
