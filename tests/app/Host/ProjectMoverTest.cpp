// The project mover: its plan of a folder, the destination rules, the
// commands it builds, and whole moves through the fake ssh (which runs the
// server's half of the copy here, in a "server home") against a test daemon.

#include "app/Harness/Hooks/ProjectMoverLookups.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Host/ProjectMover.h"
#include "app/Host/RemoteHost.h"
#include "app/Host/SSHConnection.h"
#include "app/Store/ProjectStore.h"
#include "core/Host/HostFutures.h"
#include "core/Host/HostdFileMessages.h"
#include "core/Host/HostdProjectRecord.h"
#include "core/Host/LocalHost.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

void writeMoverFile(const QString& path, const QByteArray& bytes = "x", QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) << path.toStdString();
    file.close();
    if (permissions != QFile::Permissions())
        ASSERT_TRUE(file.setPermissions(permissions));
}

// What a finished move's future holds: its result or its failure's sentence.
struct MoveOutcome {
    std::optional<MoveResult> result;
    QString failure;
};

MoveOutcome moveOutcome(QFuture<MoveResult> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 60000));
    try {
        return {awaitHostResult(future), {}};
    } catch (const std::exception& error) {
        return {std::nullopt, QString::fromUtf8(error.what())};
    }
}

// The entries below a folder, relative, with "/" after folders.
QStringList moverTree(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries << QDir(root).relativeFilePath(info.filePath()) + (info.isDir() && !info.isSymLink() ? "/" : "");
    }
    entries.sort();
    return entries;
}

// ---- The plan ------------------------------------------------------------------

