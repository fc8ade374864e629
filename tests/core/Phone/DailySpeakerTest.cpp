/*
 * Runs ClaudePrintSpeaker as a real child process against a fake command line tool, then checks
 * what the child received, what text came back and which Failure was thrown. The fixture keeps the
 * runtime folder, the engine links, the scenario and the log in one temporary folder. A test
 * writes a scenario, calls speak and reads the log to see the run from the child's side. Several
 * tests end by requiring an empty runtime folder, so a run that leaves its own folder behind fails
 * them.
 */
#include "core/Phone/DailySpeaker.h"
#include "core/Foundation/Json.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The summary's command run against the fake naming CLI, installed as
// "claude" and "codex" on the command's own search path, in a runtime
// folder of the test's own.
class SummaryRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before it is overwritten, because this variable belongs to the whole test process,
        // while PATH and the FAKE_ values below go only into the environment given to the command.
        previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        runtime = dir.path() + "/runtime";
        QDir().mkpath(runtime);
        // Mode 700, which the XDG specification demands of a runtime folder; mkpath alone leaves
        // the mode to the umask.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        QDir().mkpath(dir.path() + "/bin");
        for (const char* name : { "claude", "codex" })
            ASSERT_TRUE(QFile::link(fake("naming-cli"), dir.path() + "/bin/" + name));
        environment = processEnvironment();
        // The fakes' folder comes first, so they win over programs of the same names installed in
        // the system folders.
        environment.insert("PATH", dir.path() + "/bin:/usr/bin:/bin");
        environment.insert("FAKE_LOG", dir.path() + "/log.jsonl");
        environment.insert("FAKE_SCENARIO", dir.path() + "/scenario.json");
        // A test that writes no scenario of its own, such as the codex one, runs on this empty
        // object and gets the fake's default answer.
        scenario(R"({})");
    }

    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previousRuntime); }

    // Replaces the whole scenario, so a test may call it again between runs. The log is a separate
    // file and has to be removed by a test that wants to count only its next run.
    void scenario(const std::string& json) const
    {
        QFile file(dir.path() + "/scenario.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(json));
    }

    // Every line the fake logged.
    std::vector<Json> logged() const
    {
        // Without a log file the result is empty. The parser is told not to throw, so a broken
        // line still takes a place in the vector as a discarded value.
        std::vector<Json> lines;
        QFile log(dir.path() + "/log.jsonl");
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray& line : log.readAll().split('\n'))
                if (!line.isEmpty())
                    lines.push_back(Json::parse(line.toStdString(), nullptr, false));
        return lines;
    }

    // The command is built from the environment at the time of the call, so a test must change the
    // environment first.
    OneShotEngine::Command claude() const
    {
        return OneShotEngine::command(HarnessProvider::claude, "haiku", QString(), environment);
    }

    // The failure a speaker throws for `facts`; none when it speaks.
    std::optional<ClaudePrintSpeaker::Failure> failure(const ClaudePrintSpeaker& speaker) const
    {
        // Only Failure is caught; another exception escapes and fails the test.
        try {
            speaker.speak("დღე: 2026-05-04");
        } catch (const ClaudePrintSpeaker::Failure& failed) {
            return failed;
        }
        return std::nullopt;
    }

    QTemporaryDir dir;
    QByteArray previousRuntime;
    QString runtime;
    Environment environment;
};

