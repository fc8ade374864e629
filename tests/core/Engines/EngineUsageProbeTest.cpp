// The usage probes against the fake engines: what each program is run
// with, and every way its answer can end.

#include "core/Engines/EngineUsage.h"
#include "tests/support/FakeEngines.h"
#include "core/Host/LocalHost.h"

#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Each test sets a scenario for the fake programs, lets a probe run against them, and then
// compares two things: the report that comes back, and the log the fakes kept of their starts,
// input lines and signals. The scenario has to be in place before the probe starts, and a second
// call to scenario() within a test sets up the next run.
class EngineUsageProbeTest : public FakeEngines {
protected:
    void SetUp() override { useFakePrograms(); }

    // The environment a profile store hands over: this process's, whose
    // FAKE_* variables lead the fakes to the test's scenario and log.
    static Environment probeEnvironment() { return processEnvironment(); }

    // Builds the part of a scenario that answers one command line. The key is the whole argument
    // line as one string, so {"commands": {"-p /usage --output-format json": [steps]}} applies
    // only when the probe passes exactly those arguments.
    static Json usageCommand(const char* argumentsLine, const Json& steps)
    {
        Json section = {{"commands", Json::object()}};
        section["commands"][argumentsLine] = steps;
        return section;
    }

    // The probe runs on the thread pool, as the profile stores run it, while
    // this thread's event loop stays free.
    template <class Probe>
    static EngineUsageReport probed(Probe probe)
    {
        // The probe is moved into the pool's task, so what it needs must be captured by value;
        // nothing on this stack is shared with the other thread.
        auto future = QtConcurrent::run(std::move(probe));
        // EXPECT rather than ASSERT, since a fatal assertion cannot return from a function that
        // has a result. If the wait gives up, the failure is recorded and result() below still
        // blocks until the probe ends.
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 60000));
        return future.result();
    }

    EngineUsageReport claudeProbe(const Environment& environment)
    {
        // The environment is copied into the task, which reads it on another thread.
        return probed([environment] {
            return EngineUsageProbe::claude(fake("claude"), environment, std::nullopt, LocalHost::shared());
        });
    }

    EngineUsageReport codexProbe()
    {
        // The version given here has to come back in the clientInfo of the initialize request,
        // which the app server test checks.
        return probed([] {
            return EngineUsageProbe::codex(fake("codex"), probeEnvironment(), QStringLiteral("1.2.3"), LocalHost::shared());
        });
    }
};

// Serves both as the scenario's key and, split at the spaces, as the expected argument list, so no
// single argument in it may contain a space.
const char* const usageArguments = "-p /usage --output-format json";

TEST_F(EngineUsageProbeTest, ClaudeAnswersWithItsWindows)
{
    // One window per line of the result text, which gives the two windows counted below. dump()
    // escapes the line break, so the answer is still a single line of output.
    const Json answer = {{"type", "result"}, {"subtype", "success"},
                         {"result", "Current session: 45% used\nCurrent week (all models): 12% used"}};
    scenario({{"claude", usageCommand(usageArguments, Json::array({{{"stdout", answer.dump()}}}))}});
    Environment environment = probeEnvironment();
    // Taken out so that a USER seen by the fake can only have been added by the probe.
    environment.remove(QStringLiteral("USER"));
    const EngineUsageReport report = claudeProbe(environment);
    // Stops the test before the reading is dereferenced, since a report without one would make the
    // next line undefined.
    ASSERT_EQ(report.status, "ok") << report.message.value_or("").toStdString();
    EXPECT_EQ(report.reading->windows.size(), 2u);

    const Json start = starts().at(0);
    EXPECT_EQ(argv(start), QString::fromLatin1(usageArguments).split(' '));
    // USER is the login name when the environment had none; PATH leads with the program's folder.
    EXPECT_FALSE(start.at("env").value("USER", "").empty());
    // A program started by an app may need helpers installed beside it, so its own folder has to
    // be the first entry and not merely somewhere in PATH.
    EXPECT_TRUE(QString::fromStdString(start.at("env").value("PATH", "")).startsWith(QFileInfo(fake("claude")).path()));
}

TEST_F(EngineUsageProbeTest, AGivenUserIsKeptAndNothingElseIsInherited)
{
    // A well-formed answer whose text names no window. It ends as unavailable with its own reason,
    // neither as ok with an empty list nor as "did not answer".
    scenario({{"claude", usageCommand(usageArguments, Json::array({{{"stdout", R"({"result": "Total cost: $0"})"}}}))}});
    Environment environment = probeEnvironment();
    environment.insert(QStringLiteral("USER"), QStringLiteral("someone-else"));
    // Set after the environment was taken, so the copy does not hold it. If the fake sees it, the
    // child was given this process's live environment instead of the one handed over.
    qputenv("ONLY_IN_THE_APP", "1");
    EXPECT_EQ(claudeProbe(environment), EngineUsageReport::unavailable("no plan limits"));
    const Json env = starts().at(0).at("env");
    EXPECT_EQ(env.value("USER", ""), "someone-else");
    EXPECT_FALSE(env.contains("ONLY_IN_THE_APP"));
}

