/*
 * Runs the generated storage script under Python as a child process and checks its exit status,
 * its output and the proposal files it leaves. The fixture gives each test a fresh folder with the
 * script but no scan, so commands that read one work only after writeSummary(). Status 0 means
 * success, 1 that the scan or the item asked for is missing, and 2 wrong usage or a refused
 * command. Proposals are read back with the app's own decoder, which ties the script's JSON to the
 * C++ types. The last test checks the app's storage folder instead of the fixture.
 */
#include "core/Foundation/Json.h"
#include "core/Storage/StorageCleanup.h"
#include "core/Storage/StorageProposal.h"
#include "core/Storage/StorageTools.h"
#include "tests/support/BrokerTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

// A scan of a small home tree: ~/x holds ~/x/a (with ~/x/a/deep) and ~/x/b.
QByteArray toolSummaryText(const QString& home)
{
    // HOME, [F] and [D] are placeholders filled in below. The categories are out of size order and
    // one is empty, so the summary has to sort them and drop that one. caches claims 1,500,000
    // bytes while the tree gives its folder 1,500, which shows where each printed size comes from.
    // HOME/nowhere is not in the tree at all.
    QString text = QStringLiteral(R"({
      "volume": {"path": "/", "name": "disk", "total": 500000000000, "available": 100000000000,
                 "availableForImportantUsage": 100000000000, "purgeable": 0, "used": 400000000000},
      "categories": [
        {"id": "small", "title": "Small", "symbol": "s", "safety": "safe", "explanation": "",
         "locations": [], "measuredBytes": 1000},
        {"id": "empty", "title": "Empty", "symbol": "s", "safety": "safe", "explanation": "",
         "locations": [], "measuredBytes": 0},
        {"id": "caches", "title": "Caches", "symbol": "s", "safety": "regenerable", "explanation": "Rebuilt on use.",
         "locations": ["HOME/x/a", "HOME/nowhere"], "measuredBytes": 1500000,
         "cleanup": {"moveToTrash": {"paths": ["HOME/x/a"]}}}
      ],
      "largestFiles": [F],
      "largestDirectories": [D],
      "snapshots": [], "scannedAt": "2026-01-02T03:04:05Z", "fullDiskAccess": true, "unreadable": [],
      "tree": {"path": "HOME", "name": "home", "allocatedBytes": 3000, "isDirectory": true, "fileCount": 9, "children": [
        {"path": "HOME/x", "name": "x", "allocatedBytes": 2000, "isDirectory": true, "fileCount": 3, "children": [
          {"path": "HOME/x/a", "name": "a", "allocatedBytes": 1500, "isDirectory": true, "fileCount": 2, "children": [
            {"path": "HOME/x/a/deep", "name": "deep", "allocatedBytes": 999, "isDirectory": false, "fileCount": 0,
             "children": []}]},
          {"path": "HOME/x/b", "name": "b", "allocatedBytes": 500, "isDirectory": false, "fileCount": 0,
           "children": []}]}]}
    })");
    QStringList files;
    QStringList folders;
    // Sizes fall from 99 to 75 bytes, so the first entry is known. 25 entries are more than the 20
    // the tool prints when no count is given.
    for (int i = 1; i <= 25; ++i) {
        const QString node = QStringLiteral(R"({"path": "HOME/%1%2", "name": "%1%2", "allocatedBytes": %3,
            "isDirectory": %4, "fileCount": 0, "children": []})");
        files << node.arg(QStringLiteral("file")).arg(i).arg(100 - i).arg(QStringLiteral("false"));
        folders << node.arg(QStringLiteral("dir")).arg(i).arg(100 - i).arg(QStringLiteral("true"));
    }
    // The brackets belong to the placeholder: a bare F or D would also hit largestFiles and
    // fullDiskAccess.
    text.replace(QStringLiteral("[F]"), QLatin1Char('[') + files.join(QLatin1Char(',')) + QLatin1Char(']'));
    text.replace(QStringLiteral("[D]"), QLatin1Char('[') + folders.join(QLatin1Char(',')) + QLatin1Char(']'));
    // Comes last because the inserted entries contain HOME too.
    text.replace(QStringLiteral("HOME"), home);
    return text.toUtf8();
}

class StorageTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        summary = folder.filePath(QStringLiteral("summary.json"));
        proposals = folder.filePath(QStringLiteral("proposals"));
        // The script is given the paths of the scan and the proposals when it is written, so run()
        // passes neither. The scan itself is not written here, which the test of a missing scan
        // relies on.
        StorageTools::writeTool(folder.path(), summary, proposals);
    }

    void writeSummary()
    {
        QFile file(summary);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The real home path is used because the script turns ~ into the home folder and back, and
        // the child inherits the same environment. The file is flushed and closed when the
        // function returns, before the script reads it.
        file.write(toolSummaryText(QDir::homePath()));
    }

    ToolRun run(const QStringList& arguments)
    {
        QProcess process;
        // The interpreter is given the script, so its permission bits play no part. Arguments go
        // over as a list without a shell: ~/x arrives as typed and the script has to expand it.
        process.start(QStringLiteral("/usr/bin/python3"),
                      QStringList { folder.filePath(QStringLiteral("storage")) } + arguments);
        // Waits without a time limit. QProcess collects both output channels meanwhile, so a long
        // text cannot block the child on a full pipe.
        process.waitForFinished(-1);
        return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                 QString::fromUtf8(process.readAllStandardError()) };
    }

    QStringList proposalFiles() const
    {
        // Hidden files are included so that a leftover whose name starts with a dot would be
        // counted too. A folder that does not exist gives an empty list.
        return QDir(proposals).entryList(QDir::Files | QDir::Hidden);
    }

    QTemporaryDir folder;
    QString summary;
    QString proposals;
};

QStringList toolLines(const QString& text)
{
    // Drops the empty piece after the last newline and any blank lines, so line counts do not
    // include them.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Holds what propose requires except the action. Tests append --trash or --command, which has to
// come last because it takes the rest of the arguments.
const QStringList proposeHead { QStringLiteral("propose"), QStringLiteral("--title"), QStringLiteral("T"),
                                QStringLiteral("--rationale"), QStringLiteral("R"), QStringLiteral("--bytes"),
                                QStringLiteral("10") };

// Homebrew's per-user place, which the cleanup table names.
QString homeBrew()
{
    return QDir::home().filePath(QStringLiteral(".linuxbrew/bin/brew"));
}

// A stand-in program there for as long as the value lives.
struct InstalledBrew {
    // An empty shell script is enough: the tests need a program to be found at the path, not to do
    // any work.
    InstalledBrew() { test::writeExecutable(QFileInfo(path).path(), QFileInfo(path).fileName(), "#!/bin/sh\n"); }
    ~InstalledBrew() { QFile::remove(path); }
    // Initialised before the constructor body runs, though declared after it, so the body can use
    // it.
    const QString path = homeBrew();
};

} // namespace

TEST_F(StorageTool, PrintsItsHelpAndRefusesUnknownCommands)
{
    const ToolRun bare = run({});
    EXPECT_EQ(bare.status, 0);
    EXPECT_TRUE(bare.out.startsWith(
        QStringLiteral("storage — the Mirovanti Storage scan, read-only, plus cleanup proposals.\n\n")));
    EXPECT_TRUE(bare.out.contains(QStringLiteral(
        "\n  storage summary                 volume, categories by size, snapshots, access\n")));
    EXPECT_TRUE(bare.out.contains(QStringLiteral("\n                                  --trash / --command go last\n")));
    EXPECT_TRUE(bare.out.endsWith(QStringLiteral("\nNothing here deletes. A proposal does nothing until it is confirmed.\n")));
    EXPECT_EQ(run({ QStringLiteral("help") }).out, bare.out);

    const ToolRun unknown = run({ QStringLiteral("x") });
    EXPECT_EQ(unknown.status, 2);
    // Help that was asked for goes to standard output, but after an error it follows the message
    // on standard error.
    EXPECT_EQ(unknown.err, QStringLiteral("storage: unknown command x\n\n") + bare.out);
}