TEST_F(SummaryRun, ClaudeReadsTheInstructionAndFactsOnStandardInputInAPrivateFolder)
{
    // The answer is joined from three writes and trimmed at the ends: the two leading spaces and
    // the last newlines go, the newline between the two lines stays.
    scenario(R"({"naming": {"steps": [{"stdout": ""}, {"stdout": "  დღეს ორი commit იყო.\nმეორე ხაზი"},
                                       {"stdout": "\n\n"}]}})");
    const ClaudePrintSpeaker speaker(30, claude());
    EXPECT_EQ(speaker.speak("დღე: 2026-05-04"), "დღეს ორი commit იყო.\nმეორე ხაზი");

    const std::vector<Json> lines = logged();
    ASSERT_EQ(lines.size(), 1u);
    const Json& run = lines[0];
    EXPECT_EQ(QString::fromStdString(run.at("stdin")), ClaudePrintSpeaker::instruction() + "დღე: 2026-05-04");
    const QString cwd = QString::fromStdString(run.at("cwd"));
    EXPECT_EQ(QFileInfo(cwd).path(), runtime);
    EXPECT_TRUE(QFileInfo(cwd).fileName().startsWith("mirovanti-summary-"));
    EXPECT_EQ(run.at("cwdMode"), "700");
    EXPECT_EQ(run.at("fileModes"), Json({ { "error", "600" }, { "input", "600" }, { "output", "600" } }));
    // The count is exact, so a flag added to or taken from the claude command has to be matched
    // here.
    EXPECT_EQ(run.at("argv").size(), 10u) << "the prompt is no argument";
    EXPECT_TRUE(QDir(runtime).isEmpty()) << "the run's folder is removed";
}

TEST_F(SummaryRun, AnotherEngineTakesItsPromptAsAnArgumentAndReadsNothing)
{
    // Here the prompt is fixed when the command is built, so the "facts" given to speak do not
    // reach the child.
    const ClaudePrintSpeaker speaker(
        30, OneShotEngine::command(HarnessProvider::codex, "gpt-a-mini", "the prompt", environment));
    EXPECT_EQ(speaker.speak("facts"), "Tune the query planner");
    const Json run = logged().at(0);
    EXPECT_EQ(run.at("stdin"), "");
    EXPECT_EQ(run.at("argv").back(), OneShotEngine::answerOnly.toStdString() + "the prompt");
}

TEST_F(SummaryRun, EmptyFailedAndSlowRuns)
{
    // Nothing but newlines is left empty by trimming, which is a failure of its own kind and not
    // an empty answer.
    scenario(R"({"naming": {"steps": [{"stdout": "\n\n\n"}]}})");
    std::optional<ClaudePrintSpeaker::Failure> failed = failure(ClaudePrintSpeaker(30, claude()));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind(), ClaudePrintSpeaker::Failure::Kind::empty);

    // Partial output does not rescue a run that exits with 1; the failure carries the exit status
    // and the error text.
    scenario(R"({"naming": {"steps": [{"stdout": "half"}, {"stderr": "x"}, {"exit": 1}]}})");
    failed = failure(ClaudePrintSpeaker(30, claude()));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind(), ClaudePrintSpeaker::Failure::Kind::failed);
    EXPECT_EQ(failed->status(), 1);
    EXPECT_EQ(failed->error().trimmed(), "x");

    // It shrugs off the termination request, so only the kill ends it.
    QFile::remove(dir.path() + "/log.jsonl");
    scenario(R"({"naming": {"ignoreTerm": true, "steps": [{"sleep": 60}]}})");
    // A limit of 1 against a sleep of 60 makes the run time out.
    failed = failure(ClaudePrintSpeaker(1, claude()));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind(), ClaudePrintSpeaker::Failure::Kind::timedOut);
    const std::vector<Json> lines = logged();
    // With the old log removed, exactly two lines are expected: the start of the run with its pid,
    // then the termination request the fake ignored.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].at("event"), "term");
    EXPECT_TRUE(processGone(lines[0].at("pid").get<qint32>())) << "killed after the request";
    EXPECT_TRUE(QDir(runtime).isEmpty()) << "the folder goes after a kill too";
}

TEST_F(SummaryRun, AMissingEngineIsAnErrorOfItsOwn)
{
    // This folder is never made, so the search finds neither fake.
    environment.insert("PATH", dir.path() + "/nowhere");
    try {
        ClaudePrintSpeaker(30, claude()).speak("facts");
        FAIL() << "spoke without an engine";
    } catch (const ClaudePrintSpeaker::Failure& failed) {
        // /usr/bin/env runs and reports the missing program with status 127.
        EXPECT_EQ(failed.status(), 127);
    }
    EXPECT_TRUE(QDir(runtime).isEmpty());
}

} // namespace
