// The queue folder's files as the wrapper reads and writes them: the settings
// with their defaults, the fairness order over the job records, and the
// fairness file's upkeep.
#include "tests/core/BuildQueue/BuildQueueTestSupport.h"

#include <span>

using namespace mirovanti;

namespace {

// Points the wrapper's SETTINGS at a temporary file with the given text and returns what
// Settings() makes of it. Dumping the text as JSON turns it into a valid Python string. The core
// count is replaced by 'all' when it equals this machine's, so the expected values hold on any
// machine.
Json settingsAfterReading(const char* fileText)
{
    const Json request = {
        {"before",
         {"import tempfile, os", "SETTINGS = os.path.join(tempfile.mkdtemp(), 'settings.json')",
          std::string("open(SETTINGS, 'w').write(") + Json(fileText).dump() + ")"}},
        {"expr", "{k: v for k, v in vars(Settings()).items() if k != 'cores'} | "
                 "{'cores': 'all' if Settings().cores == (os.cpu_count() or 1) else Settings().cores}"}};
    return test::evaluateInWrapper(Json::array({request}))[0];
}

// A file that isn't a JSON object counts as empty, and one bad value doesn't spoil the others.
// Concurrency is held between 1 and 4, so -3 gives 1 and 9 gives 4, while a negative job count
// gives 0. Numbers in strings are read and fractions cut off: "8" gives 8 and 4.9 gives 4. A
// missing "enabled" means true, but a null or empty one means false.
TEST(BuildQueueFiles, SettingsFallBackKeyByKey)
{
    // The settings of an empty file. The second half of each case below lists only what differs
    // from these.
    const Json defaults = Json::parse(R"({"enabled": true, "concurrency": 2, "jobs": 0, "modules": 0,
        "frontends": 0, "max_load": 0.0, "background": false, "cores": "all"})");
    const std::pair<const char*, const char*> cases[] = {
        {"[1, 2]", "{}"},
        {"not json", "{}"},
        {"{}", "{}"},
        {R"({"jobs": "8", "maxLoad": null, "concurrency": 0})", R"({"jobs": 8, "concurrency": 1})"},
        {R"({"concurrency": -3, "jobs": -2})", R"({"concurrency": 1})"},
        {R"({"concurrency": 9, "enabled": 0, "background": "yes", "cores": -3, "maxLoad": "2.5", "swiftModules": 2.9})",
         R"({"concurrency": 4, "enabled": false, "background": true, "cores": 1, "max_load": 2.5, "modules": 2})"},
        {R"({"enabled": null, "jobs": true, "swiftFrontends": "x", "maxLoad": "NaN"})", R"({"enabled": false})"},
        {R"({"enabled": "", "jobs": 4.9, "concurrency": "3"})", R"({"enabled": false, "jobs": 4, "concurrency": 3})"},
    };
    for (const auto& [file, changes] : cases) {
        Json expected = defaults;
        // Lays the case's changes over the defaults, so the comparison covers every setting and
        // not just the ones named.
        expected.update(Json::parse(changes));
        EXPECT_EQ(settingsAfterReading(file), expected) << file;
    }
}

// Records of this very process, so each is live unless given another start time.
const char* const fairnessSetup[] = {
    "import os, json, tempfile, time",
    "QUEUE = tempfile.mkdtemp()",
    "JOBS = os.path.join(QUEUE, 'jobs')",
    "os.makedirs(JOBS)",
    "me = identity(os.getpid())",
    "def put(id, project, state, queued, started=None):\n"
    "    r = {'id': id, 'pid': os.getpid(), 'processStarted': (started or me)[0],\n"
    "         'processMicroseconds': (started or me)[1], 'projectID': project, 'cwd': '/w',\n"
    "         'state': state, 'queuedAt': queued}\n"
    "    json.dump(r, open(os.path.join(JOBS, id + '.json'), 'w'))\n"
    "    return r",
};

// A case that runs the setup's statements, then its own, then evaluates.
Json wrapperCase(std::span<const char* const> setup, std::vector<std::string> before, const std::string& expr)
{
    // The statements run in order, and the case's own come last because they use names the setup
    // defines, such as put(), QUEUE or the fake clock.
    Json statements = Json::array();
    for (const char* line : setup)
        statements.push_back(line);
    // The case's statements were passed by value, so they can be moved; the setup is shared
    // between cases and is copied.
    for (std::string& line : before)
        statements.push_back(std::move(line));
    return {{"before", statements}, {"expr", expr}};
}

