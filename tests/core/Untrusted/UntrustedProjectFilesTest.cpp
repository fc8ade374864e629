// What a project folder holds comes from elsewhere (a cloned repository
// carries links): a FIFO with no writer, a link to /dev/zero, a link to a
// file outside the project and a folder on the way linked outside. Every
// store's read answers with a clear error at once, every write refuses and
// leaves what lies outside byte for byte, through the stores themselves and
// through the real `mirovanti` in its MCP modes. Writes are tried through
// links into the test's own folder only: one that followed a link to a
// device would replace the device itself when the tests run as root.
#include "core/Agent/ClaudeMCPServers.h"
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignSelection.h"
#include "core/Foundation/JsonConfigFile.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryStore.h"
#include "core/Models/AppPaths.h"
#include "core/Tasks/TaskFile.h"
#include "tests/support/MCPProcess.h"
#include "tests/support/ProjectTraps.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace mirovanti;
using test::MCPProcess;

namespace {

using test::Trap;
using test::trapName;

// The traps a write is tried through (see above).
bool writable(Trap trap)
{
    // Both lead into the test's own `outside` folder, so a write that went through would show when
    // that folder is compared with its earlier state.
    return trap == Trap::outsideLink || trap == Trap::linkedFolder;
}

// What a trap's read says.
QString refusalOf(Trap trap)
{
    // A FIFO is refused for its file type, the other three for being links, wherever they lead:
    // the link to /dev/zero is refused as a link, not as a device.
    return trap == Trap::fifo ? QStringLiteral("is not a regular file")
                              : QStringLiteral("links inside a project are not followed");
}

// The outcome of work run on a thread of its own: a read that blocks (a
// FIFO's open) fails the test rather than hanging it, freed by opening the
// FIFO's other end.
struct Outcome {
    // False when the ten seconds ran out. `error` is empty then too, so check this first.
    bool answered = false;
    QString error; // empty: it succeeded
    qint64 milliseconds = 0;
};

// Runs `work` on a detached thread and waits up to ten seconds for its promise. An exception
// derived from std::exception becomes the error text; a normal return gives an empty one. The
// callers' lambdas capture locals by reference, so after a timeout this still waits for the thread
// to end before it returns. Otherwise the thread could write to variables that no longer exist.
template <typename Work>
Outcome bounded(Work work, const QString& fifo)
{
    // The thread holds its own share of the promise, so set_value cannot be left working on one
    // that the caller has already destroyed.
    auto answer = std::make_shared<std::promise<QString>>();
    std::future<QString> future = answer->get_future();
    QElapsedTimer timer;
    timer.start();
    std::thread([answer, work]() mutable {
        try {
            work();
            answer->set_value(QString());
        } catch (const std::exception& error) {
            answer->set_value(QString::fromUtf8(error.what()));
        }
    }).detach();
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A reader blocked in open waits for a writer to appear. O_NONBLOCK keeps this open from
        // blocking in turn: on a FIFO without a reader it fails at once. Closing the descriptor
        // again gives the freed reader an end of file, so that the work can finish.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
        future.wait();
        return {false, {}, timer.elapsed()};
    }
    return {true, future.get(), timer.elapsed()};
}

// Used for the recorded selections and for the servers' --work-project argument, so that the two
// agree.
const QString trapWorkID = QStringLiteral("5B2E3D4C-5A6B-4C7D-8E9F-A0B1C2D3E4F5");

