// Compaction of a Codex thread through the app-server: the reading of its
// lines, the exchange's state, and whole runs against the fake server.

#include "core/Engines/CodexCompact.h"
#include "tests/support/FakeEngines.h"
#include "core/Host/HostStream.h"
#include "core/Host/LocalHost.h"

using namespace mirovanti;
using namespace mirovanti::test;
using Outcome = CodexCompact::Outcome;
using SignalKind = CodexCompact::Signal::Kind;

namespace {

const QString compactThread = QStringLiteral("0199a000-0000-7000-8000-00000000c0de");

TEST(CodexCompactLines, Classification)
{
    using Signal = CodexCompact::Signal;
    // The fields of a signal are its kind, the request id, the turn's status, a message and
    // whether a retry follows. An empty signal stands for a line that does not matter to the
    // exchange. A line with a method is not an answer even if it carries an id, and an id given as
    // text does not count as one. An error object without a message is described by its code, and
    // a willRetry that is not a boolean counts as false.
    const struct {
        const char* line;
        Signal signal;
    } cases[] = {
        {"not json", {}},
        {"[1, 2]", {}},
        {R"({"method": "item/started", "params": {"item": {"type": "contextCompaction"}}})", {SignalKind::compactionStarted}},
        {R"({"method": "item/completed", "params": {"item": {"type": "contextCompaction"}}})", {SignalKind::compactionCompleted}},
        {R"({"method": "item/started", "params": {"item": {"type": "agentMessage"}}})", {}},
        {R"({"method": "item/completed", "params": {"item": {"type": 7}}})", {}},
        {R"({"method": "item/started", "params": "x"})", {}},
        {R"({"method": "thread/compacted", "params": {}})", {SignalKind::contextCompacted}},
        {R"({"method": "turn/completed", "params": {"turn": {"status": "failed", "error": {"message": "too big"}}}})",
         {SignalKind::turnCompleted, 0, "failed", QStringLiteral("too big")}},
        {R"({"method": "turn/completed"})", {SignalKind::turnCompleted}},
        {R"({"method": "error", "params": {"error": {"message": "stream lost"}, "willRetry": true}})",
         {SignalKind::error, 0, {}, QStringLiteral("stream lost"), true}},
        {R"({"method": "error", "params": {"willRetry": "yes"}})",
         {SignalKind::error, 0, {}, QStringLiteral("Codex reported an error.")}},
        {R"({"method": "thread/status/changed", "id": 2})", {}},
        {R"({"method": 5})", {}},
        {R"({"id": 2, "result": {}})", {SignalKind::response, 2}},
        {R"({"id": 2, "error": "text"})", {SignalKind::response, 2}},
        {R"({"id": 2, "error": {"code": -32600, "message": "no rollout found"}})",
         {SignalKind::response, 2, {}, QStringLiteral("no rollout found")}},
        {R"({"id": 2, "error": {"code": -32600}})", {SignalKind::response, 2, {}, QStringLiteral("error -32600")}},
        {R"({"id": 3, "error": {}})", {SignalKind::response, 3, {}, QStringLiteral("error ")}},
        {R"({"id": "2", "result": {}})", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodexCompact::classify(c.line), c.signal) << c.line;
}

TEST(CodexCompactLines, Requests)
{
    // The bytes are compared exactly: one JSON object per line, keys in alphabetical order, a line
    // feed after each. The ids 1, 2 and 3 are what answers are matched by later. The initialized
    // line is a notification, so it has no id and gets no answer.
    EXPECT_EQ(CodexCompact::openingRequests(QStringLiteral("t-1"), QStringLiteral("0.9")),
              "{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"mirovanti\","
              "\"title\":\"Mirovanti\",\"version\":\"0.9\"}}}\n"
              "{\"jsonrpc\":\"2.0\",\"method\":\"initialized\"}\n"
              "{\"id\":2,\"jsonrpc\":\"2.0\",\"method\":\"thread/resume\",\"params\":{\"excludeTurns\":true,\"threadId\":\"t-1\"}}\n");
    EXPECT_EQ(CodexCompact::compactRequest(QStringLiteral("t-1")),
              "{\"id\":3,\"jsonrpc\":\"2.0\",\"method\":\"thread/compact/start\",\"params\":{\"threadId\":\"t-1\"}}\n");
}

// The exchange over a finished stream of output, read at once on this thread.
struct CompactExchange {
    Outcome outcome;
    // One entry per write, in order. The opening requests go out together and count as one entry.
    std::vector<QByteArray> sent;
};

// With ends set to false the stream stays open after the last chunk, and a run without a result
// can then end through the time limit alone.
CompactExchange compactOver(const std::vector<QByteArray>& chunks, bool ends = true, int timeLimitMs = 5000)
{
    const auto output = HostByteStream::create();
    for (const QByteArray& chunk : chunks)
        output->yield(chunk);
    if (ends)
        output->finish();
    CompactExchange exchange;
    // The callback takes the place of the process's standard input and collects what would be
    // written to it.
    exchange.outcome = CodexCompact::drive(
        compactThread, QStringLiteral("1"), output, [&](const QByteArray& data) { exchange.sent.push_back(data); },
        std::chrono::milliseconds(timeLimitMs));
    return exchange;
}

// The answer to thread/resume, which has id 2. It triggers the compaction request, so the signals
// in these tests matter from here on.
const QByteArray resumed = R"({"id": 2, "result": {"thread": {}}})" "\n";
const QByteArray compactStarted = R"({"method": "item/started", "params": {"item": {"type": "contextCompaction"}}})" "\n";
const QByteArray turnDone = R"({"method": "turn/completed", "params": {"turn": {"status": "completed"}}})" "\n";

TEST(CodexCompactExchange, SuccessNeedsTheRequestASignalAfterItAndACompletedTurn)
{
    const CompactExchange done = compactOver({R"({"id": 1, "result": {}})" "\n", resumed, R"({"id": 3, "result": {}})" "\n",
                                              compactStarted, turnDone});
    EXPECT_EQ(done.outcome, Outcome::compacted());
    // The opening requests, then the compaction request once id 2 is answered. The answer to id 3
    // is not needed for success, as the tests below leave it out.
    ASSERT_EQ(done.sent.size(), 2u);
    EXPECT_EQ(done.sent[0], CodexCompact::openingRequests(compactThread, "1"));
    EXPECT_EQ(done.sent[1], CodexCompact::compactRequest(compactThread));

    // A compaction signal before the request does not count; an earlier turn end is ignored.
    EXPECT_EQ(compactOver({compactStarted, turnDone, resumed, turnDone}).outcome,
              Outcome::failed(QStringLiteral("Codex compaction ended with status completed.")));
    // A turn that ends without a status is reported as unknown.
    EXPECT_EQ(compactOver({resumed, R"({"method": "turn/completed", "params": {}})" "\n"}).outcome,
              Outcome::failed(QStringLiteral("Codex compaction ended with status unknown.")));
}

TEST(CodexCompactExchange, TheCompactionIsRequestedOnce)
{
    // The second answer to id 2 must not send the request again. The thread/compacted notification
    // is enough as a signal, without any item lines.
    const CompactExchange twice = compactOver({resumed, resumed, R"({"method": "thread/compacted"})" "\n", turnDone});
    EXPECT_EQ(twice.outcome, Outcome::compacted());
    EXPECT_EQ(twice.sent.size(), 2u);
}

TEST(CodexCompactExchange, LinesAcrossChunks)
{
    // One line split over two chunks; several lines in one chunk, the
    // request sent between them; a last turn end without its line feed.
    const QByteArray all = resumed + compactStarted + turnDone.chopped(1);
    // The first cut falls inside the 36 bytes of the resume answer. The second chunk brings its
    // remaining 26 bytes and the first 14 of the next line, so two lines have to be put together
    // from parts.
    const CompactExchange split = compactOver({all.left(10), all.mid(10, 40), all.mid(50)});
    EXPECT_EQ(split.outcome, Outcome::compacted());
    EXPECT_EQ(split.sent.size(), 2u);
}

TEST(CodexCompactExchange, Errors)
{
    const QByteArray retried = R"({"method": "error", "params": {"error": {"message": "reconnecting"}, "willRetry": true}})" "\n";
    const QByteArray final_ = R"({"method": "error", "params": {"error": {"message": "context too large"}, "willRetry": false}})" "\n";
    // An error that Codex will retry does not spoil a run that completes afterwards.
    EXPECT_EQ(compactOver({resumed, retried, compactStarted, turnDone}).outcome, Outcome::compacted());
    // An error without a retry decides the outcome, even when a compaction signal and a completed
    // turn follow.
    EXPECT_EQ(compactOver({resumed, final_, compactStarted, turnDone}).outcome,
              Outcome::failed(QStringLiteral("context too large")));
    // The message of the failed turn takes precedence over the error reported before it.
    EXPECT_EQ(compactOver({resumed, final_,
                           R"({"method": "turn/completed", "params": {"turn": {"status": "failed", "error": {"message": "boom"}}}})" "\n"})
                  .outcome,
              Outcome::failed(QStringLiteral("boom")));
    // A failed answer ends the exchange at once, and its id selects the request named in the
    // message: 2 is thread/resume, 1 is initialize and 3 is thread/compact/start.
    EXPECT_EQ(compactOver({R"({"id": 2, "error": {"code": -32600}})" "\n"}).outcome,
              Outcome::failed(QStringLiteral("Codex thread/resume failed: error -32600")));
    EXPECT_EQ(compactOver({R"({"id": 1, "error": {"message": "bad client"}})" "\n"}).outcome,
              Outcome::failed(QStringLiteral("Codex initialize failed: bad client")));
    EXPECT_EQ(compactOver({resumed, R"({"id": 3, "error": {"message": "thread busy"}})" "\n"}).outcome,
              Outcome::failed(QStringLiteral("Codex thread/compact/start failed: thread busy")));
    // Lines that cannot be read are skipped, so what is reported is the end of the stream.
    EXPECT_EQ(compactOver({"not json\n", "[]\n"}).outcome,
              Outcome::failed(QStringLiteral("Codex app-server exited before the compaction finished.")));
    // When the stream ends after a final error, that error is reported rather than the early exit,
    // since it tells more.
    EXPECT_EQ(compactOver({resumed, final_}).outcome, Outcome::failed(QStringLiteral("context too large")));
    // The stream is left open, so the limit of 100 ms is what ends the exchange.
    EXPECT_EQ(compactOver({resumed}, false, 100).outcome, Outcome::timedOut());
}

// Whole runs against the fake app-server.
class CodexCompactRun : public FakeEngines {
protected:
    void SetUp() override { useFakePrograms(); }

    // Starts a run and waits for its outcome. The tests vary the time limit and the program to
    // start.
    Outcome compacted(int timeLimitMs = 20000, const QString& executable = fake("codex"))
    {
        QFuture<Outcome> future = CodexCompact::run(executable, processEnvironment(), compactThread, dir.path(),
                                                    QStringLiteral("2.0"), std::chrono::milliseconds(timeLimitMs),
                                                    LocalHost::shared());
        // The wait is longer than the default limit of 20 seconds, so a hanging run ends by its
        // own time limit before the test gives up on it.
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 60000));
        return future.result();
    }
};