// Each case runs the setup again and so gets a queue folder of its own; records written by one are
// not seen by another.
Json fairnessCase(std::vector<std::string> before, const std::string& expr)
{
    return wrapperCase(fairnessSetup, std::move(before), expr);
}

// A has one command running and B none, so b1 goes first although it was queued last, at 9.0.
// Within A the queue time decides, a2 before a3. That gives 0, 1 and 2 requests ahead.
TEST(BuildQueueFiles, TheProjectWithFewerRunningCommandsGoesFirst)
{
    // If the stale 'old' were counted, B would have one running command just like A and would lose
    // its lead. The broken file checks that an unreadable record is passed over.
    const std::vector<std::string> records = {
        "a1 = put('a1', 'A', 'running', 1.0)", "a2 = put('a2', 'A', 'waiting', 2.0)",
        "a3 = put('a3', 'A', 'waiting', 3.0)", "b1 = put('b1', 'B', 'waiting', 9.0)",
        // Another process once had this pid: it counts neither as running nor as waiting.
        "put('old', 'B', 'running', 0.5, (me[0] - 100, 0))", "put('gone', 'C', 'waiting', 0.1, (me[0] - 100, 0))",
        "open(os.path.join(JOBS, 'broken.json'), 'w').write('{')",
    };
    // A request that isn't in the folder, or no record at all, has nobody ahead of it, so such a
    // command is not held back by the order.
    const Json answers = test::evaluateInWrapper(Json::array({
        fairnessCase(records, "[requests_before(b1), requests_before(a2), requests_before(a3)]"),
        fairnessCase(records, "requests_before({'id': 'not-listed'})"),
        fairnessCase(records, "requests_before(None)"),
    }));
    EXPECT_EQ(answers, Json::parse("[[0, 1, 2], 0, 0]"));
}

// Nothing is running, so the projects are level and fairness.json decides. C's entry is not a time
// and counts as never admitted, which puts it first; A was admitted 100 seconds ago and B 10. The
// order c, a, b is the reverse of what the queue times 9, 5 and 1 would give.
TEST(BuildQueueFiles, BetweenEqualProjectsTheOneAdmittedLongestAgoGoesFirst)
{
    const std::vector<std::string> records = {
        "now = time.time()",
        "json.dump({'A': now - 100, 'B': now - 10, 'C': 'not a time'}, open(os.path.join(QUEUE, 'fairness.json'), 'w'))",
        "b = put('b', 'B', 'waiting', 1.0)", "a = put('a', 'A', 'waiting', 5.0)",
        "c = put('c', 'C', 'waiting', 9.0)",
    };
    const Json answers = test::evaluateInWrapper(Json::array({
        fairnessCase(records, "[requests_before(c), requests_before(a), requests_before(b)]"),
    }));
    EXPECT_EQ(answers, Json::parse("[[0, 1, 2]]"));
}

// Without a project id the working folder serves as the key, so "/w" is what gets noted. An entry
// exactly 86400 seconds old is already dropped, while the one from 5 seconds ago stays.
TEST(BuildQueueFiles, AnAdmissionDropsEntriesADayOldOrNotATime)
{
    const Json answers = test::evaluateInWrapper(Json::array({fairnessCase(
        {"now = time.time()",
         "json.dump({'old': now - 86400, 'bad': 'x', 'A': now - 5}, open(os.path.join(QUEUE, 'fairness.json'), 'w'))",
         "note_admission({'projectID': None, 'cwd': '/w'})"},
        "sorted(json.load(open(os.path.join(QUEUE, 'fairness.json'))).keys()) + "
        "[oct(os.stat(os.path.join(QUEUE, 'fairness.json')).st_mode & 0o777)] + "
        "[n for n in os.listdir(QUEUE) if n.endswith('.tmp')]")}));
    // One flat list: the sorted keys, with "/" sorting before "A", then the file's mode, then the
    // names of leftover .tmp files, of which there must be none.
    EXPECT_EQ(answers, Json::parse(R"([["/w", "A", "0o600"]])"));
}

} // namespace