TEST(ProjectMoverPlan, ExcludedNamesAreCountedNowhereAndListedOnce)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    writeMoverFile(root + "/src/a.ts", "12345");
    writeMoverFile(root + "/src/deep/b.ts", "123");
    writeMoverFile(root + "/node_modules/left-pad/index.js", QByteArray(100, 'n'));
    writeMoverFile(root + "/web/node_modules/x/y.js", QByteArray(100, 'n'));
    writeMoverFile(root + "/web/build", "a file named build");
    writeMoverFile(root + "/web/dist/out.js", "d");
    writeMoverFile(root + "/.DS_Store", "ds");
    ASSERT_TRUE(QFile::link(QStringLiteral("src/a.ts"), root + "/link"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/"), root + "/src/root-link"));

    const MovePlan plan = ProjectMover::plan(root);
    // src, src/a.ts, src/deep, src/deep/b.ts, link, src/root-link, web.
    EXPECT_EQ(plan.entryCount, 7);
    EXPECT_EQ(plan.fileCount, 4);
    // The links add nothing, and the one to "/" is not followed.
    EXPECT_EQ(plan.bytes, 8);
    EXPECT_EQ(plan.excludedPresent, (QStringList {"node_modules", "build", "dist", ".DS_Store"}));
    EXPECT_TRUE(plan.warnings.empty());
    EXPECT_TRUE(plan.installCommands.empty());
    EXPECT_FALSE(plan.hasGit);
    EXPECT_FALSE(plan.countFailed);
}

TEST(ProjectMoverPlan, LockFilesWarningsAndGitAtTheTop)
{
    struct Case {
        const char* name;
        QStringList files;
        QStringList folders;
        std::vector<InstallCommand> installs;
        std::vector<MoveWarning> warnings;
        bool hasGit;
    };
    const std::vector<Case> cases = {
        {"npm then yarn", {"yarn.lock", "package-lock.json"}, {}, {{"package-lock.json", "npm ci"}, {"yarn.lock", "yarn install --frozen-lockfile"}}, {}, false},
        {"one bun install", {"bun.lockb", "bun.lock"}, {}, {{"bun.lock", "bun install"}}, {}, false},
        {"only the top counts", {"sub/Cargo.lock", "go.sum"}, {}, {{"go.sum", "go mod download"}}, {}, false},
        {"python", {"requirements.txt"}, {}, {{"requirements.txt", "python3 -m venv .venv && .venv/bin/pip install -r requirements.txt"}}, {}, false},
        {"swift package", {"Package.swift"}, {}, {}, {MoveWarning::apple}, false},
        {"xcode project", {}, {"App.xcodeproj"}, {}, {MoveWarning::apple}, false},
        {"linked worktree", {".git", "Package.swift"}, {}, {}, {MoveWarning::apple, MoveWarning::linkedWorktree}, true},
        {"repository", {}, {".git"}, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        for (const QString& file : c.files)
            writeMoverFile(dir.filePath(file), "gitdir: /elsewhere\n");
        for (const QString& folder : c.folders)
            ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
        const MovePlan plan = ProjectMover::plan(dir.path());
        EXPECT_EQ(plan.installCommands, c.installs);
        EXPECT_EQ(plan.warnings, c.warnings);
        EXPECT_EQ(plan.hasGit, c.hasGit);
    }
    EXPECT_EQ(moveWarningMessage(MoveWarning::linkedWorktree),
              "This folder is a git worktree; its .git points to a repository on this computer, so git will not work in "
              "the copy.");
}

TEST(ProjectMoverPlan, AFolderThatCannotBeReadStillGivesAPlan)
{
    const MovePlan missing = ProjectMover::plan(QStringLiteral("/nonexistent/mover/folder"));
    EXPECT_TRUE(missing.countFailed);
    EXPECT_EQ(missing.entryCount, 0);
    EXPECT_TRUE(missing.installCommands.empty());

    if (::getuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    QTemporaryDir dir;
    writeMoverFile(dir.filePath("shut/inside"));
    writeMoverFile(dir.filePath("open"));
    QFile::setPermissions(dir.filePath("shut"), QFile::Permissions());
    const MovePlan plan = ProjectMover::plan(dir.path());
    QFile::setPermissions(dir.filePath("shut"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(plan.countFailed);
    EXPECT_EQ(plan.entryCount, 2);
}

// ---- Destinations and commands --------------------------------------------------

TEST(ProjectMoverDestination, ResolvingAgainstTheServerHome)
{
    const QString home = QStringLiteral("/home/ann");
    EXPECT_EQ(ProjectMover::resolve(QStringLiteral(" ~/apps/shop/ "), home), QStringLiteral("/home/ann/apps/shop"));
    EXPECT_EQ(ProjectMover::resolve(QStringLiteral("\t~\n"), home), home);
    EXPECT_EQ(ProjectMover::resolve(QStringLiteral("/srv/p/shop//"), home), QStringLiteral("/srv/p/shop"));
    for (const QString& typed : {QStringLiteral("apps/shop"), QStringLiteral("/"), QStringLiteral("///"),
                                 QStringLiteral("/a//b"), QStringLiteral("/a/./b"), QStringLiteral("/a/../b"),
                                 QStringLiteral("/a\nb"), QStringLiteral("/a") + QChar(0) + QStringLiteral("b"),
                                 QStringLiteral("~ann/x"), QString()}) {
        SCOPED_TRACE(typed.toStdString());
        EXPECT_EQ(ProjectMover::resolve(typed, home), std::nullopt);
    }
    EXPECT_STREQ(MoveError::invalidDestination(QStringLiteral("a\nb")).what(),
                 "a\nb is not a usable folder path on the server");

    HostInfo info(QStringLiteral("box"), QStringLiteral("Box"), QStringLiteral("Linux"), QStringLiteral("x86_64"), home);
    EXPECT_EQ(ProjectMover::defaultDestination(QStringLiteral("/x/shop"), info),
              QStringLiteral("/home/ann/mirovanti/projects/shop"));
    info.projectsRoot = QStringLiteral("/srv/projects");
    EXPECT_EQ(ProjectMover::defaultDestination(QStringLiteral("/x/shop/"), info), QStringLiteral("/srv/projects/shop"));
    EXPECT_EQ(ProjectMover::defaultDestination(QStringLiteral("/x/shop"), std::nullopt),
              QStringLiteral("~/mirovanti/projects/shop"));
}

TEST(ProjectMoverCommands, EveryWordIsQuoted)
{
    const QStringList excludes = ProjectMover::excludeArguments();
    ASSERT_EQ(excludes.size(), 44);
    EXPECT_EQ(excludes.mid(0, 2), (QStringList {"--exclude=./node_modules", "--exclude=*/node_modules"}));
    EXPECT_EQ(excludes.back(), QStringLiteral("--exclude=*/.DS_Store"));

    const QString script = ProjectMover::transferScript(QStringLiteral("/w/it's"), {"-p", "22", "--", "u@h", "mkdir x"});
    EXPECT_TRUE(script.startsWith(QStringLiteral("set -o pipefail; '/usr/bin/bsdtar' '-c' '-v' '-f' '-' "
                                                 "'--no-mac-metadata' '--no-xattrs' '--no-acls' '--no-fflags' "
                                                 "'--exclude=./node_modules' ")))
        << script.toStdString();
    EXPECT_TRUE(script.endsWith(QStringLiteral(" '-C' '/w/it'\\''s' '.' | '/usr/bin/ssh' '-p' '22' '--' 'u@h' 'mkdir x'")))
        << script.toStdString();

    EXPECT_EQ(ProjectMover::finishCommand(QStringLiteral("/srv/p.partial-1"), QStringLiteral("/srv/p")),
              QStringLiteral("if [ -d '/srv/p' ]; then rmdir -- '/srv/p'; fi && mv -- '/srv/p.partial-1' '/srv/p'"));

    EXPECT_EQ(ProjectMover::outputText({{1, HostExitStatus::Reason::Exit}, " \n", "\t"}), QStringLiteral("exit status 1"));
    EXPECT_EQ(ProjectMover::outputText({{2, HostExitStatus::Reason::Exit}, "out\n", "err: "}), QStringLiteral("err: out"));
}

TEST(ProjectMoverCommands, TheListingCountsEntriesAndKeepsTwentyMessages)
{
    TarListing listing;
    listing.feed("a .\na ./src\na ./sr");
    EXPECT_EQ(listing.count, 1);
    listing.feed("c/x\n  ssh: Could not resolve hostname  \r\n\n\t\n");
    EXPECT_EQ(listing.count, 2);
    EXPECT_EQ(listing.messages, QStringList {"ssh: Could not resolve hostname"});
    QByteArray noise;
    for (int i = 0; i < 30; ++i)
        noise += "mkdir: cannot create " + QByteArray::number(i) + "\n";
    listing.feed(noise + "a ./last");
    EXPECT_EQ(listing.messages.size(), 20);
    EXPECT_EQ(listing.count, 2);
    listing.finish();
    EXPECT_EQ(listing.count, 3);
    EXPECT_TRUE(listing.pending.isEmpty());
}

// ---- Moves ------------------------------------------------------------------------

class ProjectMoverMove : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid() && serverHome.isValid() && local.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        qputenv("FAKE_SSH_LOG", runtime.filePath(QStringLiteral("ssh.log")).toUtf8());
        qputenv("FAKE_SSH_HOME", serverHome.path().toUtf8());
        qunsetenv("FAKE_SSH_MASTER");
        savedLookups = ProjectMover::lookups();
        installProjectMoverLookups();
        ProjectMover::lookups().workingCount = [this](const QUuid&) { return working; };

        host = HostRecord {QStringLiteral("box"), QStringLiteral("Build box"), QStringLiteral("h"), QStringLiteral("u")};
        host.hostdPort = daemon.address().port();
        registry.hosts = {host};
        SSHConnection::Options options;
        options.sshPath = fake(QStringLiteral("ssh"));
        ssh = std::make_shared<SSHConnection>(host, LocalHost::shared(), options);
        awaitHostResult(ssh->connect());
        client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("t"));
        remote = std::make_shared<RemoteHost>(host.id, client, ssh);
        registry.connections.insert(host.id, ssh);
        registry.setConnection(host.id, {HostConnectionState::Kind::connected, {}}, remote);

        daemon.reply(HostdRoutes::info(), HostdInfo {HostInfo(host.id, host.displayName, QStringLiteral("Linux"),
                                                              QStringLiteral("x86_64"), serverHome.path()),
                                                     QStringLiteral("e1"), 1, std::nullopt}
                                              .toJson());
        daemon.unscripted = [this](const HttpRequest& request) -> std::optional<FakeHostDaemon::Answer> {
            if (request.method == QLatin1String("PUT") && request.target.startsWith(QLatin1String("/projects/")))
                return registration;
            if (request.target == QLatin1String("/fs/mkdir"))
                return FakeHostDaemon::Answer {200, "{}"};
            if (request.target.startsWith(QLatin1String("/fs/stat")))
                return FakeHostDaemon::Answer {404, HostdWire::encode(HostdErrorBody {HostError::notFound("p").wireDetail()}.toJson())};
            return std::nullopt;
        };

        writeMoverFile(local.filePath("src/main.ts"), "console.log('shop')\n");
        writeMoverFile(local.filePath("src/lib/util.ts"), QByteArray(5000, 'u'));
        writeMoverFile(local.filePath("node_modules/react/index.js"), QByteArray(3000, 'r'));
        writeMoverFile(local.filePath("web/node_modules/vue/index.js"), "v");
        writeMoverFile(local.filePath("package-lock.json"), "{}");
        writeMoverFile(local.filePath("it's here.txt"), "quoted");
        ASSERT_TRUE(QFile::link(QStringLiteral("src/main.ts"), local.filePath("main-link")));
        project = store.addProject(local.path(), QStringLiteral("shop"));
        mover.programs.ssh = fake(QStringLiteral("ssh"));
    }
    void TearDown() override
    {
        ProjectMover::lookups() = savedLookups;
        remote->close();
        awaitHostResult(ssh->disconnect());
        EXPECT_TRUE(waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 30000));
        qunsetenv("XDG_RUNTIME_DIR");
        clearStandardDefaults();
    }

    QString destination() const { return serverHome.filePath(QStringLiteral("srv/p/shop")); }
    QStringList partials() const
    {
        return QDir(serverHome.filePath(QStringLiteral("srv/p"))).entryList({"*.partial-*"}, QDir::AllEntries | QDir::Hidden);
    }
    QStringList sshCommands() const
    {
        QFile file(runtime.filePath(QStringLiteral("ssh.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }
    // An ssh that runs the fake one, then the given shell lines.
    QString sshThen(const QByteArray& lines)
    {
        const QString path = runtime.filePath(QStringLiteral("ssh-then"));
        writeMoverFile(path, "#!/bin/sh\n\"" + fake(QStringLiteral("ssh")).toUtf8() + "\" \"$@\"\n" + lines + "\n",
                       QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    MoveOutcome runMove(const QString& typed)
    {
        return moveOutcome(mover.move(*store.project(project.id), host.id, typed));
    }

    QTemporaryDir runtime;
    QTemporaryDir serverHome;
    QTemporaryDir local;
    QTemporaryDir storeFolder;
    FakeHostDaemon daemon;
    FakeHostDaemon::Answer registration {200, "{}"};
    HostRegistry registry {storeFolder.filePath(QStringLiteral("hosts.json"))};
    ProjectStore store {storeFolder.filePath(QStringLiteral("projects.json"))};
    ProjectMover mover {&store, &registry, LocalHost::shared()};
    ProjectMover::Lookups savedLookups;
    int working = 0;
    HostRecord host;
    std::shared_ptr<SSHConnection> ssh;
    std::shared_ptr<HostdHttpClient> client;
    std::shared_ptr<RemoteHost> remote;
    Project project;
};

TEST_F(ProjectMoverMove, AFullMoveCopiesRegistersAndTurnsTheProjectRemote)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("git"), {"init", "-q", local.path()}), 0);
    std::vector<MoveProgress::Phase> phases;
    QObject::connect(&mover, &ProjectMover::progressChanged, [&] {
        if (phases.empty() || phases.back() != mover.progress().phase)
            phases.push_back(mover.progress().phase);
    });
    QSignalSpy moving(&mover, &ProjectMover::isMovingChanged);

    const MovePlan plan = ProjectMover::plan(local.path());
    const MoveOutcome outcome = runMove(QStringLiteral("  ~/srv/p/shop/ "));
    ASSERT_TRUE(outcome.result) << outcome.failure.toStdString();
    const MoveResult& result = *outcome.result;

    // The copy holds everything but node_modules, and no partial folder is left.
    QStringList expected = moverTree(local.path()).filter(QRegularExpression(QStringLiteral("^(?!.*node_modules)")));
    EXPECT_EQ(moverTree(destination()), expected);
    EXPECT_EQ(QFileInfo(destination() + "/main-link").symLinkTarget(), destination() + "/src/main.ts");
    QFile copied(destination() + "/it's here.txt");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "quoted");
    EXPECT_TRUE(partials().isEmpty());

    // Registered under the new id, in upper case, with the folder and name.
    const auto puts = daemon.requestsFor(QStringLiteral("/projects/") + result.projectID.toString(QUuid::WithoutBraces).toUpper());
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].request.method, QStringLiteral("PUT"));
    EXPECT_EQ(Json::parse(puts[0].request.body.toStdString()),
              Json::parse(QStringLiteral(R"({"name":"shop","origin":"project","path":"%1"})").arg(destination()).toStdString()));
    const auto mkdirs = daemon.requestsFor(QStringLiteral("/fs/mkdir"));
    ASSERT_EQ(mkdirs.size(), 1u);
    EXPECT_EQ(HostdWire::decode<HostdMkdirRequest>(mkdirs[0].request.body),
              (HostdMkdirRequest {serverHome.filePath(QStringLiteral("srv/p")), true}));

    EXPECT_EQ(result.hostID, host.id);
    EXPECT_EQ(result.destination, destination());
    EXPECT_EQ(result.fileCount, plan.fileCount);
    EXPECT_EQ(result.bytes, plan.bytes);
    EXPECT_EQ(result.excludedPresent, QStringList {"node_modules"});
    EXPECT_EQ(result.installCommands, (std::vector<InstallCommand> {{"package-lock.json", "npm ci"}}));
    EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join('|').toStdString();
    EXPECT_GT(result.duration, 0);

    // The store's record is the remote project's, without sessions.
    EXPECT_FALSE(store.project(project.id));
    const std::optional<Project> moved = store.project(result.projectID);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->hostID, host.id);
    EXPECT_EQ(moved->path, destination());
    EXPECT_EQ(moved->movedFromPath, local.path());
    EXPECT_TRUE(moved->sessions.empty());

    // Progress: the listed entries, every phase in order, idle at the end.
    EXPECT_EQ(mover.progress().filesDone, plan.entryCount);
    EXPECT_EQ(mover.progress().filesTotal, plan.entryCount);
    EXPECT_EQ(phases, (std::vector<MoveProgress::Phase> {MoveProgress::Phase::counting, MoveProgress::Phase::checking,
                                                         MoveProgress::Phase::copying, MoveProgress::Phase::finishing,
                                                         MoveProgress::Phase::idle}));
    EXPECT_EQ(moving.count(), 2);
    EXPECT_FALSE(mover.isMoving());
    // The local folder is as it was.
    EXPECT_TRUE(QFileInfo::exists(local.filePath("node_modules/react/index.js")));
    EXPECT_TRUE(sshCommands().filter("git worktree prune").size() == 1);
}

