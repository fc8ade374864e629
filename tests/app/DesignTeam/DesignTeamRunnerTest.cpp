// The runner over stand-in processes: naming, checks, the two slots across
// designs, verifying and recording outputs, stop, retry, the quit and the
// restart.
#include "tests/app/DesignTeam/DesignTeamSupport.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

const QString& brief = teamBrief;

struct DesignTeamRunnerTest : ::testing::Test {
    DesignFolder design;
    // A second design, because the slots are shared by all designs and not counted for each.
    DesignFolder other;
    QString root = design.root;
    DesignTeamRunner runner;
    // Entries turn null once their process is deleted, so they must be tested before use.
    std::vector<QPointer<FakeJobProcess>> processes;
    std::optional<DesignJobResult> reportOnStart;
    bool codex = true;
    bool gemini = true;
    // A fixed instant, so recorded times can be compared for equality.
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1735787045, Qt::UTC);

    void SetUp() override
    {
        runner.launch = [this](const DesignJob& job, const QString&, const ThreadRole& role) {
            auto* process = new FakeJobProcess;
            process->job = job;
            process->role = role;
            process->reportOnStart = std::exchange(reportOnStart, std::nullopt);
            processes.emplace_back(process);
            return process;
        };
        // The switches are read at each call, so a test can flip a flag between two requests.
        runner.codexEnabled = [this] { return codex; };
        runner.geminiEnabled = [this] { return gemini; };
        runner.now = [this] { return clock; };
    }

    DesignJob enqueue(const QString& in, const std::optional<QString>& name = QStringLiteral("hero"), int count = 1,
                      const QString& size = QStringLiteral("square"), const QString& model = codexModel)
    {
        return runner.enqueue(in, DesignRole::assets, brief, name, count, size, model);
    }
    // `enqueue` returns a snapshot that does not follow later changes, so the present state is
    // looked up by id.
    DesignJob stored(const DesignJob& job, const QString& in) { return *runner.job(job.id, in); }
    std::vector<DesignJob> onDisk(const QString& in) { return DesignJobs::list(in); }
    FakeJobProcess* processOf(const DesignJob& job)
    {
        for (const auto& process : processes)
            if (process && process->job.id == job.id)
                return process;
        // Null for a job that was never started. The tests use this to show that a job was passed
        // over.
        return nullptr;
    }
    void writePNG(const QString& path, int width = 30, int height = 20)
    {
        // Writes to `design` only, so these files belong to jobs queued under `root`.
        design.files.write(picture(width, height, "PNG"), path);
    }
};

} // namespace

TEST_F(DesignTeamRunnerTest, TwoSlotsServeTheOldestQueuedJobsOfEveryDesign)
{
    const DesignJob first = enqueue(root, QStringLiteral("one"));
    const DesignJob second = enqueue(other.root, QStringLiteral("two"));
    EXPECT_EQ(first.status, DesignJob::Status::running);
    EXPECT_EQ(second.status, DesignJob::Status::running);
    EXPECT_EQ(first.started, clock);

    // `newest` is created at +60 seconds and the tied jobs at +30. It is queued first but is the
    // youngest, so an order by call instead of by time would show up.
    clock = clock.addSecs(60);
    const DesignJob newest = enqueue(root, QStringLiteral("newest"));
    clock = clock.addSecs(-30);
    const DesignJob tiedA = enqueue(other.root, QStringLiteral("tied-a"));
    const DesignJob tiedB = enqueue(root, QStringLiteral("tied-b"));
    EXPECT_EQ(newest.status, DesignJob::Status::queued);
    EXPECT_EQ(onDisk(root).back().status, DesignJob::Status::queued);
    // Equal times are settled by the text of the ids. These are random, so the test works out
    // which of the two must come first.
    const bool aFirst = uuidText(tiedA.id) < uuidText(tiedB.id);

    // This frees one slot, and the earlier tied job takes it, whichever design it belongs to.
    processOf(first)->report({{}, QStringLiteral("Codex exited with status 1. ")});
    EXPECT_EQ(stored(first, root).status, DesignJob::Status::failed);
    EXPECT_EQ(stored(first, root).error, QStringLiteral("Codex exited with status 1. "));
    EXPECT_EQ(stored(aFirst ? tiedA : tiedB, aFirst ? other.root : root).status, DesignJob::Status::running);
    EXPECT_EQ(stored(aFirst ? tiedB : tiedA, aFirst ? root : other.root).status, DesignJob::Status::queued);
    EXPECT_EQ(stored(newest, root).status, DesignJob::Status::queued);

    // The second slot goes to the other tied job. Both slots are taken again, so `newest` still
    // has no process.
    processOf(second)->report({{}, QStringLiteral("no")});
    EXPECT_EQ(stored(aFirst ? tiedB : tiedA, aFirst ? root : other.root).status, DesignJob::Status::running);
    EXPECT_EQ(stored(newest, root).status, DesignJob::Status::queued);
    EXPECT_EQ(processOf(newest), nullptr);
}