// Gives a test a fresh temporary folder with two siblings: `project`, where traps are planted, and
// `outside`, which has to come out unchanged. Most tests write a good file, plant a trap over it,
// take a snapshot of `outside`, run the read or write with a time limit and compare with the
// snapshot.
class UntrustedProjectFiles : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // A canonical path has no links of its own, so a link met below it is one that the test made.
    // Members are initialised in the order they are declared: `folder` has to come before `base`,
    // and `base` before the paths built from it.
    QString base = QDir(folder.path()).canonicalPath();
    QString project = base + QStringLiteral("/project");
    QString outside = base + QStringLiteral("/outside");
    QString victim = outside + QStringLiteral("/victim-notes.txt");
    // Valid board and memory text, so a write that followed a link would succeed.
    QByteArray victimBytes = R"({"goal":"outside","phases":[]})";

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(project));
        ASSERT_TRUE(QDir().mkpath(outside));
        QFile out(victim);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(victimBytes);
    }

    QMap<QString, QByteArray> outsideFiles() const { return test::filesBelow(outside); }

    // Puts the trap in place of the project's file at `path`.
    void plant(const QString& path, Trap trap) const
    {
        // For a linked folder it is this parent that becomes the link; `path` is then an ordinary
        // name reached through it.
        const QString parent = QFileInfo(path).path();
        // With plan.json the parent is project/.mirovanti/tasks, which becomes a link to
        // ../../outside. The target is counted from the folder that holds the link, not from the
        // working folder.
        if (trap == Trap::linkedFolder) {
            // The folder has to go with its contents, since symlink fails where the name exists.
            // The folder above it is then made if missing, because the link needs a place to lie
            // in.
            ASSERT_TRUE(QDir(parent).removeRecursively());
            ASSERT_TRUE(QDir().mkpath(QFileInfo(parent).path()));
            // A relative link, as a repository carries it.
            ASSERT_TRUE(::symlink(QFile::encodeName(QDir(QFileInfo(parent).path()).relativeFilePath(outside)).constData(),
                                  QFile::encodeName(parent).constData())
                        == 0);
            return;
        }
        // mkfifo and symlink fail on a name that exists, so whatever lies at `path` is unlinked
        // first. unlink removes a link itself and not its target, so a trap from the round before
        // goes without touching the victim. If nothing is there, its failure is ignored.
        ASSERT_TRUE(QDir().mkpath(parent));
        ::unlink(QFile::encodeName(path).constData());
        const QByteArray name = QFile::encodeName(path);
        if (trap == Trap::fifo)
            ASSERT_EQ(::mkfifo(name.constData(), 0600), 0);
        else if (trap == Trap::deviceLink)
            ASSERT_EQ(::symlink("/dev/zero", name.constData()), 0);
        else
            ASSERT_EQ(::symlink(QFile::encodeName(QDir(parent).relativeFilePath(victim)).constData(), name.constData()), 0);
    }

    QString boardHeader() const { return project + QStringLiteral("/.mirovanti/tasks/plan.json"); }
    QString memoryEntry() const { return project + QStringLiteral("/.mirovanti/memory/facts/x.md"); }

    // Makes a board through the real store where there is none: plan.json with the goal, and a
    // separate file for the one task. Both can then be replaced by a trap.
    void writeBoard() const
    {
        TaskPlan plan;
        plan.goal = QStringLiteral("inside");
        TaskFile(project).update([](TaskPlan& board) {
            board.goal = QStringLiteral("inside");
            board.addTaskAnywhere(QStringLiteral("First"));
        });
    }

    // The name of the board's one task file.
    QString taskFile() const
    {
        // The task file's name is not known beforehand, so it is found as the file that is not
        // plan.json. Without one the result is empty, which the caller has to check.
        for (const QString& name : QDir(project + QStringLiteral("/.mirovanti/tasks")).entryList(QDir::Files))
            if (name != QLatin1String("plan.json"))
                return project + QStringLiteral("/.mirovanti/tasks/") + name;
        return {};
    }

    void writeMemory() const
    {
        // The entry is written by hand and not through MemoryStore, which fixes its id as x and
        // its path as facts/x.md. QFile does not create missing folders, so they are made first.
        QDir().mkpath(QFileInfo(memoryEntry()).path());
        QFile out(memoryEntry());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("---\nid: x\ntitle: X\nstatus: active\ndate: 2025-01-01\nupdated: 2025-01-01\n---\nBody of x\n");
    }
};

// A read answers with a clear error within a second; a write refuses, and
// nothing outside the project changes.
void expectRefused(const Outcome& outcome, const QString& refusal, const std::string& row)
{
    // Without an answer the error text is empty and the time is past the limit, so the checks
    // after this one would add nothing.
    ASSERT_TRUE(outcome.answered) << row << ": no answer within 10 s";
    EXPECT_LT(outcome.milliseconds, 1000) << row;
    // Work that succeeded has an empty error, which cannot contain the refusal, so a read or write
    // that wrongly went through fails here.
    EXPECT_TRUE(outcome.error.contains(refusal)) << row << ": " << outcome.error.toStdString();
}

