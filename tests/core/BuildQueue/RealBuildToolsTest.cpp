// Real make and cmake, run through the shims on an agent's search path.
#include "core/Agent/AgentProcessPolicy.h"
#include "core/Agent/MacLoadPolicy.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "tests/core/BuildQueue/BuildQueueTestSupport.h"
#include "core/System/ChildProcess.h"

using namespace mirovanti;

namespace {

// Drives the system's make and cmake through generated wrapper tools and checks the job count and
// the job record that result. SetUp writes the wrappers' configuration and installs a process-wide
// hook that writes the wrappers; runAsAgent then prepares an agent environment and runs one shell
// line in it. The build recipes themselves save MAKEFLAGS and the job record while the build is
// still running, and the tests read those files afterwards. TearDown puts the default hooks back.
class RealBuildTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(test::queueFolder()).removeRecursively();
        // The queue's budget for a 12-core machine: 4 jobs per build.
        AgentBuildTools::writeConfiguration(AgentBuildTools::configurationPath(), MacLoadPolicy::budget({.cores = 12}));
        // Set before runAsAgent prepares a launch, so that the wrappers are written against the
        // configuration file just filled in above.
        BrisentaAgent::environmentHooks().installBuildTools = [](const QString& folder) {
            AgentBuildTools::writeTools(folder, AgentBuildTools::configurationPath());
        };
        project = test::home() + QStringLiteral("/real-project");
        // A flags.txt or record.json left by an earlier test could satisfy the checks of a build
        // that wrote nothing.
        QDir(project).removeRecursively();
        QDir().mkpath(project);
    }
    void TearDown() override { BrisentaAgent::environmentHooks() = EngineEnvironmentHooks {}; }

    // Runs a shell command line as an agent's shell would: in the prepared
    // agent environment, with the heavy-bin folder first on PATH.
    int runAsAgent(const QString& commandLine)
    {
        Environment base;
        base.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        base.insert(QStringLiteral("HOME"), test::home());
        // Not for the queue but for the recipes, which read the job record through this name.
        base.insert(QStringLiteral("JOBS_FOLDER"), AgentBuildTools::jobsFolder());
        const auto launch = AgentProcessPolicy::prepared(QStringLiteral("/bin/sh"), {}, base, std::nullopt);
        // The colon makes the whole first entry match, not just a longer folder name with the same
        // beginning.
        EXPECT_TRUE(launch.environment.value(QStringLiteral("PATH")).startsWith(AppPaths::support(QStringLiteral("agent/heavy-bin")) + QLatin1Char(':')));
        ChildProcess::Options options;
        options.executable = launch.executable;
        // The redirection is appended as text and covers only the last command of a line, so
        // callers pass one simple command.
        options.arguments = {QStringLiteral("-c"), commandLine + QStringLiteral(" >out.txt 2>err.txt")};
        for (auto it = launch.environment.cbegin(); it != launch.environment.cend(); ++it)
            options.environment.insert(it.key(), it.value());
        options.workingDirectory = project;
        const auto shell = ChildProcess::start(options);
        EXPECT_TRUE(shell->waitForFinished(120000));
        const auto status = shell->exitStatus();
        // A missing status or a death by signal gives -1, so a caller comparing with 0 sees both
        // as failures.
        return status && !status->signaled ? status->code : -1;
    }

    // A file that cannot be opened reads as an empty string, the same as an empty file. Trimming
    // drops the newline that echo adds.
    QString read(const QString& relative) const
    {
        QFile file(project + QLatin1Char('/') + relative);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

    QString project;
};

TEST_F(RealBuildTools, MakeDashJGetsTheQueuesJobCount)
{
    // Make expands $(MAKEFLAGS) itself but turns $$ into $, leaving JOBS_FOLDER to the shell. cat
    // joins all matching records, so the later parse relies on this build's being the only one.
    test::writeTextFile(project + QStringLiteral("/Makefile"),
                        "all: one two\n"
                        "one:\n\t@echo \"$(MAKEFLAGS)\" > flags.txt\n"
                        "\t@cat \"$$JOBS_FOLDER\"/*.json > record.json\n"
                        "two:\n\t@touch two.txt\n");
    ASSERT_EQ(runAsAgent(QStringLiteral("make -j")), 0) << read(QStringLiteral("err.txt")).toStdString();
    // Split into words so that -j4 must stand alone; -j40 would not pass.
    EXPECT_TRUE(read(QStringLiteral("flags.txt")).split(QLatin1Char(' ')).contains(QStringLiteral("-j4")))
        << read(QStringLiteral("flags.txt")).toStdString();
    EXPECT_TRUE(QFileInfo::exists(project + QStringLiteral("/two.txt")));
    const Json record = Json::parse(read(QStringLiteral("record.json")).toStdString());
    EXPECT_EQ(record["args"], Json::parse(R"(["make", "-j"])"));
    EXPECT_EQ(record["state"], "running");
    EXPECT_EQ(record["jobs"], 4);
    EXPECT_EQ(record["cwd"], project.toStdString());
    EXPECT_EQ(read(QStringLiteral("err.txt")), QString()) << "a free slot is taken without a word";
    // Polled, since the record may disappear a moment after the shell has returned.
    EXPECT_TRUE(test::waitUntil([] { return test::jobRecordFiles().isEmpty(); }));
}

TEST_F(RealBuildTools, CMakeBuildGetsTheQueuesJobCount)
{
    // NONE asks for no compiler. The working directory is the source folder, because read looks
    // for the output there and not in build.
    test::writeTextFile(project + QStringLiteral("/CMakeLists.txt"),
                        "cmake_minimum_required(VERSION 3.16)\n"
                        "project(probe NONE)\n"
                        "add_custom_target(probe ALL\n"
                        "  COMMAND sh -c \"echo \\\"$MAKEFLAGS\\\" > flags.txt; cat \\\"$JOBS_FOLDER\\\"/*.json > record.json\"\n"
                        "  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} VERBATIM)\n");
    // Configuring is no build: it passes through and leaves no record.
    ASSERT_EQ(runAsAgent(QStringLiteral("cmake -S . -B build -G 'Unix Makefiles'")), 0)
        << read(QStringLiteral("err.txt")).toStdString();
    // No job count is given here, so the 4 has to come from the queue.
    ASSERT_EQ(runAsAgent(QStringLiteral("cmake --build build")), 0) << read(QStringLiteral("err.txt")).toStdString();
    EXPECT_TRUE(read(QStringLiteral("flags.txt")).split(QLatin1Char(' ')).contains(QStringLiteral("-j4")))
        << read(QStringLiteral("flags.txt")).toStdString();
    const Json record = Json::parse(read(QStringLiteral("record.json")).toStdString());
    EXPECT_EQ(record["args"], Json::parse(R"(["cmake", "--build", "build"])"));
    EXPECT_EQ(record["jobs"], 4);
    EXPECT_EQ(record["priority"], "utility");
}

} // namespace
