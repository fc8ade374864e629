// The session pane's trajectory tab in the built program: the test home holds
// a Claude Code transcript of the project folder, and a click on the
// composer's "Trajectory" switch shows its steps; a click on a row shows it
// in the inspector. Once in the light appearance and once in the dark one.

#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "core/Foundation/Json.h"
#include "core/Trajectory/ClaudeSessionIndex.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class TrajectoryEndToEnd : public test::EndToEndFixture {
protected:
    // A session with a prompt, a thought, tool calls (one failed) and replies.
    void writeTranscript(const QString& projectPath, const QString& id)
    {
        const QString folder = home.filePath(QStringLiteral(".claude/projects/") + ClaudeSessionIndex::slug(projectPath));
        QDir().mkpath(folder);
        QString lines = QStringLiteral(
            R"({"type":"system","uuid":"s0","timestamp":"2026-03-04T15:22:00.000Z","cwd":"$CWD","subtype":"init","content":"Claude Code started"}
{"type":"user","uuid":"u1","timestamp":"2026-03-04T15:22:01.200Z","cwd":"$CWD","promptId":"p1","message":{"role":"user","content":"Fix the login form: the submit button stays disabled"}}
{"type":"assistant","uuid":"t1","timestamp":"2026-03-04T15:22:02.400Z","cwd":"$CWD","message":{"model":"claude-opus-4-5","content":[{"type":"thinking","thinking":"The pending flag is never reset after a failure."}]}}
{"type":"assistant","uuid":"c1","timestamp":"2026-03-04T15:22:03.100Z","cwd":"$CWD","message":{"model":"claude-opus-4-5","content":[{"type":"tool_use","id":"toolu_1","name":"Read","input":{"file_path":"src/LoginForm.tsx"}}]}}
{"type":"user","uuid":"r1","timestamp":"2026-03-04T15:22:03.180Z","cwd":"$CWD","message":{"content":[{"type":"tool_result","tool_use_id":"toolu_1","content":"export function LoginForm() {}"}]}}
{"type":"assistant","uuid":"c2","timestamp":"2026-03-04T15:22:04.000Z","cwd":"$CWD","message":{"model":"claude-opus-4-5","content":[{"type":"tool_use","id":"toolu_2","name":"Bash","input":{"command":"npm test -- LoginForm"}}]}}
{"type":"user","uuid":"r2","timestamp":"2026-03-04T15:22:09.800Z","cwd":"$CWD","message":{"content":[{"type":"tool_result","tool_use_id":"toolu_2","content":"FAIL src/LoginForm.test.tsx","is_error":true}]}}
{"type":"assistant","uuid":"a1","timestamp":"2026-03-04T15:22:12.000Z","cwd":"$CWD","message":{"model":"claude-opus-4-5","usage":{"input_tokens":10,"output_tokens":200,"cache_read_input_tokens":5000},"content":[{"type":"text","text":"The pending flag is now reset in a finally block."}]}}
)");
        lines.replace(QStringLiteral("$CWD"), projectPath);
        QFile file(folder + QLatin1Char('/') + id + QStringLiteral(".jsonl"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines.toUtf8());
    }
};

} // namespace

TEST_F(TrajectoryEndToEnd, TheComposersSwitchShowsTheSessionsStepsAndARowClickInspectsIt)
{
    const QString id = QStringLiteral("4c1e2a9b-77aa-4000-8000-000000000001");
    seedProject(QStringLiteral("login"));
    writeTranscript(home.filePath(QStringLiteral("Developer/login")), id);
    skipEngineSetup();

    for (const char* appearance : { "light", "dark" }) {
        SCOPED_TRACE(appearance);
        if (QLatin1String(appearance) == QLatin1String("dark")) {
            program->sendSignal(SIGKILL);
            ASSERT_TRUE(program->waitForFinished(20000));
            program.reset();
            ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
            QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
        }
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("login"); }, 60000))
            << contextLog().toStdString();

        // The switch stands where it was left: on the chat at the first start, on the trajectory after it.
        const QString rows = id + QStringLiteral(" 8 rows");
        if (QLatin1String(appearance) == QLatin1String("light"))
            ASSERT_TRUE(clickDrawnUntil(QStringLiteral("composer Trajectory"),
                                        [&] { return note(QStringLiteral("trajectory")) == rows; }));
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("trajectory")) == rows; }, 30000))
            << contextLog().toStdString();

        // The first row is the setup record: the inspector shows it.
        ASSERT_TRUE(clickDrawnUntil(QStringLiteral("trajectory row"),
                                    [&] { return note(QStringLiteral("trajectory inspector")) == QLatin1String("Setup"); }));
        saveWindowPicture(QStringLiteral("end-to-end-trajectory-") + QLatin1String(appearance));
    }
}