// A trap at plan.json makes the whole board unreadable, whereas one at a task file, in the next
// test, costs only that file.
TEST_F(UntrustedProjectFiles, TheBoardRefusesEveryTrapAtItsHeader)
{
    for (Trap trap : {Trap::fifo, Trap::deviceLink, Trap::outsideLink, Trap::linkedFolder}) {
        // Starts the round with an empty project, so that the board is made anew and not read
        // through the previous trap.
        QDir(project).removeRecursively();
        QDir().mkpath(project);
        writeBoard();
        plant(boardHeader(), trap);
        // Taken after planting and before the store is called, so that a difference can only come
        // from the store.
        const auto before = outsideFiles();
        const std::string row = std::string("board plan.json, ") + trapName(trap);
        expectRefused(bounded([&] { TaskFile(project).read(); }, boardHeader()), refusalOf(trap), row + ", read");
        if (writable(trap))
            expectRefused(bounded([&] { TaskFile(project).update([](TaskPlan& plan) { plan.goal = QStringLiteral("changed"); }); },
                                  boardHeader()),
                          refusalOf(trap), row + ", write");
        EXPECT_EQ(outsideFiles(), before) << row;
        ::unlink(QFile::encodeName(project + QStringLiteral("/.mirovanti/tasks")).constData());
    }
}

TEST_F(UntrustedProjectFiles, ATaskFileThatIsATrapIsNeitherReadNorWrittenThrough)
{
    // The linked folder is left out: it would take plan.json with it, which is the case of the
    // test before.
    for (Trap trap : {Trap::fifo, Trap::deviceLink, Trap::outsideLink}) {
        QDir(project).removeRecursively();
        QDir().mkpath(project);
        writeBoard();
        const QString task = taskFile();
        ASSERT_FALSE(task.isEmpty());
        plant(task, trap);
        const auto before = outsideFiles();
        const std::string row = std::string("board task file, ") + trapName(trap);
        // Only regular files are task files: the board reads without it.
        TaskPlan read;
        const Outcome reading = bounded([&] { read = TaskFile(project).read(); }, task);
        ASSERT_TRUE(reading.answered) << row;
        EXPECT_LT(reading.milliseconds, 1000) << row;
        EXPECT_EQ(reading.error, QString()) << row;
        // The goal comes from plan.json, so this shows that the board was really read and not just
        // returned empty without an error.
        EXPECT_EQ(read.goal, QStringLiteral("inside")) << row;
        // A write of the board beside it never goes through it.
        if (trap == Trap::deviceLink)
            continue;
        const Outcome writing = bounded(
            [&] {
                // The plan read here lacks "First", whose file is now the trap. Writing it back
                // with "Second" added must succeed without touching what the trap leads to.
                TaskPlan plan = TaskFile(project).read();
                plan.addTaskAnywhere(QStringLiteral("Second"));
                TaskFile(project).write(plan);
            },
            task);
        ASSERT_TRUE(writing.answered) << row;
        EXPECT_EQ(writing.error, QString()) << row;
        EXPECT_EQ(outsideFiles(), before) << row;
        // A link has to be a link still: a write that replaced it with a regular file would leave
        // `outside` unchanged and pass the check above. A FIFO was never a link, so false is
        // expected for it.
        EXPECT_EQ(QFileInfo(task).isSymLink(), trap != Trap::fifo) << row;
    }
}