TEST_F(CodexCompactRun, ResumeCompactAndTurnCompleted)
{
    // The id placeholder has to come out as the number of the request, because an id given as text
    // is not taken for an answer. The short sleep puts time between the start and the end of the
    // compaction, so its lines do not arrive all at once.
    scenario(Json::parse(R"({"codex": {"appServer": {"answers": {
        "thread/resume": [{"stdout": {"id": "{id}", "result": {"thread": {"id": "t"}}}}],
        "thread/compact/start": [
            {"stdout": {"id": "{id}", "result": {}}},
            {"stdout": {"method": "turn/started", "params": {"turn": {"status": "inProgress"}}}},
            {"stdout": {"method": "item/started", "params": {"item": {"type": "contextCompaction", "id": "c"}}}},
            {"sleep": 0.1},
            {"stdout": {"method": "item/completed", "params": {"item": {"type": "contextCompaction", "id": "c"}}}},
            {"stdout": {"method": "turn/completed", "params": {"turn": {"status": "completed", "error": null}}}}]}}}})"));
    EXPECT_EQ(compacted(), Outcome::compacted());
    const std::vector<Json> read = stdinLines();
    // The four lines are initialize, initialized, thread/resume and thread/compact/start, so the
    // last two sit at index 2 and 3.
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[2].at("method"), "thread/resume");
    // Compared as JSON, so the order of the keys does not matter. The id repeats the value of
    // compactThread and has to change with it.
    EXPECT_EQ(read[2].at("params"), Json::parse(R"({"threadId": "0199a000-0000-7000-8000-00000000c0de", "excludeTurns": true})"));
    EXPECT_EQ(read[3].at("method"), "thread/compact/start");
    const Json start = starts().at(0);
    EXPECT_EQ(argv(start), (QStringList {"app-server", "--listen", "stdio://"}));
    // The temporary folder may lie behind a symbolic link, so the working directory is compared
    // with the resolved path.
    EXPECT_EQ(QString::fromStdString(start.at("cwd").get<std::string>()), QFileInfo(dir.path()).canonicalFilePath());
    EXPECT_TRUE(enginesGone(log()));
}