TEST_F(DesignTeamRunnerTest, CountsAreHeldToOneToFour)
{
    // A count out of range is moved to the nearest limit, not refused: 0 becomes 1 and 9 becomes
    // 4.
    EXPECT_EQ(enqueue(root, QStringLiteral("few"), 0).count, 1);
    EXPECT_EQ(enqueue(root, QStringLiteral("many"), 9).count, 4);
    // "many" is taken by the job above, so this one is many-2, and its four images are numbered
    // after that.
    EXPECT_EQ(enqueue(root, QStringLiteral("many"), 9).destinations().first(), QStringLiteral("assets/many-2-1.png"));
}

TEST_F(DesignTeamRunnerTest, ATakenNameGetsTheNextFreeNumber)
{
    EXPECT_EQ(enqueue(root).name, QStringLiteral("hero"));
    // No file exists yet, so it is the earlier job that holds the name, even while it is running
    // or queued.
    EXPECT_EQ(enqueue(root).name, QStringLiteral("hero-2"));
    EXPECT_EQ(enqueue(root).name, QStringLiteral("hero-3"));
    // A file without a job blocks a name as well: hero-4 is skipped and the next job gets hero-5.
    writePNG(QStringLiteral("assets/hero-4.png"));
    EXPECT_EQ(enqueue(root).name, QStringLiteral("hero-5"));

    // A link that leads nowhere takes the name as well.
    ASSERT_TRUE(QDir().mkpath(other.root + QStringLiteral("/assets")));
    // A plain existence check follows the link and reports nothing there, so the link itself has
    // to be looked at.
    ASSERT_TRUE(QFile::link(other.root + QStringLiteral("/nowhere.png"), other.root + QStringLiteral("/assets/hero.png")));
    EXPECT_EQ(enqueue(other.root).name, QStringLiteral("hero-2"));
    // With no name given, one is made from the brief. An empty name is different and becomes
    // "asset".
    EXPECT_EQ(enqueue(other.root, std::nullopt).name, QStringLiteral("a-quiet-harbour-at-dawn-for-the-landing-page"));
    EXPECT_EQ(enqueue(other.root, QString()).name, QStringLiteral("asset"));
}

TEST_F(DesignTeamRunnerTest, RequestsThatCannotRunAreStoredEnded)
{
    struct Case {
        QString size;
        QString model;
        bool codex;
        bool gemini;
        QString error;
    };
    // The second case has a bad size and a switched-off engine, and the engine's error wins. The
    // first shows that "Square" does not pass for "square".
    for (const Case& c :
         {Case {"Square", codexModel, true, true, "Image size must be landscape, square, or portrait."},
          Case {"Square", "gemini/gemini-3-pro", true, false, "agy is off in Settings"},
          Case {"square", codexModel, false, true, "Codex is off in Settings"},
          Case {"square", "claude/opus", true, true, "Assets require a Codex or agy model in Settings."}}) {
        codex = c.codex;
        gemini = c.gemini;
        const DesignJob job = enqueue(root, QStringLiteral("hero"), 1, c.size, c.model);
        EXPECT_EQ(job.status, DesignJob::Status::failed) << c.error.toStdString();
        EXPECT_EQ(job.error, c.error);
        // The job ends the moment it is created, so it has an end time although no process ran.
        EXPECT_EQ(job.finished, clock);
        // The refused job is in the file too, so it is still there after a restart.
        EXPECT_EQ(onDisk(root).back(), job);
    }
    EXPECT_TRUE(processes.empty());
}