TEST_F(ProjectMoverMove, RefusalsChangeNothing)
{
    Project remoteProject = project;
    remoteProject.hostID = host.id;
    EXPECT_EQ(moveOutcome(mover.move(remoteProject, host.id, "/srv/p")).failure,
              QStringLiteral("This project is not on this computer"));

    EXPECT_EQ(moveOutcome(mover.move(project, QStringLiteral("other"), "/srv/p")).failure,
              QStringLiteral("The server is not connected"));
    registry.setConnection(host.id, {HostConnectionState::Kind::connecting, {}});
    EXPECT_EQ(runMove("/srv/p").failure, QStringLiteral("The server is not connected"));
    registry.setConnection(host.id, {HostConnectionState::Kind::connected, {}}, remote);
    registry.connections.remove(host.id);
    EXPECT_EQ(runMove("/srv/p").failure, QStringLiteral("The server is not connected"));
    registry.connections.insert(host.id, ssh);

    working = 1;
    EXPECT_EQ(runMove("/srv/p").failure, QStringLiteral("Stop the running agents first"));
    working = 0;
    EXPECT_TRUE(daemon.received().empty());

    EXPECT_EQ(runMove("srv/p").failure, QStringLiteral("srv/p is not a usable folder path on the server"));

    // A file, and a folder with an entry, are refused.
    const HostFileAttributes file(HostFileKind::File, 3, std::nullopt, 0644);
    const HostFileAttributes folder(HostFileKind::Directory, 0, std::nullopt, 0755);
    daemon.reply(HostdRoutes::stat(QStringLiteral("/srv/p")), file.toJson());
    EXPECT_EQ(runMove("/srv/p").failure, QStringLiteral("/srv/p already exists and is not empty"));
    daemon.reply(HostdRoutes::stat(QStringLiteral("/srv/p")), folder.toJson());
    daemon.reply(HostdRoutes::listDirectory(QStringLiteral("/srv/p")),
                 Json::array({HostFileEntry {"a", "/srv/p/a", file}.toJson()}));
    EXPECT_EQ(runMove("/srv/p/").failure, QStringLiteral("/srv/p already exists and is not empty"));
    // Any other failure of the check is the daemon's own.
    daemon.refuse(HostdRoutes::stat(QStringLiteral("/srv/q")), HostError::permissionDenied(QStringLiteral("/srv/q")));
    EXPECT_EQ(runMove("/srv/q").failure, QString::fromUtf8(HostError::permissionDenied("/srv/q").what()));

    EXPECT_TRUE(daemon.requestsFor(QStringLiteral("/fs/mkdir")).empty());
    EXPECT_EQ(store.project(project.id), project);
    EXPECT_FALSE(mover.isMoving());
}