TEST_F(CodexCompactRun, FailuresOfTheServer)
{
    // The server accepts the request and completes the turn but never mentions a compaction, which
    // must not pass for success.
    scenario(Json::parse(R"({"codex": {"appServer": {"answers": {
        "thread/resume": [{"stdout": {"id": "{id}", "result": {}}}],
        "thread/compact/start": [{"stdout": {"id": "{id}", "result": {}}},
            {"stdout": {"method": "turn/completed", "params": {"turn": {"status": "completed"}}}}]}}}})"));
    EXPECT_EQ(compacted(), Outcome::failed(QStringLiteral("Codex compaction ended with status completed.")));

    scenario(Json::parse(R"({"codex": {"appServer": {"answers": {
        "thread/resume": [{"stdout": {"id": "{id}", "error": {"code": -32600}}}]}}}})"));
    EXPECT_EQ(compacted(), Outcome::failed(QStringLiteral("Codex thread/resume failed: error -32600")));

    // Unscripted, the server answers as the real one does for a thread it does not know.
    scenario(Json::object());
    EXPECT_EQ(compacted(), Outcome::failed(QStringLiteral("Codex thread/resume failed: no rollout found for thread id ")
                                           + compactThread));

    // Exit code 127 is what a shell or env returns for a command it cannot find, so it is reported
    // as a missing installation. Exit code 1 below is an ordinary early exit.
    scenario(Json::parse(R"({"codex": {"appServer": {"start": [{"exit": 127}]}}})"));
    EXPECT_EQ(compacted(), Outcome::failed(QStringLiteral("Codex is not installed.")));
    scenario(Json::parse(R"({"codex": {"appServer": {"start": [{"exit": 1}]}}})"));
    EXPECT_EQ(compacted(), Outcome::failed(QStringLiteral("Codex app-server exited before the compaction finished.")));
    EXPECT_TRUE(enginesGone(log()));
}