TEST_F(DesignTeamRunnerTest, AnOutputThatAppearedWhileQueuedFailsItAndTheNextStartsInTheSamePass)
{
    // Jobs a and b fill both slots, so the two that follow have to wait, one second apart.
    const DesignJob busyA = enqueue(root, QStringLiteral("a"));
    enqueue(root, QStringLiteral("b"));
    clock = clock.addSecs(1);
    const DesignJob blocked = enqueue(root, QStringLiteral("hero"));
    clock = clock.addSecs(1);
    const DesignJob next = enqueue(root, QStringLiteral("next"));
    // The name was free when the job was queued, so the file has to be noticed again just before
    // the start.
    writePNG(QStringLiteral("assets/hero.png"));

    // One free slot is enough for both outcomes: the blocked job fails without using it, and
    // `next` starts in it. If the pass ended at the failure, the slot would stay empty until
    // something else happened.
    processOf(busyA)->report({{}, QStringLiteral("stopped")});
    EXPECT_EQ(stored(blocked, root).status, DesignJob::Status::failed);
    EXPECT_EQ(stored(blocked, root).error,
              QStringLiteral("An output file appeared while this job was queued; refusing to overwrite it."));
    EXPECT_EQ(processOf(blocked), nullptr);
    EXPECT_EQ(stored(next, root).status, DesignJob::Status::running);
}

TEST_F(DesignTeamRunnerTest, ResultsAreVerifiedBeforeAnythingIsRecorded)
{
    struct Case {
        const char* name;
        // What the process claims to have made, kept apart from `files`, which writes what is
        // really there.
        std::function<QStringList(const DesignJob&)> paths;
        std::function<void(const DesignJob&)> files;
        QString error;
    };
    const auto pngs = [this](const DesignJob& job) {
        for (const QString& path : job.destinations())
            writePNG(path);
    };
    // With two images wanted, "duplicate" reports three paths, the first one twice, and "missing"
    // reports one. Both have all files on disk, so the list of paths alone makes them fail. "jpeg"
    // reports the right path, but with JPEG bytes in it.
    const std::vector<Case> cases {
        {"duplicate", [](const DesignJob& job) { return job.destinations() << job.destinations().first(); }, pngs,
         DesignTeamRunner::incompleteText},
        {"missing", [](const DesignJob& job) { return job.destinations().mid(1); }, pngs, DesignTeamRunner::incompleteText},
        {"jpeg", [](const DesignJob& job) { return job.destinations(); },
         [this](const DesignJob& job) { design.files.write(picture(30, 20, "JPG"), job.destinations().first()); },
         QStringLiteral("Invalid PNG output: assets/jpeg.png.")},
    };
    for (const Case& c : cases) {
        const DesignJob job = enqueue(root, QString::fromLatin1(c.name), QByteArray(c.name) == "jpeg" ? 1 : 2);
        c.files(job);
        processOf(job)->report({c.paths(job), std::nullopt});
        EXPECT_EQ(stored(job, root).status, DesignJob::Status::failed) << c.name;
        EXPECT_EQ(stored(job, root).error, c.error) << c.name;
        EXPECT_TRUE(stored(job, root).outputs.isEmpty());
    }
    EXPECT_TRUE(DesignAssets::list(root).empty());
    // The record was not even created, which an empty list alone would not show.
    EXPECT_FALSE(design.files.exists(DesignAssets::file));
}

