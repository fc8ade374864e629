// The wrapper's pure command logic: which invocations are heavy, and how a
// heavy command's own parallelism is capped.
#include "tests/core/BuildQueue/BuildQueueTestSupport.h"

using namespace mirovanti;

namespace {

// One call of the wrapper's heavy(). The args are JSON text, pasted unchanged into a Python
// expression, which works because a JSON array of strings is also a Python list. The terminal flag
// stands for standard input being a terminal, and a null ci leaves CI out of the case's
// environment.
struct HeavyCase {
    const char* tool;
    const char* args; // JSON array
    bool heavy;
    bool terminal = false;
    const char* ci = nullptr;
};

TEST(BuildCommands, HeavyInvocationsAreBuildsAndTestsOnly)
{
    // Some verdicts hang on more than the first word. A bare vitest is light at a terminal, but
    // heavy without one, with CI set or with --run. For xcrun, options such as --sdk take the next
    // word as their value, so the tool is looked for after it, and with no tool left the call is
    // light. "install" is light for npm but an ordinary target, and so heavy, for make.
    const HeavyCase cases[] = {
        // Pass through: installs, dev servers, queries.
        {"npm", R"(["install"])", false},
        {"npm", R"(["run", "dev"])", false},
        {"swift", R"(["run"])", false},
        {"cargo", R"(["check"])", false},
        {"go", R"(["vet", "./..."])", false},
        {"xcodebuild", R"(["-list"])", false},
        {"xcrun", R"(["--find", "swift"])", false},
        {"xcrun", R"(["--sdk", "macosx", "--show-sdk-path"])", false},
        {"xcrun", R"(["--sdk", "macosx"])", false},
        {"vitest", R"(["--watch"])", false},
        {"vitest", R"(["run", "-w"])", false},
        {"vitest", R"([])", false, true},
        {"rustc", R"(["main.rs"])", false},
        {"npx", R"(["-y"])", false},
        {"make", R"(["-n"])", false},
        {"make", R"(["--version"])", false},
        {"cmake", R"(["-S", ".", "-B", "build"])", false},
        {"ninja", R"(["-t", "compdb"])", false},
        {"ninja", R"(["--version"])", false},
        {"ctest", R"(["-N"])", false},
        {"ctest", R"(["--show-only=json-v1"])", false},
        // Heavy.
        {"swift", R"(["build", "-c", "release"])", true},
        {"cargo", R"(["test"])", true},
        {"go", R"(["build", "./..."])", true},
        {"next", R"(["build"])", true},
        {"npm", R"(["test"])", true},
        {"npm", R"(["run", "build"])", true},
        {"pnpm", R"(["e2e"])", true},
        {"npx", R"(["-y", "vitest", "run"])", true},
        {"pnpm", R"(["exec", "jest"])", true},
        {"bun", R"(["x", "next", "build"])", true},
        {"yarn", R"(["--", "playwright", "test"])", true},
        {"gradlew", R"(["assemble"])", true},
        {"jest", R"([])", true},
        {"vitest", R"([])", true},                 // standard input is not a terminal
        {"vitest", R"(["--run"])", true, true},
        {"vitest", R"([])", true, true, "true"},
        {"xcodebuild", R"(["build"])", true},
        {"xcrun", R"(["swift", "build"])", true},
        {"xcrun", R"(["--sdk", "macosx", "--toolchain", "x", "swift", "test"])", true},
        {"make", R"([])", true},
        {"make", R"(["-j", "install"])", true},
        {"cmake", R"(["--build", "build", "-j"])", true},
        {"ninja", R"(["-C", "build"])", true},
        {"ctest", R"(["--test-dir", "build"])", true},
    };
    // All cases go to the wrapper in one batch, and the answers come back in the order of the
    // requests, so an index links the two lists.
    Json requests = Json::array();
    for (const HeavyCase& c : cases) {
        Json env = Json::object();
        if (c.ci)
            env["CI"] = c.ci;
        // Dumping the tool name as JSON adds the quotes Python needs. The second swift case, for
        // example, becomes heavy("swift", ["build", "-c", "release"]).
        requests.push_back({{"expr", std::string("heavy(") + Json(c.tool).dump() + ", " + c.args + ")"},
                            {"env", env},
                            {"terminal", c.terminal}});
    }
    const Json answers = test::evaluateInWrapper(requests);
    // Stops the test if an answer is lost, since the loop below indexes the answers by case.
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(answers[i], cases[i].heavy) << cases[i].tool << " " << cases[i].args;
}

// One call of the wrapper's tune(): the arguments given and the arguments expected back, both as
// JSON arrays. Zero jobs means there is no cap, and makeflags, when set, becomes MAKEFLAGS in the
// case's environment.
struct TuneCase {
    const char* tool;
    const char* args;
    const char* tuned;
    int jobs = 8;
    const char* makeflags = nullptr;
};

// Each flag is judged by itself. With 8 jobs Swift gets "-j 2" for modules and "-Xswiftc -j4" for
// frontends, 2 times 4 being 8, and if the agent gave one of them, only the other is added.
// Swift's --num-workers comes only along with --parallel.
TEST(BuildCommands, TheCapIsAddedUnlessTheAgentGaveItsOwn)
{
    // The place of the added flag depends on the tool: behind the subcommand for swift and
    // playwright, in front of everything for xcodebuild, gradle, jest and ninja. For make, cmake
    // and ctest only a bare job flag is completed, so "-j all" turns into "-j 8 all" while a plain
    // make stays as it is. A bare -j is also left alone when MAKEFLAGS already carries a job
    // server. The npm and cargo arguments pass unchanged; cargo learns its cap from the
    // environment.
    const TuneCase cases[] = {
        {"swift", R"(["build", "-c", "release"])", R"(["build", "-j", "2", "-Xswiftc", "-j4", "-c", "release"])"},
        {"swift", R"(["build", "-j", "8"])", R"(["build", "-Xswiftc", "-j4", "-j", "8"])"},
        {"swift", R"(["build", "-Xswiftc", "-j2"])", R"(["build", "-j", "2", "-Xswiftc", "-j2"])"},
        {"swift", R"(["test", "--parallel"])", R"(["test", "-j", "2", "-Xswiftc", "-j4", "--num-workers", "8", "--parallel"])"},
        {"swift", R"(["test"])", R"(["test", "-j", "2", "-Xswiftc", "-j4"])"},
        {"swift", R"(["run"])", R"(["run"])"},
        {"xcodebuild", R"(["build"])", R"(["-jobs", "8", "build"])"},
        {"xcodebuild", R"(["-jobs", "2", "build"])", R"(["-jobs", "2", "build"])"},
        {"xcodebuild", R"(["build", "--", "-jobs"])", R"(["-jobs", "8", "build", "--", "-jobs"])"},
        {"gradle", R"(["build"])", R"(["--max-workers=8", "build"])"},
        {"gradle", R"(["--max-workers=3", "build"])", R"(["--max-workers=3", "build"])"},
        {"playwright", R"(["test", "a.spec.ts"])", R"(["test", "--workers=8", "a.spec.ts"])"},
        {"playwright", R"(["test", "-j2"])", R"(["test", "-j2"])"},
        {"jest", R"(["src"])", R"(["--maxWorkers=8", "src"])"},
        {"jest", R"(["-w2"])", R"(["-w2"])"},
        {"jest", R"(["--maxWorkers=50%"])", R"(["--maxWorkers=50%"])"},
        {"xcrun", R"(["--sdk", "macosx", "swift", "build"])", R"(["--sdk", "macosx", "swift", "build", "-j", "2", "-Xswiftc", "-j4"])"},
        {"npm", R"(["test"])", R"(["test"])"},
        {"cargo", R"(["build"])", R"(["build"])"},
        // make, cmake and ctest read a count-less job flag as "as many as possible".
        {"make", R"([])", R"([])"},
        {"make", R"(["-j"])", R"(["-j", "8"])"},
        {"make", R"(["-j", "all"])", R"(["-j", "8", "all"])"},
        {"make", R"(["-j", "16"])", R"(["-j", "16"])"},
        {"make", R"(["-j2"])", R"(["-j2"])"},
        {"make", R"(["--jobs"])", R"(["--jobs", "8"])"},
        {"make", R"(["-j"])", R"(["-j"])", 8, " -j4 --jobserver-auth=3,4"},
        {"cmake", R"(["--build", "build"])", R"(["--build", "build"])"},
        {"cmake", R"(["--build", "build", "-j"])", R"(["--build", "build", "-j", "8"])"},
        {"cmake", R"(["--build", "build", "--parallel", "--target", "x"])", R"(["--build", "build", "--parallel", "8", "--target", "x"])"},
        {"cmake", R"(["--build", "build", "-j", "3"])", R"(["--build", "build", "-j", "3"])"},
        {"ctest", R"(["-j"])", R"(["-j", "8"])"},
        {"ninja", R"(["-C", "build"])", R"(["-j", "8", "-C", "build"])"},
        {"ninja", R"(["-j4"])", R"(["-j4"])"},
        // Nothing at all without a cap.
        {"swift", R"(["build"])", R"(["build"])", 0},
        {"make", R"(["-j"])", R"(["-j"])", 0},
    };
    Json requests = Json::array();
    for (const TuneCase& c : cases) {
        Json env = Json::object();
        // MAKEFLAGS is left out of the request, not sent empty, when the case names none.
        if (c.makeflags)
            env["MAKEFLAGS"] = c.makeflags;
        // The last two arguments are Swift's modules and frontends. They stay 2 and 4 even in the
        // cases with 0 jobs, which shows that a zero job count alone switches off Swift's flags
        // too.
        requests.push_back({{"expr", std::string("tune(") + Json(c.tool).dump() + ", " + c.args + ", "
                                         + std::to_string(c.jobs) + ", 2, 4)"},
                            {"env", env}});
    }
    const Json answers = test::evaluateInWrapper(requests);
    ASSERT_EQ(answers.size(), std::size(cases));
    // The expected text is parsed first, so the lists are compared element by element and the
    // spacing in the table doesn't matter.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(answers[i], Json::parse(cases[i].tuned)) << cases[i].tool << " " << cases[i].args;
}

// The arguments of present() are the command line, the short flags and the long flags. A short
// flag counts with a number attached, as in -j8, but not with other letters, as in -jx.
TEST(BuildCommands, AFlagCountsBeforeADoubleDashAndOutsideAnotherToolsOptions)
{
    // A flag after "--" belongs to someone else, and so does the word after -Xcc, which is that
    // option's value. A bare -X takes no value, so the -j after it counts. In the xcrun case -sdk
    // uses up "iphoneos" and -v stands alone, which leaves clang at index 3.
    const std::pair<const char*, bool> cases[] = {
        {R"(present(["-j8"], ["-j"], []))", true},
        {R"(present(["-jobs4"], ["-jobs"], []))", true},
        {R"(present(["-jx"], ["-j"], []))", false},
        {R"(present(["--jobs=3"], [], ["--jobs"]))", true},
        {R"(present(["--", "-j"], ["-j"], []))", false},
        {R"(present(["-Xcc", "-j"], ["-j"], []))", false},
        {R"(present(["-X", "-j"], ["-j"], []))", true},
        {R"(xcrun_tool(["-sdk", "iphoneos", "-v", "clang"]))", true},
    };
    Json requests = Json::array();
    // xcrun_tool() returns an index, so its expression is compared with 3 inside Python. That way
    // every answer is a boolean and one table serves both functions.
    for (const auto& [expr, expected] : cases)
        requests.push_back({{"expr", std::string(expr) + (std::string(expr).starts_with("xcrun") ? " == 3" : "")}});
    const Json answers = test::evaluateInWrapper(requests);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(answers[i], cases[i].second) << cases[i].first;
}

TEST(BuildCommands, ToolsStartedUnderneathLearnTheCapFromTheEnvironment)
{
    // The raw string needs its own delimiter: the text holds a parenthesis directly followed by a
    // quote, as in tune_environment(4)", which would end a plain raw string. A request with "read"
    // is answered with those variables as they stand after the call.
    const Json answers = test::evaluateInWrapper(Json::parse(R"JSON([
        {"expr": "tune_environment(4)", "env": {"GOFLAGS": "-mod=mod"},
         "read": ["MIROVANTI_BUILD_JOBS", "CARGO_BUILD_JOBS", "CMAKE_BUILD_PARALLEL_LEVEL", "GOFLAGS"]},
        {"expr": "tune_environment(4)", "env": {"GOFLAGS": "-p=2 -mod=mod", "CARGO_BUILD_JOBS": "1"},
         "read": ["CARGO_BUILD_JOBS", "GOFLAGS"]},
        {"expr": "tune_environment(0)", "env": {},
         "read": ["MIROVANTI_BUILD_JOBS", "CARGO_BUILD_JOBS", "CMAKE_BUILD_PARALLEL_LEVEL", "GOFLAGS"]}
    ])JSON"));
    // A value the agent set wins: CARGO_BUILD_JOBS stays 1, and GOFLAGS with its own -p=2 is
    // untouched. Other Go flags are kept and -p=4 is put behind them. With a cap of 0 nothing is
    // set, so the variables read back as null.
    EXPECT_EQ(answers, Json::parse(R"([
        {"MIROVANTI_BUILD_JOBS": "4", "CARGO_BUILD_JOBS": "4", "CMAKE_BUILD_PARALLEL_LEVEL": "4", "GOFLAGS": "-mod=mod -p=4"},
        {"CARGO_BUILD_JOBS": "1", "GOFLAGS": "-p=2 -mod=mod"},
        {"MIROVANTI_BUILD_JOBS": null, "CARGO_BUILD_JOBS": null, "CMAKE_BUILD_PARALLEL_LEVEL": null, "GOFLAGS": null}
    ])"));
}

} // namespace
