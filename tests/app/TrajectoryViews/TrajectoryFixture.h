/*
 * Gives each test a project of its own on disk and builds transcript lines in memory. A test joins
 * lines from the builders, hands them to write() under a session id, calls open() and waits with
 * loaded() before it reads events from the store. The builders share at() for times and line() for
 * the path and the line end, so a transcript is simply their results added together. The random
 * project id makes the folder unique and is also the key under which TearDown drops the store
 * again.
 */
#pragma once

// A project whose folder has Claude Code transcripts in the test home, and
// the lines of a real-looking session: a setup record, prompts, thinking,
// replies with usage, tool calls with results (one failed) and a subagent step.

#include "app/Trajectory/TrajectoryStore.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace mirovanti::test {

class TrajectoryFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The order matters: the store goes first, then work still running on the global pool
        // ends, and only then is the folder deleted, so no pool task finds its files gone halfway.
        TrajectoryStore::forget(projectID);
        QThreadPool::globalInstance()->waitForDone();
        // No event loop runs here, so objects passed to deleteLater() are deleted by hand, after
        // the wait so that those released by pool tasks are included.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir(folder()).removeRecursively();
    }

    QString folder() const { return home() + "/.claude/projects/" + ClaudeSessionIndex::slug(project); }
    QString transcript(const QString& id) const { return folder() + "/" + id + ".jsonl"; }

    void write(const QString& id, const QByteArray& bytes) const
    {
        QDir().mkpath(folder());
        QFile file(transcript(id));
        // A failed assertion returns from write() only, and the test itself goes on. WriteOnly
        // truncates, so a second write with the same id replaces the transcript.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // The time `ms` milliseconds into the session.
    static QString at(qint64 ms)
    {
        // Counts from 15:22:00 UTC, so at(1200) ends in "15:22:01.200Z".
        return QDateTime(QDate(2026, 3, 4), QTime(15, 22), Qt::UTC).addMSecs(ms).toString(Qt::ISODateWithMs);
    }

    // Takes its argument by value because replace() changes it in place. Nothing is escaped for
    // JSON, so texts given to the builders must not hold bare quotes or backslashes.
    QByteArray line(QString json) const { return json.replace("$CWD", project).toUtf8() + "\n"; }

    QByteArray system(const QString& uuid, qint64 ms, const QString& text) const
    {
        return line(QStringLiteral(R"({"type":"system","uuid":"%1","timestamp":"%2","cwd":"$CWD","subtype":"init","content":"%3"})")
                        .arg(uuid, at(ms), text));
    }
    QByteArray prompt(const QString& uuid, qint64 ms, const QString& text) const
    {
        return line(QStringLiteral(R"({"type":"user","uuid":"%1","timestamp":"%2","cwd":"$CWD","promptId":"p-%1",)"
                                   R"("message":{"role":"user","content":"%3"}})")
                        .arg(uuid, at(ms), text));
    }
    QByteArray thought(const QString& uuid, qint64 ms, const QString& text) const
    {
        return line(QStringLiteral(R"({"type":"assistant","uuid":"%1","timestamp":"%2","cwd":"$CWD","message":{)"
                                   R"("model":"claude-opus-4-5","content":[{"type":"thinking","thinking":"%3"}]}})")
                        .arg(uuid, at(ms), text));
    }
    QByteArray reply(const QString& uuid, qint64 ms, const QString& text, bool sidechain = false) const
    {
        // The markers are matched by number, not by place: %4 comes first in the text but takes
        // the last argument. It stands without quotes to become a JSON boolean.
        return line(QStringLiteral(R"({"type":"assistant","uuid":"%1","timestamp":"%2","cwd":"$CWD","isSidechain":%4,)"
                                   R"("message":{"model":"claude-opus-4-5","usage":{"input_tokens":10,"output_tokens":200,)"
                                   R"("cache_read_input_tokens":5000,"cache_creation_input_tokens":300},)"
                                   R"("content":[{"type":"text","text":"%3"}]}})")
                        .arg(uuid, at(ms), text, sidechain ? "true" : "false"));
    }
    QByteArray call(const QString& uuid, qint64 ms, const QString& id, const QString& name, const QString& input) const
    {
        // The input is inserted without quotes, so it has to be a complete JSON value such as
        // {"command":"npm test"}.
        return line(QStringLiteral(R"({"type":"assistant","uuid":"%1","timestamp":"%2","cwd":"$CWD","message":{)"
                                   R"("model":"claude-opus-4-5","content":[{"type":"tool_use","id":"%3","name":"%4","input":%5}]}})")
                        .arg(uuid, at(ms), id, name, input));
    }
    QByteArray result(const QString& uuid, qint64 ms, const QString& id, const QString& output, bool error = false) const
    {
        // The id must repeat the one given to call(), as that is what links a result to its call.
        return line(QStringLiteral(R"({"type":"user","uuid":"%1","timestamp":"%2","cwd":"$CWD","message":{"content":)"
                                   R"([{"type":"tool_result","tool_use_id":"%3","content":"%4","is_error":%5}]}})")
                        .arg(uuid, at(ms), id, output, error ? "true" : "false"));
    }

    // A session of two turns with every kind of step.
    QByteArray session() const
    {
        // Fifteen lines give fifteen events, the count tests pass to loaded(). s0 comes before the
        // first prompt and has no step number; counted from u1, c3 is step 7 and a1 is step 9 of
        // turn 1. The expected durations, totals and search hits follow from these lines, so a
        // change here means changing them too.
        return system("s0", 0, "Claude Code started in the project folder")
            + prompt("u1", 1200, "Fix the login form: the submit button stays disabled after a failed attempt")
            + thought("t1", 2400, "The button state probably comes from the form's pending flag; look at LoginForm first.")
            + call("c1", 3100, "toolu_1", "Read", R"({"file_path":"src/LoginForm.tsx"})")
            + result("r1", 3180, "toolu_1", "export function LoginForm() { const [pending, setPending] = useState(false) }")
            + call("c2", 4000, "toolu_2", "Bash", R"({"command":"npm test -- LoginForm"})")
            + result("r2", 9800, "toolu_2", "FAIL src/LoginForm.test.tsx: expected button to be enabled", true)
            + call("c3", 10500, "toolu_3", "Edit", R"({"file_path":"src/LoginForm.tsx","old_string":"x","new_string":"y"})")
            + result("r3", 10540, "toolu_3", "The file src/LoginForm.tsx has been updated.")
            + reply("a1", 12000, "The pending flag is now reset in the finally block, so the button comes back.")
            + prompt("u2", 70000, "Run the whole suite")
            + call("c4", 71000, "toolu_4", "Bash", R"({"command":"npm test"})")
            + result("r4", 96000, "toolu_4", "Tests: 128 passed, 128 total")
            + reply("a2", 97500, "A subagent checked the other forms for the same pattern.", true)
            + reply("a3", 98000, "All 128 tests pass.");
    }

    TrajectoryStore& open() { return TrajectoryStore::store(projectID, project); }

    // The store has the session selected and read, with that many events.
    static bool loaded(TrajectoryStore& store, const QString& id, std::size_t count)
    {
        // The id and the count are checked as well as the loading flag, since a store that has not
        // begun to read is not loading either.
        return waitUntil(
            [&] { return store.selectedSessionID() == id && !store.isLoading() && store.events().size() == count; });
    }

    // Must stay above the path, which is built from it: members are initialised in the order of
    // their declaration.
    const QUuid projectID = QUuid::createUuid();
    const QString project = home() + "/work/shop " + projectID.toString(QUuid::WithoutBraces).left(8);
};

} // namespace mirovanti::test