TEST_F(StorageTool, WithoutAScanEveryReadingCommandFailsButProposingWorks)
{
    const QString message = QStringLiteral("storage: no scan yet (") + summary
        + QStringLiteral(" is missing). Ask the person to press Scan in Mirovanti's Storage pane.\n");
    // category x names an id the scan would not have either, yet the missing scan is what has to
    // be reported.
    for (const QStringList& arguments : QList<QStringList> { { QStringLiteral("summary") },
                                                             { QStringLiteral("category"), QStringLiteral("x") },
                                                             { QStringLiteral("largest") },
                                                             { QStringLiteral("tree"), QStringLiteral("~") },
                                                             { QStringLiteral("json") } }) {
        const ToolRun result = run(arguments);
        EXPECT_EQ(result.status, 1) << arguments.join(' ').toStdString();
        EXPECT_EQ(result.err, message);
    }
    EXPECT_EQ(run(proposeHead + QStringList { QStringLiteral("--trash"), QStringLiteral("/tmp/x") }).status, 0);
    EXPECT_EQ(proposalFiles().size(), 1);
}

TEST_F(StorageTool, SummarisesTheScanLargestFirstWithHumanSizes)
{
    writeSummary();
    const ToolRun result = run({ QStringLiteral("summary") });
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    // caches moves from last to first, as 1,500,000 bytes come before 1,000, and the empty
    // category is gone. Sizes are padded to 12 characters plus a space, which keeps the columns
    // under their headings.
    EXPECT_EQ(toolLines(result.out),
              (QStringList { QStringLiteral("Volume disk: 400.0 GB used of 500.0 GB, 100.0 GB available (0 B purgeable). "
                                            "Scanned 2026-01-02T03:04:05Z."),
                             QStringLiteral("SIZE         SAFETY      ID                                 TITLE"),
                             QStringLiteral("1.5 MB       regenerable caches                             Caches"),
                             QStringLiteral("1.0 KB       safe        small                              Small"),
                             QStringLiteral("Local snapshots: 0"),
                             QStringLiteral("Unreadable paths: 0 (storage json for the list)"),
                             QStringLiteral("Full Disk Access: yes") }));
}