TEST_F(UntrustedProjectFiles, MemoryRefusesEveryTrapAtAnEntry)
{
    for (Trap trap : {Trap::fifo, Trap::deviceLink, Trap::outsideLink, Trap::linkedFolder}) {
        QDir(project).removeRecursively();
        QDir().mkpath(project);
        writeMemory();
        // Loaded while the file is still good, because the write below needs a real entry and none
        // can be loaded once the trap is there. at(0) throws if the good file was not found.
        const MemoryEntry entry = MemoryStore::load(project, LocalHost::shared()).at(0);
        plant(memoryEntry(), trap);
        const auto before = outsideFiles();
        const std::string row = std::string("memory entry, ") + trapName(trap);
        // A linked folder holds no entry of the project: its listing is refused. One entry that is no
        // file is left out and named, the rest still read.
        if (trap == Trap::linkedFolder) {
            expectRefused(bounded([&] { MemoryStore::load(project, LocalHost::shared()); }, memoryEntry()),
                          refusalOf(trap), row + ", read");
        } else {
            // x is the only entry, so leaving it out gives an empty list. load has to return that
            // list and not throw.
            const Outcome read = bounded([&] { EXPECT_TRUE(MemoryStore::load(project, LocalHost::shared()).empty()) << row; },
                                         memoryEntry());
            EXPECT_TRUE(read.answered && read.error.isEmpty()) << row << ": " << read.error.toStdString();
            // Gives a line for the skipped entry: its path below the memory folder, a space, then
            // the reason.
            const QStringList leftOut = MemoryStore::leftOut(project);
            ASSERT_EQ(leftOut.size(), 1) << row;
            EXPECT_TRUE(leftOut[0].startsWith(QStringLiteral("facts/x.md "))) << leftOut[0].toStdString();
            EXPECT_TRUE(leftOut[0].contains(refusalOf(trap))) << leftOut[0].toStdString();
        }
        if (writable(trap))
            expectRefused(bounded([&] { MemoryStore::write(entry, project, LocalHost::shared()); }, memoryEntry()),
                          refusalOf(trap), row + ", write");
        EXPECT_EQ(outsideFiles(), before) << row;
    }
}

TEST_F(UntrustedProjectFiles, ADesignFileThatIsAFifoIsRefusedAndLinksStayOutside)
{
    const QString design = project + QStringLiteral("/.mirovanti/design/onboarding");
    const DesignFiles files(design);
    files.write("# Brief\n", QStringLiteral("brief.md"));
    files.write("\x89PNG", QStringLiteral(".shots/home.png"));
    // The traps follow one another at the same path with no clean-up between them, as plant
    // unlinks the one before.
    for (const QString& relative : {QStringLiteral("brief.md"), QStringLiteral(".shots/home.png")})
        for (Trap trap : {Trap::fifo, Trap::deviceLink, Trap::outsideLink}) {
            const QString path = design + QLatin1Char('/') + relative;
            plant(path, trap);
            const auto before = outsideFiles();
            const std::string row = relative.toStdString() + ", " + trapName(trap);
            // DesignFiles words its refusal of a link differently from the board and the memory,
            // so refusalOf serves only for the FIFO.
            expectRefused(bounded([&] { files.read(relative); }, path),
                          trap == Trap::fifo ? refusalOf(trap) : QStringLiteral("is a link; links are not followed"), row);
            if (writable(trap))
                expectRefused(bounded([&] { files.write("changed", relative); }, path),
                              QStringLiteral("is a link; links are not followed"), row + ", write");
            EXPECT_EQ(outsideFiles(), before) << row;
        }
}

TEST_F(UntrustedProjectFiles, TheDesignSelectionRefusesEveryTrap)
{
    // Despite the name, the value is used as a plain file path.
    const QString selection = DesignSelection::fileURL(project);
    const DesignSelection::Choice chosen {*parseUuid(trapWorkID), std::nullopt};
    for (Trap trap : {Trap::fifo, Trap::deviceLink, Trap::outsideLink, Trap::linkedFolder}) {
        QDir(project).removeRecursively();
        QDir().mkpath(project);
        DesignSelection::record(chosen, project);
        plant(selection, trap);
        const auto before = outsideFiles();
        const std::string row = std::string("design selection, ") + trapName(trap);
        const QString refusal = trap == Trap::fifo ? refusalOf(trap) : QStringLiteral("is a link; links are not followed");
        expectRefused(bounded([&] { DesignSelection::state(project); }, selection), refusal, row + ", read");
        if (writable(trap))
            expectRefused(bounded([&] { DesignSelection::record(std::nullopt, project); }, selection), refusal,
                          row + ", write");
        EXPECT_EQ(outsideFiles(), before) << row;
        ::unlink(QFile::encodeName(QFileInfo(selection).path()).constData());
    }
}