// Without any text to read, the exit code decides. 127, the shell's code for a command that was
// not found, means there is no CLI; 1 and 0 both mean no answer, so a clean exit does not turn
// blank output into a reading.
TEST_F(EngineUsageProbeTest, AClaudeThatPrintsOnlyBlankLines)
{
    const struct {
        int exit;
        EngineUsageReport report;
    } cases[] = {
        {127, EngineUsageReport::noCLI()},
        {1, EngineUsageReport::unavailable(QStringLiteral("claude did not answer"))},
        {0, EngineUsageReport::unavailable(QStringLiteral("claude did not answer"))},
    };
    for (const auto& c : cases) {
        // An empty line and one of only a space, a space and a tab come before the exit, so
        // whitespace must not count as an answer either.
        scenario({{"claude", usageCommand(usageArguments,
                                          Json::array({{{"stdout", ""}}, {{"stdout", "  \t"}}, {{"exit", c.exit}}}))}});
        EXPECT_EQ(claudeProbe(probeEnvironment()), c.report) << c.exit;
    }
}

TEST_F(EngineUsageProbeTest, MissingProgramsStartNothing)
{
    // Takes the path as a parameter, unlike the fixture's claudeProbe, which is tied to the fake.
    // The path is captured by value for the pool thread.
    const auto claudeAt = [](const QString& executable) {
        return probed([executable] {
            return EngineUsageProbe::claude(executable, processEnvironment(), std::nullopt, LocalHost::shared());
        });
    };
    EXPECT_EQ(claudeAt(QString()), EngineUsageReport::noCLI());
    EXPECT_EQ(claudeAt(dir.path() + QStringLiteral("/no-such-claude")), EngineUsageReport::noCLI());
    EXPECT_EQ(probed([] { return EngineUsageProbe::agy(QString(), processEnvironment(), LocalHost::shared()); }),
              EngineUsageReport::noCLI());
    // Checked for the three calls above together: the reports alone would not show whether a fake
    // had been started.
    EXPECT_TRUE(starts().empty());
    // A script whose interpreter is nowhere to be found.
    const QString needsNode = writeExecutable(dir.path() + QStringLiteral("/bin"), QStringLiteral("claude"),
                                              "#!/usr/bin/env node-missing-here\n");
    // The file exists and can be executed, so this is not a missing CLI. The report names the
    // interpreter taken from the script's first line.
    EXPECT_EQ(claudeAt(needsNode), EngineUsageReport::unavailable(QStringLiteral("needs node-missing-here")));
}

TEST_F(EngineUsageProbeTest, AgyAnswersWithItsQuotaOrItsSignInPlea)
{
    // The answer gives what is left, while a window holds what is used: a remaining fraction of
    // 0.25 becomes (1 - 0.25) * 100 = 75 percent. The 5h window is titled Session, followed by the
    // name of its group.
    scenario(Json::parse(R"({"agy": {"usage": {"command": {"data": {"groups": [{"name": "Gemini Models",
        "buckets": [{"id": "g", "window": "5h", "remaining_fraction": 0.25}]}]}}}}})"));
    const auto agyProbe = [] {
        return probed([] { return EngineUsageProbe::agy(fake("agy"), processEnvironment(), LocalHost::shared()); });
    };
    const EngineUsageReport report = agyProbe();
    ASSERT_EQ(report.status, "ok");
    EXPECT_EQ(report.reading->windows.front().percent, 75);
    EXPECT_EQ(report.reading->windows.front().title(), QStringLiteral("Session \u00B7 Gemini Models"));

    // Plain text instead of JSON, under the same argument line as Claude's. The plea to
    // authenticate is reported as signed out and not as a failed answer.
    scenario({{"agy", usageCommand(usageArguments, Json::array({{{"stdout", "Authentication required: run agy"}}}))}});
    EXPECT_EQ(agyProbe(), EngineUsageReport::signedOut());
}