TEST_F(ProjectMoverMove, ASecondMoveIsRefusedWhileTheFirstGoesOn)
{
    daemon.hold(QStringLiteral("/host/info"));
    QFuture<MoveResult> first = mover.move(project, host.id, destination());
    ASSERT_TRUE(waitUntil([&] { return !daemon.requestsFor(QStringLiteral("/host/info")).empty(); }));
    EXPECT_EQ(moveOutcome(mover.move(project, host.id, destination())).failure, QStringLiteral("A move is already running"));
    EXPECT_TRUE(mover.isMoving());
    EXPECT_EQ(mover.progress().phase, MoveProgress::Phase::checking);
    daemon.release(QStringLiteral("/host/info"));
    const MoveOutcome outcome = moveOutcome(first);
    ASSERT_TRUE(outcome.result) << outcome.failure.toStdString();
    EXPECT_TRUE(QFileInfo::exists(destination() + "/src/main.ts"));
}

TEST_F(ProjectMoverMove, AnEmptyFolderAtTheDestinationIsReplaced)
{
    ASSERT_TRUE(QDir().mkpath(destination()));
    daemon.reply(HostdRoutes::stat(destination()), HostFileAttributes(HostFileKind::Directory, 0, std::nullopt, 0755).toJson());
    daemon.reply(HostdRoutes::listDirectory(destination()), Json::array());
    // A mover given no store turns the record of the live one.
    ProjectMover bare(nullptr, &registry, LocalHost::shared());
    bare.programs.ssh = fake(QStringLiteral("ssh"));
    const MoveOutcome outcome = moveOutcome(bare.move(project, host.id, destination()));
    ASSERT_TRUE(outcome.result) << outcome.failure.toStdString();
    EXPECT_TRUE(QFileInfo::exists(destination() + "/src/lib/util.ts"));
    EXPECT_TRUE(partials().isEmpty());
    ASSERT_EQ(ProjectStore::current(), &store);
    EXPECT_EQ(store.project(outcome.result->projectID)->hostID, host.id);
}