TEST_F(StorageTool, ShowsACategoryTheLargestEntriesAndASubtree)
{
    writeSummary();
    const ToolRun caches = run({ QStringLiteral("category"), QStringLiteral("caches") });
    // The heading uses the category's own 1,500,000 bytes, but each location is looked up in the
    // tree: 1,500 bytes for a, and a dash for nowhere, which has no node.
    EXPECT_EQ(toolLines(caches.out), (QStringList { QStringLiteral("Caches (caches) — 1.5 MB, regenerable"),
                                                    QStringLiteral("Rebuilt on use."), QStringLiteral("Locations:"),
                                                    QStringLiteral("  1.5 KB       ~/x/a"),
                                                    QStringLiteral("  -            ~/nowhere"),
                                                    QStringLiteral("Cleanup: move 1 item(s) to the Trash: ~/x/a") }));
    const ToolRun unknown = run({ QStringLiteral("category"), QStringLiteral("nope") });
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, QStringLiteral("storage: no category 'nope'. `storage summary` lists the ids.\n"));
    // A missing id is wrong usage and gives 2, while the unknown id above is a failed lookup and
    // gives 1.
    EXPECT_EQ(run({ QStringLiteral("category") }).status, 2);

    struct Largest {
        QStringList arguments;
        int count;
        QString first;
    };
    // Kind and count are both optional, and a count may stand alone: 5 means five files. The last
    // row matters because Python's isdigit() accepts a superscript two while int() refuses it; the
    // tool has to list folders with the default count of 20.
    for (const Largest& row : { Largest { { QStringLiteral("dirs"), QStringLiteral("5") }, 5, QStringLiteral("99 B         ~/dir1") },
                                Largest { { QStringLiteral("5") }, 5, QStringLiteral("99 B         ~/file1") },
                                Largest { {}, 20, QStringLiteral("99 B         ~/file1") },
                                // Only ASCII digits count: a superscript two is a kind, not a count.
                                Largest { { QStringLiteral("²") }, 20, QStringLiteral("99 B         ~/dir1") } }) {
        const QStringList lines = toolLines(run(QStringList { QStringLiteral("largest") } + row.arguments).out);
        EXPECT_EQ(lines.size(), row.count) << row.arguments.join(' ').toStdString();
        EXPECT_EQ(lines.value(0), row.first);
    }

    // Depth 1 shows a and b but not deep, which lies one level further down. Folders show how many
    // files they hold, files show no count.
    EXPECT_EQ(toolLines(run({ QStringLiteral("tree"), QStringLiteral("~/x"), QStringLiteral("1") }).out),
              (QStringList { QStringLiteral("2.0 KB       ~/x (3 files)"), QStringLiteral("  1.5 KB       a (2 files)"),
                             QStringLiteral("  500 B        b") }));
    // A full path with a slash at its end finds the same node as ~/x/a. With no depth given there
    // are two lines, a and deep.
    EXPECT_EQ(toolLines(run({ QStringLiteral("tree"), QDir::homePath() + QStringLiteral("/x/a/") }).out).size(), 2);
    const ToolRun outside = run({ QStringLiteral("tree"), QStringLiteral("/etc") });
    EXPECT_EQ(outside.status, 1);
    EXPECT_TRUE(outside.err.startsWith(QStringLiteral("storage: /etc is not in the scanned tree"))) << outside.err.toStdString();

    EXPECT_EQ(run({ QStringLiteral("json") }).out.toUtf8(), toolSummaryText(QDir::homePath()));
}

TEST_F(StorageTool, FilesATrashProposalTheAppReads)
{
    // The path is tidied before it is filed: /a//b/./c/ becomes /a/b/c, without the doubled slash,
    // the dot and the last slash.
    const ToolRun result = run(proposeHead + QStringList { QStringLiteral("--category"), QStringLiteral("caches"),
                                                           QStringLiteral("--trash"), QStringLiteral("/a//b/./c/") });
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    const QStringList files = proposalFiles();
    ASSERT_EQ(files.size(), 1);
    // The file is named by a UUID in upper case. The captured part, without .json, has to match
    // the id in the printed message and in the decoded proposal.
    const QRegularExpression name(QStringLiteral("^([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})\\.json$"));
    const QRegularExpressionMatch match = name.match(files.first());
    ASSERT_TRUE(match.hasMatch()) << files.first().toStdString();
    const QString id = match.captured(1);
    EXPECT_EQ(result.out, QStringLiteral("proposal ") + id
                  + QStringLiteral(" (T, 10 B): waiting for confirmation in Mirovanti. Nothing has been removed yet.\n"));

    const QString path = QDir(proposals).filePath(files.first());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask removes the file type bits. 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const Json json = Json::parse(bytes.constData());
    EXPECT_EQ(bytes, dumpJsonPretty(json)); // sorted keys, indent 2
    EXPECT_EQ(json.at("action"), Json::parse(R"({"moveToTrash":{"paths":["/a/b/c"]}})"));
    EXPECT_EQ(json.at("source"), "agent");
    EXPECT_EQ(json.at("categoryID"), "caches");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(QString::fromStdString(json.at("createdAt").get<std::string>()))
                    .hasMatch());
    const StorageProposal proposal = JsonDecoder(json).decode<StorageProposal>();
    // Qt prints a UUID in lower case, the script in upper case.
    EXPECT_EQ(proposal.id.toString(QUuid::WithoutBraces).toUpper(), id);
    EXPECT_EQ(proposal.estimatedBytes, 10);
}