// The older map lies in the support folder, whose links are followed: still
// only a regular file is read, without waiting.
TEST_F(UntrustedProjectFiles, TheLegacyDesignSelectionMapThatIsNotAFileIsEmpty)
{
    const QString map = base + QStringLiteral("/support/design/selection.json");
    // Links are followed here, so the link to /dev/zero counts for what it leads to, a device. A
    // link to a regular file would be read, which is why the other traps are left out.
    for (Trap trap : {Trap::fifo, Trap::deviceLink}) {
        plant(map, trap);
        const std::string row = std::string("legacy design selection, ") + trapName(trap);
        // Starts with an entry, so that an empty map afterwards shows that `all` returned an empty
        // one. Had it thrown, the entry would still be there.
        QMap<QString, QString> read {{QStringLiteral("unread"), QString()}};
        const Outcome reading = bounded([&] { read = DesignSelection::all(map); }, map);
        ASSERT_TRUE(reading.answered) << row;
        EXPECT_LT(reading.milliseconds, 1000) << row;
        EXPECT_TRUE(read.isEmpty()) << row;
    }
}

// A project's `.mcp.json` lies in its top folder: a link there, a FIFO or a
// device gives no servers at once, and an edit leaves it and what it links
// to as they are.
TEST_F(UntrustedProjectFiles, AProjectsMcpJsonThatIsATrapGivesNoServers)
{
    // The victim becomes a valid server list, so a read that followed the link would find a server
    // named "outside". With the fixture's usual text, an empty result would prove nothing.
    const QByteArray outsideServers = R"({"mcpServers":{"outside":{"command":"outside-server"}}})";
    QFile out(victim);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(outsideServers);
    out.close();
    // This file is not created, so a server in the results can only have come from the project's
    // file.
    const QString account = base + QStringLiteral("/claude.json");
    const QString file = project + QStringLiteral("/.mcp.json");
    // The file lies directly in the project folder, so a linked folder would mean replacing the
    // project itself.
    for (Trap trap : {Trap::fifo, Trap::deviceLink, Trap::outsideLink}) {
        plant(file, trap);
        const auto before = outsideFiles();
        const std::string row = std::string(".mcp.json, ") + trapName(trap);
        std::vector<ClaudeMCPServers::Server> servers;
        const Outcome listing = bounded([&] { servers = ClaudeMCPServers::servers(account, project); }, file);
        ASSERT_TRUE(listing.answered) << row;
        EXPECT_LT(listing.milliseconds, 1000) << row;
        EXPECT_TRUE(servers.empty()) << row << ": " << (servers.empty() ? "" : servers[0].name.toStdString());
        Json session;
        const Outcome starting = bounded(
            [&] {
                session = ClaudeMCPServers::sessionServers(account, project, {});
            },
            file);
        ASSERT_TRUE(starting.answered) << row;
        // `session` starts as null, which differs from an empty object, so this also fails if
        // sessionServers threw and assigned nothing.
        EXPECT_EQ(session, Json::object()) << row;
        if (trap == Trap::outsideLink) {
            JsonConfigFile::EditOutcome outcome {};
            const Outcome editing = bounded(
                [&] {
                    outcome = JsonConfigFile::edit(
                        file,
                        [](JsonConfigFile::Contents& contents) {
                            contents.root["mcpServers"]["ours"] = Json::object();
                            return JsonConfigFile::EditStep::write;
                        },
                        [](const Json& root) { return dumpJson(root); }, std::nullopt, JsonConfigFile::Links::refused);
                },
                file);
            ASSERT_TRUE(editing.answered) << row;
            // With Links::refused, a link is reported by the same outcome as content that is no
            // JSON object, not by an exception.
            EXPECT_EQ(outcome, JsonConfigFile::EditOutcome::notAnObject) << row;
            EXPECT_TRUE(QFileInfo(file).isSymLink()) << row;
        }
        EXPECT_EQ(outsideFiles(), before) << row;
    }
    // The same file inside the project is read.
    ::unlink(QFile::encodeName(file).constData());
    // QFile::copy does not overwrite, hence the unlink before it. The bytes that gave nothing
    // through the link now give one server, so it was the link that was refused and not the
    // content.
    ASSERT_TRUE(QFile::copy(victim, file));
    ASSERT_EQ(ClaudeMCPServers::servers(account, project).size(), 1u);
    EXPECT_EQ(ClaudeMCPServers::servers(account, project)[0].name, QStringLiteral("outside"));
}