TEST_F(ProjectMoverMove, ARefusedRegistrationRemovesTheCopy)
{
    const HostError refusal = HostError::remote(QStringLiteral("conflict"), QStringLiteral("the path is registered"));
    registration = {409, HostdWire::encode(HostdErrorBody {refusal.wireDetail()}.toJson())};
    EXPECT_EQ(runMove(destination()).failure, QStringLiteral("The server did not accept the project: the path is registered"));
    EXPECT_FALSE(QFileInfo::exists(destination()));
    EXPECT_TRUE(QFileInfo(serverHome.filePath("srv/p")).isDir());
    EXPECT_TRUE(partials().isEmpty());
    EXPECT_EQ(store.project(project.id), project);
    EXPECT_FALSE(mover.isMoving());
}

TEST_F(ProjectMoverMove, AFailedCopyRemovesThePartialFolder)
{
    mover.programs.ssh = sshThen("echo boom >&2\nexit 3");
    EXPECT_EQ(runMove(destination()).failure, QStringLiteral("Copying failed: boom"));
    EXPECT_TRUE(partials().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(destination()));
    EXPECT_EQ(mover.progress().phase, MoveProgress::Phase::copying);

    // Without any line of its own: the status.
    mover.programs.ssh = sshThen("exit 4");
    EXPECT_EQ(runMove(destination()).failure, QStringLiteral("Copying failed: tar or ssh exited with status 4"));
    // A shell that cannot start fails the copy before the server sees anything of it.
    mover.programs.shell = QStringLiteral("/nonexistent/bash");
    EXPECT_EQ(runMove(destination()).failure,
              QStringLiteral("Copying failed: Could not start /nonexistent/bash: No such file or directory"));
    EXPECT_TRUE(daemon.requestsFor(QStringLiteral("/projects/")).empty());
    EXPECT_EQ(store.project(project.id), project);
}