TEST_F(CodexCompactRun, ASilentServerTimesOutAndIsReaped)
{
    // The empty list leaves thread/resume without an answer, so the compaction is never requested
    // and the run lasts until its limit of one second.
    scenario(Json::parse(R"({"codex": {"appServer": {"answers": {"thread/resume": []}}}})"));
    EXPECT_EQ(compacted(1000), Outcome::timedOut());
    const std::vector<Json> started = starts();
    ASSERT_EQ(started.size(), 1u);
    const qint32 pid = started.front().at("pid").get<qint32>();
    // The process must have ended and also been collected by its parent, since a zombie still
    // holds its pid. This may happen shortly after the outcome is known, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return processGone(pid) && !isZombie(pid); }));
}

TEST_F(CodexCompactRun, AServerThatCannotStart)
{
    // The script itself can be started, but env then fails to find the interpreter. The message
    // has to name that interpreter instead of calling Codex missing.
    const QString needsNode = writeExecutable(dir.path() + QStringLiteral("/bin"), QStringLiteral("codex"),
                                              "#!/usr/bin/env no-such-interpreter\n");
    EXPECT_EQ(compacted(2000, needsNode),
              Outcome::failed(QStringLiteral("Codex needs no-such-interpreter, which is not installed.")));
    // A newly created file has no execute permission, so here the start itself fails and no
    // process ever runs.
    const QString notExecutable = dir.path() + QStringLiteral("/plain-file");
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(compacted(2000, notExecutable), Outcome::failed(QStringLiteral("Could not start codex app-server.")));
}

} // namespace