TEST_F(DesignTeamRunnerTest, ValidPNGsFinishTheJobAndAreRecordedWithTheirSizes)
{
    const DesignJob job = enqueue(root, QStringLiteral("hero"), 2, QStringLiteral("landscape"));
    // The model text is split into engine and model name, with the last part left empty.
    EXPECT_EQ(processOf(job)->role, (ThreadRole {HarnessProvider::codex, QStringLiteral("gpt-6-astra"), {}}));
    writePNG(QStringLiteral("assets/hero-1.png"), 48, 32);
    writePNG(QStringLiteral("assets/hero-2.png"), 30, 20);
    // Moves the end away from the start, so a wrong choice between the two times would be seen.
    clock = clock.addSecs(90);
    // The paths are reported in reverse, yet the outputs and the assets follow the order of the
    // destinations.
    processOf(job)->report({{QStringLiteral("assets/hero-2.png"), QStringLiteral("assets/hero-1.png")}, std::nullopt});

    const DesignJob done = stored(job, root);
    EXPECT_EQ(done.status, DesignJob::Status::done);
    EXPECT_EQ(done.outputs, job.destinations());
    EXPECT_EQ(done.finished, clock);
    EXPECT_EQ(onDisk(root), std::vector<DesignJob> {done});
    const std::vector<DesignAsset> assets = DesignAssets::list(root);
    ASSERT_EQ(assets.size(), 2u);
    // The asset takes its brief, model and id from the job, its size from the file and its date
    // from the end of the job.
    EXPECT_EQ(assets[0], (DesignAsset {QStringLiteral("assets/hero-1.png"), brief, codexModel, 48, 32, clock, job.id}));
    EXPECT_EQ(assets[1].path, QStringLiteral("assets/hero-2.png"));
    EXPECT_EQ(assets[1].width, 30);
}

TEST_F(DesignTeamRunnerTest, StoppingEndsAQueuedJobAtOnceAndARunningOneWhenItsProcessReports)
{
    // Jobs a and b run, while c and d wait for a slot.
    const DesignJob running = enqueue(root, QStringLiteral("a"));
    enqueue(root, QStringLiteral("b"));
    const DesignJob queued = enqueue(root, QStringLiteral("c"));
    const DesignJob waiting = enqueue(root, QStringLiteral("d"));

    runner.stop(queued.id, root);
    EXPECT_EQ(stored(queued, root).status, DesignJob::Status::stopped);
    // A stop that was asked for is no failure, so no error is set.
    EXPECT_FALSE(stored(queued, root).error);

    // The job reads as stopped at once, but its process is only asked to end. Until that process
    // reports, it keeps its slot, which is why d is still queued.
    runner.stop(running.id, root);
    EXPECT_EQ(stored(running, root).status, DesignJob::Status::stopped);
    EXPECT_EQ(processOf(running)->terminated, 1);
    EXPECT_EQ(stored(waiting, root).status, DesignJob::Status::queued);
    writePNG(QStringLiteral("assets/a.png"));
    // A success reported after the stop changes nothing in the job and records no asset. It does
    // free the slot, so d starts.
    processOf(running)->report({{QStringLiteral("assets/a.png")}, std::nullopt});
    EXPECT_EQ(stored(running, root).status, DesignJob::Status::stopped);
    EXPECT_TRUE(DesignAssets::list(root).empty());
    EXPECT_EQ(stored(waiting, root).status, DesignJob::Status::running);

    runner.stop(running.id, root);
    EXPECT_EQ(stored(running, root).finished, clock);
}