TEST_F(ProjectMoverMove, TheServersOwnLinesExplainAFailedCopyOrPutting)
{
    // The parent is a file on the server: its mkdir says why through ssh.
    writeMoverFile(serverHome.filePath("plain"), "a file");
    EXPECT_TRUE(runMove(serverHome.filePath("plain/shop")).failure.startsWith(
        QStringLiteral("Copying failed: mkdir: cannot create directory")));

    // The destination filled up while the copy ran: the copy is removed and
    // what is there stays.
    writeMoverFile(destination() + "/theirs.txt", "theirs");
    const QString failure = runMove(destination()).failure;
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Could not put the copy in place: rmdir: failed to remove")))
        << failure.toStdString();
    EXPECT_TRUE(failure.endsWith(QStringLiteral("Directory not empty"))) << failure.toStdString();
    EXPECT_EQ(moverTree(destination()), QStringList {"theirs.txt"});
    EXPECT_TRUE(partials().isEmpty());
    EXPECT_EQ(mover.progress().phase, MoveProgress::Phase::copying);
    EXPECT_TRUE(daemon.requestsFor(QStringLiteral("/projects/")).empty());
}

TEST_F(ProjectMoverMove, CancellingDuringTheCopyStopsItAndRemovesThePartialFolder)
{
    mover.programs.ssh = sshThen("exec sleep 600");
    const MovePlan plan = ProjectMover::plan(local.path());
    QFuture<MoveResult> future = mover.move(project, host.id, destination());
    ASSERT_TRUE(waitUntil([&] { return mover.progress().filesDone == plan.entryCount && !partials().isEmpty(); }, 30000));
    mover.cancel();
    EXPECT_EQ(moveOutcome(future).failure, QStringLiteral("Move cancelled"));
    EXPECT_TRUE(partials().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(destination()));
    EXPECT_FALSE(mover.isMoving());
}