TEST_F(EngineUsageProbeTest, CodexAnswersOverItsAppServer)
{
    // A notification without an id comes before the reply, so the probe has to read past it and
    // wait for the message that carries its request's id. The fake puts that id in place of {id}.
    scenario(Json::parse(R"({"codex": {"appServer": {"answers": {"account/rateLimits/read": [
        {"stdout": {"method": "account/rateLimits/updated", "params": {}}},
        {"stdout": {"id": "{id}", "result": {"rateLimits": {"planType": "plus",
            "primary": {"usedPercent": 12.5, "windowDurationMins": 300, "resetsAt": 1800000000},
            "secondary": {"usedPercent": 40, "windowDurationMins": 10080, "resetsAt": 1800300000.5}}}}}]}}}})"));
    const EngineUsageReport report = codexProbe();
    ASSERT_EQ(report.status, "ok") << report.message.value_or("").toStdString();
    ASSERT_EQ(report.reading->windows.size(), 2u);
    // The title follows from the length: 300 minutes are 5 hours, a session, and 10080 minutes are
    // 7 * 24 * 60, a week.
    EXPECT_EQ(report.reading->windows[0].title(), "Session");
    // Percentages are whole numbers and a half goes up: 12.5 becomes 13.
    EXPECT_EQ(report.reading->windows[0].percent, 13);
    EXPECT_EQ(report.reading->windows[0].resetsAt, QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC));
    EXPECT_EQ(report.reading->windows[1].title(), "Weekly");
    EXPECT_EQ(report.reading->windows[1].percent, 40);
    // Fractions of a second survive as milliseconds: 1800300000.5 seconds are 1800300000500 ms.
    EXPECT_EQ(report.reading->windows[1].resetsAt, QDateTime::fromMSecsSinceEpoch(1'800'300'000'500, Qt::UTC));
    EXPECT_EQ(report.reading->plan, "plus");

    // The request: exactly three lines, each ended by a line feed.
    const std::vector<Json> read = fakeLog(log(), "stdin");
    // Initialize with id 1, the initialized notification without an id, then the read with id 2.
    // The order is part of the protocol: the server is introduced to its client before it is asked
    // anything.
    ASSERT_EQ(read.size(), 3u);
    for (const Json& line : read)
        EXPECT_TRUE(line.at("lf").get<bool>());
    EXPECT_EQ(EngineUsageProbe::codexRequest(QStringLiteral("1.2.3")).count('\n'), 3);
    EXPECT_EQ(Json::parse(read[0].at("line").get<std::string>()),
              Json::parse(R"({"id": 1, "jsonrpc": "2.0", "method": "initialize",
                  "params": {"clientInfo": {"name": "mirovanti", "title": "Mirovanti", "version": "1.2.3"}}})"));
    // Compared as text, which also pins the key order and the absence of spaces; the first line is
    // compared as parsed JSON, where neither matters.
    EXPECT_EQ(read[1].at("line"), R"({"jsonrpc":"2.0","method":"initialized"})");
    EXPECT_EQ(read[2].at("line"), R"({"id":2,"jsonrpc":"2.0","method":"account/rateLimits/read","params":{}})");
    EXPECT_EQ(argv(starts().at(0)), (QStringList {"app-server", "--listen", "stdio://"}));
    EXPECT_TRUE(enginesGone(log()));
    EXPECT_TRUE(fakeLog(log(), "signal").empty()) << "a server that leaves at the end of its input is not signalled";
}

// The raw step writes no line feed and the server then exits, so the rest left in the buffer at
// the end of output must be parsed as a line too. The id is written out as 2, the number of the
// read request. Empty rateLimits still make an ok report, with no windows.
TEST_F(EngineUsageProbeTest, ALastAnswerWithoutALineFeedCounts)
{
    scenario(Json::parse(R"({"codex": {"appServer": {"answers": {"account/rateLimits/read": [
        {"raw": "{\"id\": 2, \"result\": {\"rateLimits\": {}}}"}, {"exit": 0}]}}}})"));
    const EngineUsageReport report = codexProbe();
    ASSERT_EQ(report.status, "ok");
    EXPECT_TRUE(report.reading->windows.empty());
}

// Three endings without limits. An error reply passes its message on after the word codex, an exit
// with 127 means there is no CLI, and a line that is not JSON followed by another exit code means
// no answer.
TEST_F(EngineUsageProbeTest, CodexWithoutAnAnswer)
{
    // The real server's word for an account that is not signed in.
    scenario(Json::object());
    EXPECT_EQ(codexProbe(),
              EngineUsageReport::unavailable(QStringLiteral("codex account authentication required to read rate limits")));
    scenario(Json::parse(R"({"codex": {"appServer": {"start": [{"exit": 127}]}}})"));
    EXPECT_EQ(codexProbe(), EngineUsageReport::noCLI());
    scenario(Json::parse(R"({"codex": {"appServer": {"start": [{"stdout": "not json"}, {"exit": 3}]}}})"));
    EXPECT_EQ(codexProbe(), EngineUsageReport::unavailable(QStringLiteral("codex did not answer")));
}

// The answer arrives at once, but the server ignores the end of its input. The probe keeps the
// good answer and still has to get rid of the process before it returns.
TEST_F(EngineUsageProbeTest, AServerThatStaysAfterItsInputEndsIsTerminated)
{
    scenario(Json::parse(R"({"codex": {"appServer": {"ignoreEOF": true, "answers": {"account/rateLimits/read": [
        {"stdout": {"id": "{id}", "result": {"rateLimits": {}}}}]}}}})"));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(codexProbe().status, "ok");
    // The lower bound shows that the server gets about two seconds to leave by itself before it is
    // signalled.
    EXPECT_GE(timer.elapsed(), 1900);
    const std::vector<Json> signals = fakeLog(log(), "signal");
    // Exactly one signal, SIGTERM (15): this server obeys it, so nothing stronger may follow.
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(signals.front().at("signal"), 15);
    EXPECT_TRUE(enginesGone(log()));
}

} // namespace