TEST_F(DesignTeamRunnerTest, ARetryIsANewJobUnderTheNextFreeName)
{
    // A model other than the default, to show that the retry takes it from the old job.
    const DesignJob hero = enqueue(root, QStringLiteral("hero"), 1, QStringLiteral("square"), QStringLiteral("codex/gpt-5/high"));
    writePNG(QStringLiteral("assets/hero.png"));
    processOf(hero)->report({{QStringLiteral("assets/hero.png")}, std::nullopt});

    const DesignJob again = runner.retry(hero.id, root);
    EXPECT_NE(again.id, hero.id);
    // The old job and its file both hold "hero".
    EXPECT_EQ(again.name, QStringLiteral("hero-2"));
    EXPECT_EQ(again.model, QStringLiteral("codex/gpt-5/high"));
    EXPECT_EQ(stored(hero, root).status, DesignJob::Status::done);
    // The number is added to the whole name, so a retry of hero-2 gives hero-2-2 and not hero-3.
    EXPECT_EQ(runner.retry(again.id, root).name, QStringLiteral("hero-2-2"));

    const QUuid unknown = QUuid::createUuid();
    // An unknown id still gives a job to show, with the error in it. That job is not kept, as the
    // lookup at the end proves.
    const DesignJob missing = runner.retry(unknown, root);
    EXPECT_EQ(missing.status, DesignJob::Status::failed);
    EXPECT_EQ(missing.name, QStringLiteral("asset"));
    EXPECT_EQ(missing.error, QStringLiteral("Design job not found: ") + uuidText(unknown) + u'.');
    EXPECT_FALSE(runner.job(missing.id, root));
}

TEST_F(DesignTeamRunnerTest, TheQuitInterruptsEveryActiveJobAndRefusesLaterRequests)
{
    const DesignJob running = enqueue(root, QStringLiteral("a"));
    const DesignJob elsewhere = enqueue(other.root, QStringLiteral("b"));
    const DesignJob queued = enqueue(root, QStringLiteral("c"));
    // A guarded pointer, because the runner may delete the process.
    QPointer<FakeJobProcess> process = processOf(running);

    runner.interruptAll();
    // The first entry spells out the pair type, which lets the others be plain braces.
    for (const auto& [job, in] : {std::pair {running, root}, {elsewhere, other.root}, {queued, root}}) {
        EXPECT_EQ(stored(job, in).status, DesignJob::Status::interrupted);
        EXPECT_EQ(stored(job, in).error, DesignTeamRunner::closedText);
    }
    EXPECT_EQ(onDisk(other.root).front().status, DesignJob::Status::interrupted);
    EXPECT_EQ(process->terminated, 1);

    // Once interrupted, the runner takes no more work: the request comes back already ended, with
    // a shorter text than the jobs that were cut off.
    const DesignJob late = enqueue(root, QStringLiteral("late"));
    EXPECT_EQ(late.status, DesignJob::Status::interrupted);
    EXPECT_EQ(late.error, QStringLiteral("Mirovanti is closing."));
    // Only the two running jobs had a process. The queued and the late one were not launched.
    EXPECT_EQ(processes.size(), 2u);
}

TEST_F(DesignTeamRunnerTest, AKeptJobsFilesAreNotGivenToANewOne)
{
    DesignJob later;
    later.id = QUuid::createUuid();
    later.name = QStringLiteral("hero");
    later.count = 2;
    later.size = QStringLiteral("square");
    later.model = codexModel;
    later.created = clock;
    // Starts from a valid entry and changes just the status, so that word alone is what the runner
    // does not know.
    Json kept = later.toJson();
    kept["status"] = "paused"; // a newer build's
    // Written before the runner first touches this design, so it is read when the first job is
    // queued.
    design.files.write(DesignTeamJSON::encode(Json::array({kept})), DesignJobs::file);

    const DesignJob job = enqueue(root, QStringLiteral("hero"), 2);
    // The kept job wants hero-1.png and hero-2.png. Neither file exists, so its entry alone must
    // be holding them.
    EXPECT_EQ(job.name, QStringLiteral("hero-2"));
    const Json stored = parseJson(design.files.read(DesignJobs::file));
    ASSERT_EQ(stored.size(), 2u) << stored.dump();
    // The entry is written back unchanged, behind the new job, although the runner cannot use it.
    EXPECT_EQ(stored[1], kept);
}

