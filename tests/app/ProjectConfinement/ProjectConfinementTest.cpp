// Every door to a project's files, tried on a project made the rude way: a
// folder linked out of it, a FIFO where a file or the board's lock belongs.
// Each answers within a watchdog, what lies outside stays byte for byte, and
// where the window's thread asks, a 0 ms timer on it still fires.
#include "app/Brisenta/BrisentaPublish.h"
#include "app/Meet/MeetKnowledge.h"
#include "core/Brisenta/BrisentaFiles.h"
#include "core/Brisenta/BrisentaIndex.h"
#include "core/Brisenta/BrisentaTheme.h"
#include "core/Design/DesignExport.h"
#include "core/Host/HostFileTurns.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Phone/DailyDigest.h"
#include "core/Phone/PhoneKnowledgeText.h"
#include "core/Tasks/TaskFile.h"
#include "tests/support/ProjectTraps.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace mirovanti;

namespace {

// The eight signature bytes of a PNG and four letters, twelve bytes in all: it begins like a
// picture but holds none. The shot rows pass it on as base64 text.
const QByteArray pngBytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("shot");

// The paths one row works with. Doors that may answer later capture a copy, because their callback
// can run after the asking function has returned.
struct Confined {
    QString project;
    QString outside;
    QStringList fifos; // opened from the other end when a door hangs in one
    QString design() const { return project + QStringLiteral("/.mirovanti/design"); }
};

// Missing parent folders are made and an existing file is overwritten. A failed ASSERT leaves only
// this helper, not the test that called it, and it needs the function to return void.
void putFile(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// `path` becomes a link to the outside folder.
void linkOut(Confined& c, const QString& path)
{
    // Only the parents are made. The last part of the path must still be free, or creating the
    // link fails; everything above it is a real folder inside the project.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(QFile::link(c.outside, path));
}

// Opening a FIFO plainly for reading blocks until a writer comes, and no row provides one. The
// path is noted so that the watchdog can play the writer if a door gets stuck.
void fifoAt(Confined& c, const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    c.fifos.append(path);
}

// Frees a door held in a FIFO's open, as its other end would.
void openOtherEnds(const QStringList& fifos)
{
    for (const QString& fifo : fifos) {
        // Without O_NONBLOCK this open would itself wait for a reader. With it, the open fails at
        // once when nobody is reading; when a door is waiting, it succeeds and wakes that door,
        // and the close then gives it end of file.
        const int end = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (end >= 0)
            ::close(end);
    }
}

struct Row {
    const char* name;
    // Runs before the outside folder is recorded, so whatever a row plants out there counts as
    // part of the expected state.
    std::function<void(Confined&)> plant;
    // Asked on the window's thread; the future ends when the door has answered.
    std::function<QFuture<void>(const Confined&)> ask;
    // True for doors the window's thread may ask: they run on the test's own thread and the timer
    // is checked. False sends the door to a separate thread that is waited for.
    bool window;
};

// For doors that do all their work before returning; their expectations have already run when this
// finished future is handed back.
QFuture<void> answered()
{
    return QtFuture::makeReadyFuture();
}

// Static, because a queued turn can finish after the row's function has returned, and the queue
// has to be there until then.
HostFileTurns& rowTurns()
{
    static HostFileTurns turns;
    return turns;
}

std::vector<Row> rows()
{
    return {
        {"withHostFiles: a linked folder on the way",
         [](Confined& c) { linkOut(c, c.project + QStringLiteral("/docs")); },
         [](const Confined& c) {
             return withHostFiles(LocalHost::sharedHost(), c.project, [c](HostFiles& files) {
                 // The outside folder exists and takes files, so a write that followed the link
                 // would succeed. The same goes for the read below: victim.md is really there, and
                 // only a refusal makes it throw.
                 EXPECT_THROW(files.write(c.project + QStringLiteral("/docs/new.md"), "inside"), HostError);
                 EXPECT_THROW(files.read(c.project + QStringLiteral("/docs/victim.md")), HostError);
             });
         },
         true},
        {"HostFileTurns::run: a linked design folder",
         [](Confined& c) { linkOut(c, c.design()); },
         [](const Confined& c) {
             return rowTurns().run(LocalHost::sharedHost(), c.project, [c](HostFiles& files) {
                 HostWriteMode mode;
                 // The outside folder has no _design, so without this flag the write could fail
                 // merely for a missing folder and hide whether the link was refused.
                 mode.createIntermediateDirectories = true;
                 EXPECT_THROW(files.write(c.design() + QStringLiteral("/_design/Home.tsx"), "page", mode), HostError);
             });
         },
         true},
        {"the shot save: a linked _design",
         [](Confined& c) { linkOut(c, c.design() + QStringLiteral("/_design")); },
         [](const Confined& c) {
             HostFiles files(LocalHost::shared(), c.project);
             EXPECT_THROW(BrisentaFiles::saveShot(c.design(), QStringLiteral("Home"), 1200,
                                                  QString::fromLatin1(pngBytes.toBase64()), QStringLiteral("h"), files),
                          std::exception);
             return answered();
         },
         false},
        {"the shot save: a linked .shots",
         [](Confined& c) { linkOut(c, c.design() + QStringLiteral("/_design/.shots")); },
         [](const Confined& c) {
             // Here _design is a real folder and the link sits one level deeper, so checking only
             // the first folder below the design would not be enough.
             HostFiles files(LocalHost::shared(), c.project);
             EXPECT_THROW(BrisentaFiles::saveShot(c.design(), QStringLiteral("Home"), 1200,
                                                  QString::fromLatin1(pngBytes.toBase64()), QStringLiteral("h"), files),
                          std::exception);
             return answered();
         },
         false},
        {"the design memory database: a linked .index",
         [](Confined& c) {
             // A real page inside the project gives the index something to find, so a count of 0
             // comes from the link and not from an empty folder.
             putFile(c.design() + QStringLiteral("/Home.tsx"), "export default function Home() { return <div/> }\n");
             linkOut(c, c.design() + QStringLiteral("/_design/.index"));
         },
         [](const Confined& c) {
             BrisentaIndex index;
             EXPECT_EQ(index.rebuild(c.design()).filesIndexed, 0);
             return answered();
         },
         true},
        {"the design memory database: a linked _design",
         [](Confined& c) {
             putFile(c.design() + QStringLiteral("/Home.tsx"), "export default function Home() { return <div/> }\n");
             linkOut(c, c.design() + QStringLiteral("/_design"));
         },
         [](const Confined& c) {
             BrisentaIndex index;
             EXPECT_EQ(index.rebuild(c.design()).filesIndexed, 0);
             return answered();
         },
         true},
        {"the design-workspace export: a linked design/",
         [](Confined& c) {
             // The workspace is a sibling of the project, for example p6-design beside p6, and is
             // an ordinary folder. Only the place the export writes to leads outside.
             putFile(c.project + QStringLiteral("-design/artboards/home.tsx"),
                     "export default function Home() { return <div/> }\n");
             linkOut(c, c.project + QStringLiteral("/design"));
         },
         [](const Confined& c) {
             DesignExport::Options options;
             options.includeTheme = false;
             options.pages = {QStringLiteral("artboards/home.tsx")};
             // Planning stands outside the expectation: it has to work even with the link in
             // place, and the refusal must come from run().
             const DesignExportPlan plan = DesignExport::plan(c.project + QStringLiteral("-design"), c.project, options);
             EXPECT_THROW(DesignExport::run(plan, {c.project}), std::exception);
             return answered();
         },
         true},
        {"the board lock: a FIFO tasks/.lock",
         [](Confined& c) {
             putFile(c.project + QStringLiteral("/.mirovanti/tasks/plan.json"), R"({"goal":"inside","phases":[]})");
             fifoAt(c, c.project + QStringLiteral("/.mirovanti/tasks/.lock"));
         },
         [](const Confined& c) {
             const TaskFile board(c.project);
             // Reading the board gets its goal although the lock is a FIFO, so a read must not
             // wait on the lock. Changing the board needs the lock and has to be refused with an
             // error instead of hanging.
             EXPECT_EQ(board.read().goal, QStringLiteral("inside"));
             EXPECT_THROW(board.update([](TaskPlan& plan) { plan.goal = QStringLiteral("changed"); }), HostError);
             return answered();
         },
         false},
        {"the theme read: a FIFO tokens.json",
         [](Confined& c) { fifoAt(c, c.design() + QStringLiteral("/_design/tokens.json")); },
         [](const Confined& c) {
             HostFiles files(LocalHost::shared(), c.project);
             // An unusable tokens file counts as having no theme: the defaults come back, with
             // neither an exception nor a wait for a writer.
             EXPECT_EQ(BrisentaTheme::read(c.design(), files), BrisentaTheme::defaultTheme());
             return answered();
         },
         false},
        {"the theme read: a linked _design",
         [](Confined& c) {
             // A well-formed theme is put outside so that following the link would find something
             // to read; with no file there, the defaults would prove nothing.
             putFile(c.outside + QStringLiteral("/tokens.json"), R"({"radius":{"card":"3px"}})");
             linkOut(c, c.design() + QStringLiteral("/_design"));
         },
         [](const Confined& c) {
             HostFiles files(LocalHost::shared(), c.project);
             EXPECT_EQ(BrisentaTheme::read(c.design(), files), BrisentaTheme::defaultTheme());
             return answered();
         },
         false},
        {"the publish read: a FIFO tokens.json",
         [](Confined& c) { fifoAt(c, c.design() + QStringLiteral("/_design/tokens.json")); },
         [](const Confined& c) {
             const Json bundle = BrisentaPublish::bundle(QStringLiteral("Shop"), {}, c.design(), {}, std::nullopt);
             EXPECT_TRUE(bundle["tokens"].is_null());
             return answered();
         },
         true},
        {"the phone knowledge: a linked docs/",
         [](Confined& c) { linkOut(c, c.project + QStringLiteral("/docs")); },
         [](const Confined& c) {
             // Through the link there would be three Markdown files to list, so an empty answer
             // shows that the folder was not entered.
             EXPECT_TRUE(PhoneKnowledge::docFiles(c.project).empty());
             return answered();
         },
         false},
        {"the meeting's docs: a linked docs/ and a linked README",
         [](Confined& c) {
             linkOut(c, c.project + QStringLiteral("/docs"));
             // This links a single file, where the line above links a folder; both ways of leading
             // a reader out have to yield no document.
             ASSERT_TRUE(QFile::link(c.outside + QStringLiteral("/guide.md"), c.project + QStringLiteral("/README.md")));
         },
         [](const Confined& c) {
             EXPECT_TRUE(MeetKnowledge::docFiles(c.project).empty());
             return answered();
         },
         false},
        {"the digest: a linked decisions folder and a FIFO decision",
         [](Confined& c) {
             linkOut(c, c.project + QStringLiteral("/.mirovanti/memory/decisions"));
             putFile(c.project + QStringLiteral("-second/.mirovanti/memory/decisions/kept.md"), "---\ntitle: Kept\n---\nYes.\n");
             fifoAt(c, c.project + QStringLiteral("-second/.mirovanti/memory/decisions/pipe.md"));
         },
         [](const Confined& c) {
             // The epoch as starting point keeps the files' age out of it: decisions written a
             // moment ago are all recent enough.
             const QDateTime since = QDateTime::fromSecsSinceEpoch(0);
             EXPECT_TRUE(DailyDigest::decisions(c.project, since).empty());
             const std::vector<DailyDigest::Decision> second
                 = DailyDigest::decisions(c.project + QStringLiteral("-second"), since);
             // The FIFO is passed over without costing its neighbour: kept.md is still reported
             // from the same folder.
             EXPECT_EQ(second.size(), 1u);
             return answered();
         },
         false},
    };
}

TEST(ProjectConfinement, EveryDoorAnswersAndLeavesTheOutsideAlone)
{
    QTemporaryDir folder;
    // The system's temporary folder may itself be reached through a link. Resolving it first
    // leaves the planted links as the only ones on the way.
    const QString base = QDir(folder.path()).canonicalPath();
    int index = 0;
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        Confined c;
        // Every row gets fresh folders, p0 with outside0, then p1 with outside1, so nothing
        // planted for one door can affect the next.
        c.project = base + QStringLiteral("/p") + QString::number(index);
        c.outside = base + QStringLiteral("/outside") + QString::number(index);
        ++index;
        ASSERT_TRUE(QDir().mkpath(c.project));
        putFile(c.outside + QStringLiteral("/victim.md"), "outside");
        putFile(c.outside + QStringLiteral("/guide.md"), "# Outside\nNot the project's.\n");
        putFile(c.outside + QStringLiteral("/decision.md"), "---\ntitle: Outside\n---\nNo.\n");
        row.plant(c);
        // Taken after planting, since a row may add files of its own outside, and before the door
        // is asked.
        const QMap<QString, QByteArray> before = test::filesBelow(c.outside);

        // A door that hangs in a FIFO is freed after the watchdog's time, and the row fails.
        std::atomic<bool> done = false;
        std::atomic<bool> freed = false;
        std::promise<void> finished;
        // Needs its own thread, as the test's thread may be the one that is stuck. When the
        // promise is kept within ten seconds it returns without touching a FIFO; the paths are
        // copied, so it shares only the two atomics.
        std::thread watchdog([&, fifos = c.fifos, ended = finished.get_future()]() mutable {
            if (ended.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
                return;
            freed = true;
            // One round may not be enough: a door can open the same FIFO again or go on to
            // another, so the other ends are opened every 50 ms until the test says it is done.
            while (!done) {
                openOtherEnds(fifos);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        bool fired = false;
        // Queued before the door is asked, so it fires once this thread gets back to handling its
        // events.
        if (row.window)
            QTimer::singleShot(0, [&fired] { fired = true; });
        QFuture<void> asked;
        if (row.window) {
            asked = row.ask(c);
        } else {
            // A door that waits is not asked on the window's thread.
            std::thread([&] { row.ask(c).waitForFinished(); }).join();
            // The join has already waited for the answer, so a finished future lets both kinds of
            // row share the wait below.
            asked = answered();
        }
        // An EXPECT and not an ASSERT: leaving here would destroy the watchdog's thread unjoined,
        // which ends the whole program.
        EXPECT_TRUE(test::waitUntil([&] { return asked.isFinished(); }));
        // Order matters: the flag ends a watchdog that is already freeing FIFOs, the promise ends
        // one that is still waiting, and only then can the join return.
        done = true;
        finished.set_value();
        watchdog.join();
        EXPECT_FALSE(freed) << "the door waited in a FIFO";
        if (row.window) {
            // The door may answer before the timer's turn has come, so the timer gets a wait of
            // its own.
            EXPECT_TRUE(test::waitUntil([&] { return fired; })) << "the window's thread was held";
        }
        // Paths and contents are compared together, so a file added, removed or altered outside
        // fails the row.
        EXPECT_EQ(test::filesBelow(c.outside), before);
    }
}

} // namespace
