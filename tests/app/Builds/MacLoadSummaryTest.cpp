// The budget and the load in words, and which project a job belongs to.
#include "app/Agent/BuildJobProject.h"
#include "app/Agent/MacLoadSummary.h"
#include "tests/app/Builds/BuildsTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>

using namespace mirovanti;

namespace {

using Reason = MacLoadBudget::Reason;
using Level = MacLoadSummary::LoadLevel;

// Only `enabled`, `concurrency`, `jobs` and `reason` change between checks, and one budget object
// is reused, so each check inherits what the earlier ones left in it.
TEST(MacLoadSummary, OneSentencePerReason)
{
    // `reason` is left at its default here, and the expected sentence ends after the job count. A
    // concurrency of 1 gives "1 build", while 2 gives "2 builds" in the table below.
    MacLoadBudget budget {.enabled = true, .concurrency = 1, .jobs = 8, .cores = 8};
    EXPECT_EQ(MacLoadSummary::budget(budget), QStringLiteral("Now: 1 build at a time, 8 jobs each."));
    budget.concurrency = 2;
    budget.jobs = 1;
    // Only `normal` ends at the full stop; the other three add a cause and say that builds run in
    // the background. The dash is not Latin-1, hence `fromUtf8` when comparing.
    const std::pair<Reason, const char*> cases[] = {
        {Reason::normal, "Now: 2 builds at a time, 1 jobs each."},
        {Reason::hot, "Now: 2 builds at a time, 1 jobs each — this computer is hot, builds run in the background."},
        {Reason::memory, "Now: 2 builds at a time, 1 jobs each — memory is short, builds run in the background."},
        {Reason::lowPower, "Now: 2 builds at a time, 1 jobs each — on a low-power profile, builds run in the background."},
    };
    for (const auto& [reason, text] : cases) {
        budget.reason = reason;
        EXPECT_EQ(MacLoadSummary::budget(budget), QString::fromUtf8(text));
    }
    // The budget still holds 2 builds, 1 job and `lowPower` from the last pass of the loop, so
    // this also checks that a disabled budget hides both the numbers and the reason.
    budget.enabled = false;
    EXPECT_EQ(MacLoadSummary::budget(budget),
              QStringLiteral("No limit: agent builds start at once with their own parallelism."));
}

// Colour and overload depend on the load relative to the cores, so the first table keeps 8 cores
// and varies only the load.
TEST(MacLoadSummary, LoadColourAndOverload)
{
    // A load equal to the cores is full but not overloaded: 8.0 on 8 stays orange and false, 8.1
    // turns red and true. Orange starts somewhere above 6.0 (75%) and no later than 7.6 (95%); the
    // table does not pin the exact point.
    const struct {
        double load;
        Level level;
        bool overloaded;
    } cases[] = {{7.6, Level::orange, false}, {6.0, Level::green, false}, {8.0, Level::orange, false},
                 {8.1, Level::red, true},     {0.0, Level::green, false}};
    for (const auto& c : cases) {
        // The streamed load tells which row failed, since all rows share this line.
        EXPECT_EQ(MacLoadSummary::loadLevel(c.load, 8), c.level) << c.load;
        EXPECT_EQ(MacLoadSummary::overloaded(c.load, 8), c.overloaded) << c.load;
    }
    // The line names no computer: the load is this one's.
    const struct {
        // The load is shown with one decimal even when whole, so 12 becomes "12.0", and only a
        // count of exactly 1 takes the singular "core".
        double load;
        int cores;
        const char* text;
    } lines[] = {{0.0, 1, "Load 0.0 on 1 core"},  {7.6, 1, "Load 7.6 on 1 core"},  {19.4, 1, "Load 19.4 on 1 core"},
                 {0.0, 8, "Load 0.0 on 8 cores"},  {7.6, 8, "Load 7.6 on 8 cores"},  {19.4, 8, "Load 19.4 on 8 cores"},
                 {12, 16, "Load 12.0 on 16 cores"}};
    for (const auto& line : lines)
        EXPECT_EQ(MacLoadSummary::loadText(line.load, line.cores), QString::fromUtf8(line.text));
}

// A `ProjectCount` reads as name, running, waiting. Comparing whole vectors checks the order as
// well as the numbers.
TEST(MacLoadSummary, JobsAreCountedPerProjectMostFirst)
{
    const Project a = test::madeUpProject(QStringLiteral("Alpha"), QStringLiteral("/work/alpha"), TintColor::blue);
    const Project b = test::madeUpProject(QStringLiteral("Beta"), QStringLiteral("/work/beta"), TintColor::green);
    // `madeUpJob` puts every job in /work/app and sets no project id, so the folder given here
    // decides the project. All jobs share the id "x", so counting must not merge them by id.
    const auto job = [](const char* state, const QString& cwd) {
        BuildJob made = test::madeUpJob(QStringLiteral("x"), state, {QStringLiteral("make")});
        made.cwd = cwd;
        return made;
    };
    // Alpha gets two running jobs, one of them in a subfolder, and one waiting: 3 in total against
    // Beta's 1. Beta's job comes first in the list, so Alpha can lead the result only through
    // sorting.
    const std::vector<BuildJob> jobs = {job("waiting", QStringLiteral("/work/beta")),
                                        job("running", QStringLiteral("/work/alpha")),
                                        job("running", QStringLiteral("/work/alpha/sub")),
                                        job("waiting", QStringLiteral("/work/alpha"))};
    using Count = MacLoadSummary::ProjectCount;
    EXPECT_EQ(MacLoadSummary::projects(jobs, {a, b}),
              (std::vector<Count> {{QStringLiteral("Alpha"), 2, 1}, {QStringLiteral("Beta"), 0, 1}}));
    // Equal totals go by name; two projects of one name share an entry.
    const Project alsoAlpha = test::madeUpProject(QStringLiteral("Alpha"), QStringLiteral("/else/alpha"), TintColor::red);
    // Both names total 2: Beta has one running and one waiting in the same folder, Alpha has one
    // in each of its two folders. Beta's jobs again come first, so input order would give the
    // wrong answer.
    const std::vector<BuildJob> even = {job("running", QStringLiteral("/work/beta")), job("waiting", QStringLiteral("/work/beta")),
                                        job("running", QStringLiteral("/work/alpha")), job("waiting", QStringLiteral("/else/alpha"))};
    EXPECT_EQ(MacLoadSummary::projects(even, {a, b, alsoAlpha}),
              (std::vector<Count> {{QStringLiteral("Alpha"), 1, 1}, {QStringLiteral("Beta"), 1, 1}}));
    // A project without jobs gets no entry, not one with zero counts.
    EXPECT_TRUE(MacLoadSummary::projects({}, {a}).empty());
}

TEST(BuildJobProject, TheProjectByIdElseTheDeepestFolder)
{
    const QString root = test::home() + QStringLiteral("/projects");
    // "/app-tools" begins with the same characters as "/app", so a plain text prefix test would
    // wrongly place its jobs in App.
    for (const char* folder : {"/app", "/app/packages/ui", "/app-tools", "/real"})
        QDir().mkpath(root + QLatin1String(folder));
    // The project below is registered under the link while its job reports the real folder.
    // `QFile::link` does not overwrite, so this needs a home without a leftover "linked".
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/real"), root + QStringLiteral("/linked")));
    Project app = test::madeUpProject(QStringLiteral("App"), root + QStringLiteral("/app"), TintColor::blue);
    Project ui = test::madeUpProject(QStringLiteral("UI"), root + QStringLiteral("/app/packages/ui"), TintColor::pink);
    Project linked = test::madeUpProject(QStringLiteral("Linked"), root + QStringLiteral("/linked"), TintColor::teal);
    Project remote = test::madeUpProject(QStringLiteral("Remote"), root + QStringLiteral("/app-tools"), TintColor::red);
    // The host id makes this project remote. Its path equals the job's folder exactly in the check
    // below, yet it must not match a local job.
    remote.hostID = QStringLiteral("server");
    const std::vector<Project> projects = {app, ui, linked, remote};

    // Turns the lookup into a name, or "none" when no project matches, so each check below fits on
    // one line.
    const auto found = [&](const QString& cwd, const std::optional<QString>& projectID = std::nullopt) {
        BuildJob job = test::madeUpJob(QStringLiteral("j"), "running", {QStringLiteral("make")});
        job.cwd = cwd;
        job.projectID = projectID;
        const auto project = BuildJobProject::of(job, projects);
        return project ? project->name : QStringLiteral("none");
    };
    EXPECT_EQ(found(root + QStringLiteral("/app/src")), QStringLiteral("App"));
    // Both App and UI contain this folder; the longer path wins, whatever the order of the list.
    EXPECT_EQ(found(root + QStringLiteral("/app/packages/ui/src")), QStringLiteral("UI"));
    EXPECT_EQ(found(root + QStringLiteral("/app-tools")), QStringLiteral("none")) << "a sibling, and remote";
    // The paths match only once the link is resolved. The folder "x" was not created, so resolving
    // must cope with a last part that does not exist.
    EXPECT_EQ(found(root + QStringLiteral("/real/x")), QStringLiteral("Linked"));
    // A known id wins although the folder lies outside every project, and its letters may be lower
    // case.
    EXPECT_EQ(found(QStringLiteral("/elsewhere"), uuidText(ui.id).toLower()), QStringLiteral("UI"));
    // An id that cannot be parsed, or a valid one that no project has, falls back to the folder.
    EXPECT_EQ(found(root + QStringLiteral("/app"), QStringLiteral("not-a-uuid")), QStringLiteral("App"));
    EXPECT_EQ(found(root + QStringLiteral("/app"), uuidText(QUuid::createUuid())), QStringLiteral("App"));

    // With no project and no recorded name or id, the label is the last folder name despite the
    // trailing slash, while the key keeps the folder text unchanged.
    BuildJob loose = test::madeUpJob(QStringLiteral("j"), "running", {QStringLiteral("make")});
    loose.cwd = QStringLiteral("/tmp/scratch/");
    EXPECT_EQ(BuildJobProject::label(loose, std::nullopt), QStringLiteral("scratch"));
    EXPECT_EQ(BuildJobProject::key(loose, std::nullopt), QStringLiteral("/tmp/scratch/"));
    // The name and id in the record now replace the folder as label and key.
    loose.projectName = QStringLiteral("Named");
    loose.projectID = QStringLiteral("P");
    EXPECT_EQ(BuildJobProject::label(loose, std::nullopt), QStringLiteral("Named"));
    EXPECT_EQ(BuildJobProject::key(loose, std::nullopt), QStringLiteral("P"));
    // A matched project overrides the record: "App" beats "Named", and its id beats "P".
    EXPECT_EQ(BuildJobProject::label(loose, app), QStringLiteral("App"));
    EXPECT_EQ(BuildJobProject::key(loose, app), uuidText(app.id));
}

} // namespace