TEST_F(DesignTeamRunnerTest, AJobLeftRunningByAnEarlierRunReadsAsInterrupted)
{
    const DesignJob running = enqueue(root, QStringLiteral("a"));
    EXPECT_EQ(onDisk(root).front().status, DesignJob::Status::running);

    // A second runner plays the next start of the app. It gets no launch function, because it has
    // nothing to start.
    DesignTeamRunner restarted;
    restarted.now = runner.now;
    // Asking for a job is enough to load its design. No process of the earlier run is known here,
    // so "running" cannot be true any more.
    const DesignJob after = *restarted.job(running.id, root);
    EXPECT_EQ(after.status, DesignJob::Status::interrupted);
    EXPECT_EQ(after.error, DesignTeamRunner::closedText);
    // The corrected state is saved at once, not just shown.
    EXPECT_EQ(onDisk(root).front(), after);
}

TEST_F(DesignTeamRunnerTest, AnUnreadableJobsFileIsSetAsideAndTheDesignStartsWithNoJobs)
{
    // JSON cut off in the middle, as a write that was broken off might leave it.
    design.files.write("[{\"broken", DesignJobs::file);
    runner.load(root);
    EXPECT_TRUE(runner.jobs().at(root).empty());
    const QStringList aside = QDir(root + QStringLiteral("/assets")).entryList({QStringLiteral("jobs.json.unreadable-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(root + QStringLiteral("/assets/") + aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy holds the old bytes exactly, so nothing is lost by starting afresh.
    EXPECT_EQ(kept.readAll(), QByteArray("[{\"broken"));
    // A valid empty list takes the file's place, so the next load has nothing to set aside.
    EXPECT_EQ(design.files.read(DesignJobs::file), QByteArray("[]"));
}

TEST_F(DesignTeamRunnerTest, OpeningAndQuittingWriteNothingWhenNoJobChanged)
{
    // One design whose only job ended in an earlier run, kept in a layout no save writes.
    enqueue(other.root, QStringLiteral("a"));
    runner.interruptAll();
    // The added newlines make even a rewrite of the same jobs visible.
    const QByteArray ended = other.files.read(DesignJobs::file) + QByteArray("\n\n");
    other.files.write(ended, DesignJobs::file);

    DesignTeamRunner restarted;
    restarted.now = runner.now;
    // This design has no jobs, so loading it must not create its assets folder.
    restarted.load(root);
    restarted.load(other.root);
    // Makes sure that the file was really read, since a runner that skipped it would leave it
    // alone as well.
    ASSERT_EQ(restarted.jobs().at(other.root).size(), 1u);
    // The only job has already ended, so the quit has nothing to change and nothing to save.
    restarted.interruptAll();
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/assets"))) << "a design never given a job";
    EXPECT_EQ(other.files.read(DesignJobs::file), ended);
}

TEST_F(DesignTeamRunnerTest, ARenamedDesignsJobsAreSavedUnderItsNewFolderOnly)
{
    const DesignJob running = enqueue(root, QStringLiteral("a"));
    // The new name lies beside the old one, so the rename stays within one file system.
    const QString moved = QFileInfo(root).absolutePath() + QStringLiteral("/") + QFileInfo(root).fileName()
        + QStringLiteral("-renamed");
    ASSERT_TRUE(QDir().rename(root, moved));
    // The folder moves first and the runner is told afterwards, so a save from now on finds the
    // new folder in place.
    runner.rename(root, moved);
    EXPECT_EQ(runner.jobs().count(root), 0u);
    ASSERT_EQ(runner.jobs().count(moved), 1u);

    // The quit changes the job and saves it. A runner still using the old path would create that
    // folder again here.
    runner.interruptAll();
    EXPECT_FALSE(QFileInfo::exists(root)) << "no ghost of the old folder";
    const std::vector<DesignJob> saved = onDisk(moved);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.front().id, running.id);
    EXPECT_EQ(saved.front().status, DesignJob::Status::interrupted);
    ASSERT_TRUE(QDir().rename(moved, root)); // for the folder's own clean-up
}