TEST_F(StorageTool, ProposesOnlyTheCommandsTheAppRuns)
{
    const QString notOwn = QStringLiteral(
        " is not a tool's own cleanup. Propose --trash PATH... instead, or the owning tool's own cleanup.\n");
    struct Refusal {
        QStringList command;
        QString error;
    };
    // The rows stop at different checks: a path that is not absolute, a program that deletes
    // directly, two commands that are not on the accepted list, no program at all, and an accepted
    // command whose program is absent. The last row needs brew not to be in place yet.
    const QList<Refusal> refusals {
        { { QStringLiteral("rm"), QStringLiteral("x") },
            QStringLiteral("storage: the executable must be an absolute path (for example /usr/bin/xcrun): rm\n") },
        { { QStringLiteral("/bin/rm"), QStringLiteral("-rf"), QStringLiteral("/") },
            QStringLiteral("storage: refused: rm removes data directly or runs a shell. Propose --trash PATH... "
                           "instead, or the owning tool's own cleanup.\n") },
        { { QStringLiteral("/usr/bin/find"), QStringLiteral("~"), QStringLiteral("-delete") },
            QStringLiteral("storage: refused: find") + notOwn },
        { { QStringLiteral("/usr/bin/docker"), QStringLiteral("system"), QStringLiteral("prune") },
            QStringLiteral("storage: refused: docker") + notOwn },
        { {}, QStringLiteral("storage: --command needs an executable\n") },
        { { homeBrew(), QStringLiteral("cleanup"), QStringLiteral("--prune=all") },
            QStringLiteral("storage: refused: brew is not installed on this computer (nothing to run at ") + homeBrew()
                + QStringLiteral("). Propose --trash PATH... instead.\n") },
    };
    for (const Refusal& row : refusals) {
        // What follows --command belongs to the command, so -rf or --prune=all is not read as an
        // option of propose.
        const ToolRun result = run(proposeHead + QStringList { QStringLiteral("--command") } + row.command);
        EXPECT_EQ(result.status, 2) << row.command.join(' ').toStdString();
        EXPECT_EQ(result.err, row.error);
    }
    EXPECT_TRUE(proposalFiles().isEmpty());

    // Created only after the refusals, whose last row relies on brew being absent. The variable
    // has a name so that the program stays in place until the test ends.
    const InstalledBrew brew;
    const ToolRun proposed = run(proposeHead
        + QStringList {
            QStringLiteral("--command"), brew.path, QStringLiteral("cleanup"), QStringLiteral("--prune=all") });
    ASSERT_EQ(proposed.status, 0) << proposed.err.toStdString();
    ASSERT_EQ(proposalFiles().size(), 1);
    QFile file(QDir(proposals).filePath(proposalFiles().first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const StorageProposal proposal = JsonDecoder(Json::parse(file.readAll().constData())).decode<StorageProposal>();
    EXPECT_EQ(proposal.action,
        CleanupAction::command(
            brew.path, { QStringLiteral("cleanup"), QStringLiteral("--prune=all") }, QStringLiteral("T")));
    // The script and the app each check commands, so one that the script accepts has to pass the
    // app's check too.
    EXPECT_NO_THROW(StorageCleanup::validate(proposal.action));
}

TEST_F(StorageTool, ReportsUsageErrorsOfPropose)
{
    struct Usage {
        QStringList arguments;
        QString error;
    };
    // Values are checked while the options are read, before the check for missing ones: --bytes
    // 1.5 is reported although --title is absent too. 1_000 has its own row because Python's int()
    // would accept the underscore.
    const QList<Usage> rows {
        { proposeHead, QStringLiteral("propose needs exactly one of --trash PATH... or --command EXECUTABLE ARG... (last)") },
        { { QStringLiteral("propose"), QStringLiteral("--title"), QStringLiteral("T"), QStringLiteral("--trash"),
            QStringLiteral("/x") },
          QStringLiteral("propose needs --title, --rationale and --bytes") },
        { { QStringLiteral("propose"), QStringLiteral("--title") }, QStringLiteral("--title needs a value") },
        { { QStringLiteral("propose"), QStringLiteral("--bytes"), QStringLiteral("1.5") },
          QStringLiteral("--bytes takes a whole number of bytes") },
        { { QStringLiteral("propose"), QStringLiteral("--bytes"), QStringLiteral("1_000") },
          QStringLiteral("--bytes takes a whole number of bytes") },
        { { QStringLiteral("propose"), QStringLiteral("--force") },
          QStringLiteral("unknown option --force (see storage help)") },
        { proposeHead + QStringList { QStringLiteral("--trash") }, QStringLiteral("--trash needs at least one path") },
        { proposeHead + QStringList { QStringLiteral("--trash"), QStringLiteral("rel/x") },
          QStringLiteral("trash paths must be absolute: rel/x") },
    };
    for (const Usage& row : rows) {
        const ToolRun result = run(row.arguments);
        EXPECT_EQ(result.status, 2) << row.arguments.join(' ').toStdString();
        EXPECT_EQ(result.err, QStringLiteral("storage: ") + row.error + QLatin1Char('\n'));
    }
    EXPECT_TRUE(proposalFiles().isEmpty());
}

TEST_F(StorageTool, PrintsSizesInDecimalUnits)
{
    struct Size {
        const char* bytes;
        const char* shown;
    };
    // 999 and 1000 lie on either side of the first step, which shows that units grow by 1,000 and
    // not by 1,024. propose serves here because it repeats the size and needs no scan.
    for (const Size& row : { Size { "999", "999 B" }, Size { "1000", "1.0 KB" }, Size { "1500000", "1.5 MB" } }) {
        const ToolRun result = run({ QStringLiteral("propose"), QStringLiteral("--title"), QStringLiteral("T"),
                                     QStringLiteral("--rationale"), QStringLiteral("R"), QStringLiteral("--bytes"),
                                     QString::fromLatin1(row.bytes), QStringLiteral("--trash"), QStringLiteral("/x") });
        EXPECT_TRUE(result.out.contains(QStringLiteral("(T, ") + QString::fromLatin1(row.shown) + QStringLiteral("):")))
            << result.out.toStdString();
    }
}

TEST(StorageToolsDirectory, WritesTheCommandAndTheDenyListOnlyWhenTheyChange)
{
    const QString tools = StorageTools::directory();
    const QString tool = QDir(tools).filePath(QStringLiteral("storage"));
    EXPECT_EQ(tools, QDir(StorageFiles::folder()).filePath(QStringLiteral("tools")));
    // Changes only the mode, to 0600, which leaves the modification time alone. The second call
    // can then be seen to restore 0755 without writing the text again.
    QFile::setPermissions(tool, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QDateTime written = QFileInfo(tool).lastModified();

    StorageTools::directory();
    EXPECT_EQ(QFileInfo(tool).lastModified(), written);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(tool).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0755u);
    QFile script(tool);
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    // The script holds the paths of the scan and the proposals, so it has to equal what script()
    // gives for the app's own folders, with the second path in its cleaned form.
    EXPECT_EQ(QString::fromUtf8(script.readAll()),
              StorageTools::script(StorageFiles::summaryFile(StorageFiles::folder()),
                                   QDir::cleanPath(StorageFiles::proposalsFolder(StorageFiles::folder()))));

    QFile settings(StorageTools::settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray bytes = settings.readAll();
    const Json json = Json::parse(bytes.constData());
    EXPECT_EQ(bytes, dumpJsonPretty(json));
    const Json& deny = json.at("permissions").at("deny");
    // The count and the checks of the first, ninth and last entries depend on the order of the
    // list, so a rule added, removed or moved may need a change here too.
    ASSERT_EQ(deny.size(), 21u);
    EXPECT_EQ(deny.front(), "Bash(rm:*)");
    EXPECT_EQ(deny.at(8), "Bash(xcrun simctl delete:*)");
    EXPECT_EQ(deny.back(), "Bash(tmutil thinlocalsnapshots:*)");
}