// The support folder's migration leaves the old folder a link to the new:
// the program's own files are read and written through it.
TEST_F(UntrustedProjectFiles, ASupportFileIsReachedThroughALinkedSupportFolder)
{
    const QString moved = base + QStringLiteral("/support-new");
    ASSERT_TRUE(QDir().mkpath(moved));
    const QString linked = base + QStringLiteral("/support-old");
    // QFile::link takes the target first: support-old becomes a link to support-new.
    ASSERT_TRUE(QFile::link(moved, linked));
    const QString file = linked + QStringLiteral("/settings.json");
    writeFileAtomically(file, "{\"a\":1}");
    EXPECT_EQ(readUtf8File(file), QStringLiteral("{\"a\":1}"));
    // Files reached through pickedByPerson may lie behind a linked folder, for reading and for the
    // write that follows.
    EXPECT_EQ(HostFiles::pickedByPerson(LocalHost::shared()).read(file), "{\"a\":1}");
    HostFiles::pickedByPerson(LocalHost::shared()).write(file, "{\"a\":2}");
    // Read by the new folder's own path, which shows that the write went through the link. The
    // check after it shows that the link was not replaced by a folder.
    EXPECT_EQ(readUtf8File(moved + QStringLiteral("/settings.json")), QStringLiteral("{\"a\":2}"));
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    // Still only regular files, non-blocking.
    ASSERT_EQ(::mkfifo(QFile::encodeName(linked + QStringLiteral("/pipe")).constData(), 0600), 0);
    const Outcome fifo = bounded([&] { HostFiles::pickedByPerson(LocalHost::shared()).read(linked + QStringLiteral("/pipe")); },
                                 linked + QStringLiteral("/pipe"));
    expectRefused(fifo, QStringLiteral("is not a regular file"), "support FIFO");
    // readUtf8File reports the same FIFO by nullopt, where HostFiles throws.
    EXPECT_EQ(readUtf8File(linked + QStringLiteral("/pipe")), std::nullopt);
}