namespace {

// The wait on a clock of its own: sleeping moves it on, and `at` runs
// changes of the queue at given moments.
const char* const waitSetup[] = {
    "import os, json, tempfile, fcntl",
    "QUEUE = tempfile.mkdtemp()",
    "JOBS = os.path.join(QUEUE, 'jobs')",
    "SETTINGS = os.path.join(QUEUE, 'settings.json')",
    "json.dump({'concurrency': 1, 'jobs': 4, 'cores': 8, 'maxLoad': 2.0}, open(SETTINGS, 'w'))",
    "class Clock:\n"
    "    def __init__(self):\n"
    "        self.now = 0.0\n"
    "        self.at = {}\n"
    "    def monotonic(self):\n"
    "        return self.now\n"
    "    def time(self):\n"
    "        return 1.7e9 + self.now\n"
    "    def sleep(self, seconds):\n"
    "        self.now += seconds\n"
    "        for moment in [m for m in self.at if m <= self.now]:\n"
    "            self.at.pop(moment)()",
    "time = Clock()",
    "said = []",
    "def say(text):\n    said.append(text)",
    "held = os.open(os.path.join(QUEUE, 'build-0.lock'), os.O_RDWR | os.O_CREAT, 0o600)",
    "fcntl.flock(held, fcntl.LOCK_EX)",
    "class NoRecord:\n    record = None\n    def write(self, **changes):\n        pass",
};

// The setup holds the only slot's lock through a descriptor of its own. An flock conflicts between
// separately opened descriptors even in one process, so the wait sees the slot as taken until the
// case closes it.
Json waitCase(std::vector<std::string> before, const std::string& expr)
{
    return wrapperCase(waitSetup, std::move(before), expr);
}

TEST(BuildQueueWait, AWaitAnnouncesChangedReasonsAndGivesUpAfterTwentyMinutes)
{
    // In the first case the lock is never released, so the wait runs to its end; twenty minutes
    // pass only on the fake clock. In the second, a higher limit at 20 seconds opens a second
    // slot, but the load of 9.5 is over the maximum of 2.0 and keeps it shut. Closing the lock at
    // 25 seconds leaves nothing running, and the command is let in despite the load.
    const Json answers = test::evaluateInWrapper(Json::array({
        waitCase({"waiting = Wait(NoRecord())", "waiting.run()"},
                 "[said, waiting.slot is None, waiting.governed, time.now]"),
        // The limit rises while the load is high, then the slot frees.
        waitCase({"load_average = lambda: 9.5",
                  "time.at[20.0] = lambda: json.dump({'concurrency': 2, 'maxLoad': 2.0, 'cores': 8}, open(SETTINGS, 'w'))",
                  "time.at[25.0] = lambda: os.close(held)",
                  "waiting = Wait(NoRecord())", "waiting.run()"},
                 "[said, waiting.slot is not None, os.environ['MIROVANTI_BUILD_OWNER'].endswith(':' + QUEUE), time.now]"),
    }));
    // Checked before the references below are taken into the answers.
    ASSERT_EQ(answers.size(), 2u);
    const Json& limit = answers[0][0];
    const std::string full = " — 1 agent build already running across projects (limit 1)";
    // The first notice, one every 2 minutes from 2 to 20, which makes 10, and the line about
    // giving up: 12 in all.
    ASSERT_EQ(limit.size(), 12u) << limit.dump();
    EXPECT_EQ(limit[0], "mirovanti: waiting for a build slot" + full
                            + ". It starts by itself when there is room: wait for it, do not retry or cancel it, and "
                              "if your tool has a time limit run it in the background.");
    EXPECT_EQ(limit[1], "mirovanti: still queued after 2m00s" + full + ".");
    EXPECT_EQ(limit[10], "mirovanti: still queued after 20m00s" + full + ".");
    EXPECT_EQ(limit[11], "mirovanti: build slot wait exceeded 20 minutes; continuing without a slot");
    // The wait ended without a slot.
    EXPECT_EQ(answers[0][1], true);
    EXPECT_EQ(answers[0][2], true) << "it still runs governed";
    // Exactly 20 times 60 seconds: the last notice and the end of the wait fall on the same
    // moment.
    EXPECT_EQ(answers[0][3], 1200.0);

    // A reason that changes is told once 15 s have passed since the last line.
    EXPECT_EQ(answers[1][0], Json::array({"mirovanti: waiting for a build slot" + full
                                              + ". It starts by itself when there is room: wait for it, do not "
                                                "retry or cancel it, and if your tool has a time limit run it in the "
                                                "background.",
                                          "mirovanti: still queued after 0m20s — this computer is busy (load 9.5 on 8 cores)."}));
    EXPECT_EQ(answers[1][1], true) << "admitted once no slot is in use, whatever the load";
    // On admission the owner variable is set, and it ends with the path of the queue that gave the
    // slot.
    EXPECT_EQ(answers[1][2], true);
    // Let in at the very moment the lock was released, not at some later check.
    EXPECT_EQ(answers[1][3], 25.0);
}

} // namespace