TEST_F(ProjectMoverMove, CancellingDuringTheCountSendsNothing)
{
    QFuture<MoveResult> future = mover.move(project, host.id, destination());
    EXPECT_EQ(mover.progress().phase, MoveProgress::Phase::counting);
    mover.cancel();
    EXPECT_EQ(moveOutcome(future).failure, QStringLiteral("Move cancelled"));
    EXPECT_TRUE(daemon.received().empty());
    mover.cancel(); // nothing runs: nothing happens
    EXPECT_FALSE(mover.isMoving());
}

TEST_F(ProjectMoverMove, APruneThatFailsIsAWarningAndNoGitRunsWithoutGit)
{
    // No .git: git never runs on the server.
    MoveOutcome outcome = runMove(destination());
    ASSERT_TRUE(outcome.result) << outcome.failure.toStdString();
    EXPECT_TRUE(sshCommands().filter("git").isEmpty());

    // A git that fails without a word.
    const QString bin = runtime.filePath(QStringLiteral("bin"));
    writeMoverFile(bin + "/git", "#!/bin/sh\nexit 1\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ':' + path);
    writeMoverFile(local.filePath(".git"), "gitdir: /elsewhere/.git/worktrees/shop\n");
    // The first move made the store's record remote: move the folder as a project of its own.
    Project again;
    again.name = QStringLiteral("shop");
    again.path = local.path();
    outcome = moveOutcome(mover.move(again, host.id, destination() + "2"));
    qputenv("PATH", path);
    ASSERT_TRUE(outcome.result) << outcome.failure.toStdString();
    EXPECT_EQ(outcome.result->warnings,
              (QStringList {moveWarningMessage(MoveWarning::linkedWorktree),
                            QStringLiteral("git worktree prune failed on the server: exit status 1")}));
}

} // namespace