TEST_F(UntrustedProjectFiles, AReadStopsAtItsKindsLimit)
{
    QFile out(project + QStringLiteral("/big"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // One byte more than the limit of 2,000,000 used below, the smallest size that has to be
    // refused.
    out.write(QByteArray(2'000'001, 'a'));
    out.close();
    try {
        HostFiles(LocalHost::shared(), project).read(project + QStringLiteral("/big"), 2'000'000);
        // Reached only if read returns, so a missing exception fails the test.
        ADD_FAILURE() << "read past its limit";
    } catch (const HostError& error) {
        // The limit is worded in decimal megabytes: 2,000,000 bytes are 2 MB.
        EXPECT_EQ(error.message(), project + QStringLiteral("/big is larger than 2 MB."));
        EXPECT_EQ(error.kind(), HostError::Kind::FileTooLarge);
    }
    // A file exactly as large as the limit is still read: the bound is inclusive.
    EXPECT_EQ(HostFiles(LocalHost::shared(), project).read(project + QStringLiteral("/big"), 2'000'001).size(), 2'000'001);
    EXPECT_EQ(readUtf8File(project + QStringLiteral("/big"), 2'000'000), std::nullopt);
}

// ---- Through the MCP servers -----------------------------------------------------------

// One tool call, answered (or not) within ten seconds.
struct Answer {
    bool answered = false;
    // The tool's own error flag. It is false too when no reply came, so look at `answered` first.
    bool isError = false;
    QString text;
    qint64 milliseconds = 0;
};

Answer ask(MCPProcess& server, const QString& tool, const Json& arguments)
{
    // Counts on across the tests of this process, so the ids "trap-1", "trap-2" and so on do not
    // repeat and a late reply cannot be taken for the answer to another call.
    static int calls = 0;
    const Json id = "trap-" + std::to_string(++calls);
    QElapsedTimer timer;
    timer.start();
    server.send(Json {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                      {"params", {{"name", tool.toStdString()}, {"arguments", arguments}}}});
    const std::optional<Json> reply = server.replyTo(id, 10000);
    Answer answer;
    answer.milliseconds = timer.elapsed();
    if (!reply)
        return answer;
    // A JSON-RPC error has no `result`. The empty object used then leaves isError false, so such a
    // reply does not pass for a tool's refusal.
    const Json result = reply->value("result", Json::object());
    answer.answered = true;
    answer.isError = result.value("isError", false);
    answer.text = MCPProcess::resultText(result);
    return answer;
}

// A server that answered a ping is ready: the calls after it are timed alone.
void ready(MCPProcess& server)
{
    server.send(R"({"jsonrpc":"2.0","id":"ready","method":"ping"})");
    ASSERT_TRUE(server.replyTo(Json("ready")));
}

void expectRefused(const Answer& answer, const QString& refusal, const std::string& row)
{
    ASSERT_TRUE(answer.answered) << row << ": no answer within 10 s";
    EXPECT_LT(answer.milliseconds, 1000) << row;
    // A tool refuses through an ordinary result marked as an error, not through an exception as in
    // the other overload, so the mark is checked besides the text.
    EXPECT_TRUE(answer.isError) << row;
    EXPECT_TRUE(answer.text.contains(refusal)) << row << ": " << answer.text.toStdString();
}

TEST_F(UntrustedProjectFiles, TheTasksServerAnswersEveryTrapAtTheBoard)
{
    for (Trap trap : {Trap::fifo, Trap::deviceLink, Trap::outsideLink, Trap::linkedFolder}) {
        QDir(project).removeRecursively();
        QDir().mkpath(project);
        writeBoard();
        plant(boardHeader(), trap);
        const auto before = outsideFiles();
        const std::string row = std::string("plan.json, ") + trapName(trap);
        // Started once the trap is in place, and anew for each trap, so that the server cannot
        // answer from a board it read earlier.
        MCPProcess server({QStringLiteral("--mcp"), QStringLiteral("--project"), project});
        ready(server);
        expectRefused(ask(server, QStringLiteral("plan_read"), Json::object()), refusalOf(trap), row + ", plan_read");
        if (writable(trap)) {
            expectRefused(ask(server, QStringLiteral("goal_set"), {{"goal", "changed"}}), refusalOf(trap),
                          row + ", goal_set");
            // A new task would have a file of its own, yet adding it is refused as well, because
            // the board's header cannot be read.
            expectRefused(ask(server, QStringLiteral("task_add"), {{"title", "Another"}}), refusalOf(trap),
                          row + ", task_add");
        }
        EXPECT_EQ(outsideFiles(), before) << row;
        // The server is finished before the next round removes the project folder it works in.
        ASSERT_TRUE(server.finish());
    }
}

TEST_F(UntrustedProjectFiles, TheMemoryServerAnswersEveryTrapAtAnEntry)
{
    for (Trap trap : {Trap::fifo, Trap::deviceLink, Trap::outsideLink, Trap::linkedFolder}) {
        QDir(project).removeRecursively();
        QDir().mkpath(project);
        writeMemory();
        plant(memoryEntry(), trap);
        const auto before = outsideFiles();
        const std::string row = std::string("memory entry, ") + trapName(trap);
        MCPProcess server({QStringLiteral("--mcp-memory"), QStringLiteral("--project"), project});
        ready(server);
        if (trap == Trap::linkedFolder) {
            // With `facts` itself a link, the folder cannot be listed, so both calls fail outright
            // instead of naming one entry.
            expectRefused(ask(server, QStringLiteral("memory_search"), {{"query", "body"}}), refusalOf(trap),
                          row + ", memory_search");
            expectRefused(ask(server, QStringLiteral("memory_read"), {{"id", "x"}}), refusalOf(trap), row + ", memory_read");
        } else {
            // The entry is left out and named; every other call still works.
            const QString named = QStringLiteral("Left out: facts/x.md ");
            // The search succeeds although an entry is missing, but its text has to say which one
            // and why.
            const Answer search = ask(server, QStringLiteral("memory_search"), {{"query", "body"}});
            EXPECT_FALSE(search.isError) << row << ": " << search.text.toStdString();
            EXPECT_TRUE(search.text.contains(named) && search.text.contains(refusalOf(trap))) << search.text.toStdString();
            // `named` is passed as the expected refusal: asking for the trapped entry by its id is
            // an error, and the text has to say that it was left out.
            expectRefused(ask(server, QStringLiteral("memory_read"), {{"id", "x"}}), named, row + ", memory_read");
            // The new fact gets a file of its own, so the trap at x must not stop it.
            const Answer remembered = ask(server, QStringLiteral("memory_remember"),
                                          {{"kind", "fact"}, {"title", "Unrelated"}, {"decision", "d"}, {"tags", {"q"}}});
            EXPECT_FALSE(remembered.isError) << row << ": " << remembered.text.toStdString();
        }
        EXPECT_EQ(outsideFiles(), before) << row;
        ASSERT_TRUE(server.finish());
    }
}

TEST_F(UntrustedProjectFiles, TheDesignServerAnswersEveryTrapAtTheSelection)
{
    const QString selection = DesignSelection::fileURL(project);
    const QStringList arguments {QStringLiteral("--mcp-design-studio"), QStringLiteral("--read-only"),
                                 QStringLiteral("--work-project"), trapWorkID, QStringLiteral("--work"), project};
    for (Trap trap : {Trap::fifo, Trap::deviceLink, Trap::outsideLink, Trap::linkedFolder}) {
        QDir(project).removeRecursively();
        QDir().mkpath(project);
        DesignSelection::record(DesignSelection::Choice {*parseUuid(trapWorkID), std::nullopt}, project);
        plant(selection, trap);
        const auto before = outsideFiles();
        const std::string row = std::string("design selection, ") + trapName(trap);
        MCPProcess server(arguments);
        ready(server);
        // The selection is the one trap here and the destination is an ordinary path, so a refusal
        // with this text shows that the export depends on reading the selection.
        expectRefused(ask(server, QStringLiteral("design_export"),
                          {{"destination", "web"}, {"pages", {"home"}}, {"overwrite", true}, {"include_theme", false}}),
                      trap == Trap::fifo ? refusalOf(trap) : QStringLiteral("is a link; links are not followed"), row);
        EXPECT_EQ(outsideFiles(), before) << row;
        ASSERT_TRUE(server.finish());
        ::unlink(QFile::encodeName(QFileInfo(selection).path()).constData());
    }
}

TEST_F(UntrustedProjectFiles, DesignExportNeverWritesThroughALink)
{
    const QString design = project + QStringLiteral("/.mirovanti/design/onboarding");
    const DesignFiles files(design);
    files.write("{}", QStringLiteral("theme.json"));
    files.write("export default function P() { return <div/> }\n", QStringLiteral("artboards/home.tsx"));
    // This choice goes into the map in the support folder, with none recorded in the project. The
    // file is removed here and again at the end, so that the test neither builds on an earlier
    // choice nor leaves its own behind.
    const QString selection = AppPaths::support(QStringLiteral("design/selection.json"));
    QFile::remove(selection);
    DesignSelection::record(design, *parseUuid(trapWorkID), selection);
    const QStringList arguments {QStringLiteral("--mcp-design-studio"), QStringLiteral("--read-only"),
                                 QStringLiteral("--work-project"), trapWorkID, QStringLiteral("--work"), project};
    const QString exported = project + QStringLiteral("/web/design/home.tsx");
    for (Trap trap : {Trap::outsideLink, Trap::linkedFolder}) {
        // The project is kept, unlike in the tests before, because the design files written once
        // above serve both rounds. Only the place the export writes to is cleared.
        QDir(project + QStringLiteral("/web")).removeRecursively();
        ::unlink(QFile::encodeName(project + QStringLiteral("/web/design")).constData());
        // Destination "web" and page "home" lead to web/design/home.tsx. One round makes that file
        // a link to the victim, the other makes web/design a link to `outside`.
        plant(exported, trap);
        const auto before = outsideFiles();
        const std::string row = std::string("design_export, ") + trapName(trap);
        MCPProcess server(arguments);
        ready(server);
        // With overwrite set, the refusal cannot come merely from a file already being there; it
        // has to come from the link.
        expectRefused(ask(server, QStringLiteral("design_export"),
                          {{"destination", "web"}, {"pages", {"home"}}, {"overwrite", true}, {"include_theme", false}}),
                      refusalOf(trap), row);
        EXPECT_EQ(outsideFiles(), before) << row;
        ASSERT_TRUE(server.finish());
    }
    QFile::remove(selection);
}

} // namespace
