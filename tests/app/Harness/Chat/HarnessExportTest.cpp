/*
 * Checks the text that a conversation turns into as Markdown, as JSON and as a hand-off to a next
 * session. Each test takes a session from the fixture, fills its rows through setItems, the
 * session core or the archive on disk, and passes it to HarnessExport with a fixed Project.
 * Markdown is mostly compared as whole text and JSON is parsed first, so a change in wording,
 * spacing or keys shows up here. The time of export differs between runs and is replaced before
 * whole texts are compared.
 */
#include "tests/app/Harness/HarnessFixture.h"
#include "tests/support/TestEnvironment.h"

#include "app/Harness/Chat/HarnessExport.h"
#include "app/Engines/ThreadRoleLabel.h"
#include "core/Models/AppPaths.h"
#include "app/Models/Project.h"
#include "core/Session/SessionCore.h"
#include "core/Session/TurnEndSteps.h"
#include "core/Sessions/SessionArchive.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Only the name and the path appear in the export. This path is made up, so tests that use the
// archive pass the fixture's own projectPath() to the store.
Project exportProject()
{
    Project project;
    project.name = QStringLiteral("app");
    project.path = QStringLiteral("/work/app");
    return project;
}

// The input has to be valid JSON, as parse throws on anything else. An empty result stands for a
// tool that returned no text.
HarnessItem exportTool(const QString& id, const QString& name, const char* input, HarnessItem::Status status,
                       const QString& result)
{
    return HarnessItem({.id = id, .kind = HarnessItem::Kind::tool, .name = name, .input = Json::parse(input),
                        .status = status, .result = result});
}

// The export's own clock is left out of comparisons.
QString withoutExportTime(QString text)
{
    // The pattern stops at the end of the line, so everything after the time is still compared.
    return text.replace(QRegularExpression(QStringLiteral("- Exported: [^\\n]*")), QStringLiteral("- Exported: NOW"));
}

// A file that cannot be opened reads as an empty string, which then fails the caller's comparison.
QString exportFileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class HarnessExportTest : public HarnessFixture {
protected:
    // The launch selection gives the export its "Opus" without starting an engine. The name ends
    // in "!" so that file names made from it show how punctuation is dropped. No session id and no
    // last result are set, and tests add them where they matter.
    HarnessSession& claudeConversation()
    {
        HarnessSession& session = make();
        session.launchSelection = EngineAvailability::Selection {ThreadRole {HarnessProvider::claude, "opus", {}}, {}};
        session.setName(QStringLiteral("Add dark mode!"));
        return session;
    }
};

TEST_F(HarnessExportTest, MarkdownOfAClaudeConversation)
{
    HarnessSession& session = claudeConversation();
    session.setClaudeSessionID(QStringLiteral("5f0c2d1e-1111-4222-8333-444455556666"));
    // The cost is shown with four decimals, so 0.01234 reads $0.0123, and the time is cut to whole
    // seconds, so 1999 ms reads 1s. The word "turns" is used for one turn as well.
    session.setLastResult(BrisentaResultInfo {.costUSD = 0.01234, .turns = 1, .durationMs = 1999});
    // These two rows are kept in variables because the expected text below takes its shortened
    // forms from the rows themselves.
    HarnessItem context(QStringLiteral("c1"), HarnessItem::Kind::context, QStringLiteral("Read the theme files"));
    HarnessItem failed = exportTool("t2", QStringLiteral("Read"), R"({"file_path":"/work/app/theme.css"})",
                                    HarnessItem::Status::error, QString());
    session.setItems({
        HarnessItem(QStringLiteral("u1"), HarnessItem::Kind::user, QStringLiteral("Please add **dark mode**\nto the app")),
        context,
        HarnessItem(QStringLiteral("h1"), HarnessItem::Kind::thinking, QStringLiteral("  First\n\nthen second ")),
        exportTool("t1", QStringLiteral("Bash"), R"({"command":"ls `src`"})", HarnessItem::Status::ok,
                   QStringLiteral("a.txt\nb.txt")),
        failed,
        HarnessItem(QStringLiteral("a1"), HarnessItem::Kind::assistant, QStringLiteral("Done.")),
        HarnessItem(QStringLiteral("n1"), HarnessItem::Kind::note, QStringLiteral("Turn finished\r\nin 42 s")),
    });

    // The user's text keeps its line break and markup, while thinking and notes are drawn together
    // into one line. Backticks in a command turn into single quotes, so they cannot close the code
    // span early. The failed Read has no result and therefore no code block. Both values are given
    // to one arg call, so a placeholder inside the first would not be filled by the second.
    const QString expected = QStringLiteral(
        "# Add dark mode!\n"
        "\n"
        "- Project: **app** \u2014 `/work/app`\n"
        "- Session: `5f0c2d1e-1111-4222-8333-444455556666` \u2014 resume with "
        "`claude --resume 5f0c2d1e-1111-4222-8333-444455556666`\n"
        "- Agent: Opus \u00b7 Full Access\n"
        "- Last turn: 1 turns \u00b7 $0.0123 \u00b7 1s\n"
        "- Exported: NOW\n"
        "\n"
        "## You\n\nPlease add **dark mode**\nto the app\n\n"
        "> _Context: %1_\n\n"
        "> **Thinking** \u2014 First then second\n\n"
        "**\u2713 Bash** \u2014 `ls 'src'`\n\n```\na.txt\nb.txt\n```\n\n"
        "**\u2715 Read** \u2014 `%2`\n\n"
        "## Agent\n\nDone.\n\n"
        "> **Note** \u2014 Turn finished in 42 s\n")
                                 .arg(context.foldedText(), failed.argumentSummary());
    EXPECT_EQ(withoutExportTime(HarnessExport::markdown(session, exportProject())), expected);
}

// How each kind of tool end and a worker's result read in both exports.
TEST_F(HarnessExportTest, EachToolEndAndAWorkerResultReadAsTheyEnded)
{
    HarnessSession& session = claudeConversation();
    // Text meant for the engine, which must not show up in an export that people read.
    const QString guidance = QStringLiteral("You own this worker's result. Resolve failed checks yourself, and do not "
                                            "integrate its changes unless the person asks you to.");
    // Builds the message as a worker's completion arrives, with the title "Fix the login" as its
    // label. The 380 w's make the first line long, and the expected line ends in "the end", so a
    // shortened result would be noticed.
    const QString workerText = TurnEndSteps::threadMessage(
        QStringLiteral("worker-completion"), QUuid::createUuid(),
        QStringLiteral("Worker result: succeeded. ") + QString(380, 'w')
            + QStringLiteral(" the end\nFull structured report: /tmp/r.json\n<worker-guidance>\n") + guidance
            + QStringLiteral("\n</worker-guidance>"),
        QStringLiteral("Fix the login"));
    // A stopped tool has status ok and is known by the marker that stoppedToolResult puts in its
    // result, with or without earlier output. The third case shows that a result merely containing
    // "Stopped" stays ok, and the fourth that "Interrupted" with an error stays an error.
    const struct {
        HarnessItem row;
        QString line;
        std::string status;
    } cases[] = {
        {exportTool("t1", QStringLiteral("Bash"), R"({"command":"sleep 60"})", HarnessItem::Status::ok,
                    TurnEndSteps::stoppedToolResult(QStringLiteral("tick\n"))),
         QStringLiteral("**\u25a0 Bash** \u2014 `sleep 60`"), "stopped"},
        {exportTool("t2", QStringLiteral("Bash"), R"({"command":"make"})", HarnessItem::Status::ok,
                    TurnEndSteps::stoppedToolResult(QString())),
         QStringLiteral("**\u25a0 Bash** \u2014 `make`"), "stopped"},
        {exportTool("t3", QStringLiteral("Bash"), R"({"command":"echo Stopped"})", HarnessItem::Status::ok,
                    QStringLiteral("Not Stopped")),
         QStringLiteral("**\u2713 Bash** \u2014 `echo Stopped`"), "ok"},
        {exportTool("t4", QStringLiteral("Bash"), R"({"command":"ls"})", HarnessItem::Status::error,
                    QStringLiteral("Interrupted")),
         QStringLiteral("**\u2715 Bash** \u2014 `ls`"), "error"},
        {HarnessItem(QStringLiteral("w1"), HarnessItem::Kind::context, workerText),
         QStringLiteral("> **Fix the login** \u2014 Worker result: succeeded. ") + QString(380, 'w')
             + QStringLiteral(" the end"),
         ""},
    };
    for (const auto& c : cases) {
        session.setItems({c.row});
        const QString markdown = HarnessExport::markdown(session, exportProject());
        // The line breaks on both sides demand the whole line, so extra text before or after it
        // fails the test.
        EXPECT_TRUE(markdown.contains("\n" + c.line + "\n")) << markdown.toStdString();
        EXPECT_FALSE(markdown.contains("unless the person")) << "the engine's own instructions stay out";
        const Json message = Json::parse(HarnessExport::json(session, exportProject()).toStdString())["messages"][0];
        // The worker's result is not a tool row, so its empty status means there is nothing to
        // compare.
        if (!c.status.empty())
            EXPECT_EQ(message["status"], c.status) << c.line.toStdString();
    }
}

TEST_F(HarnessExportTest, AnEmptyConversationAndLongToolResults)
{
    HarnessSession& session = claudeConversation();
    // With no session id and no last result, their header lines are left out, not written empty.
    EXPECT_EQ(withoutExportTime(HarnessExport::markdown(session, exportProject())),
              "# Add dark mode!\n\n- Project: **app** \u2014 `/work/app`\n- Agent: Opus \u00b7 Full Access\n"
              "- Exported: NOW\n");
    // A result whose fields are all at their defaults has nothing to tell, so it adds no line
    // either.
    session.setLastResult(BrisentaResultInfo {});
    EXPECT_FALSE(HarnessExport::markdown(session, exportProject()).contains("Last turn"));

    // The two results sit on either side of the Markdown limit: 4000 characters stay whole, while
    // 4001 are cut to 4000 and followed by "1 more characters". Different letters keep the two
    // apart in the search.
    session.setItems({exportTool("t1", QStringLiteral("Bash"), "{}", HarnessItem::Status::ok, QString(4000, 'x')),
                      exportTool("t2", QStringLiteral("Bash"), "{}", HarnessItem::Status::ok, QString(4001, 'y'))});
    const QString markdown = HarnessExport::markdown(session, exportProject());
    EXPECT_TRUE(markdown.contains("```\n" + QString(4000, 'x') + "\n```"));
    EXPECT_TRUE(markdown.contains("```\n" + QString(4000, 'y') + "\n\u2026 1 more characters\n```"));
    EXPECT_TRUE(HarnessExport::json(session, exportProject()).contains(QString(4001, 'y'))) << "JSON keeps it whole";
}

TEST_F(HarnessExportTest, TheExportsWalkTheArchivedRowsToo)
{
    HarnessSession& session = claudeConversation();
    session.archiveSession(false);
    // The archive is found again by the project and the session's id, so the id text must be the
    // one the session itself uses.
    SessionArchive::store(projectID, projectPath())
        .archiveCompacted(uuidText(session.id), {HarnessItem(QStringLiteral("old"), HarnessItem::Kind::user,
                                                             QStringLiteral("The first request"))},
                          std::nullopt);
    session.setItems({HarnessItem(QStringLiteral("new"), HarnessItem::Kind::assistant, QStringLiteral("The reply"))});
    const QString markdown = HarnessExport::markdown(session, exportProject());
    // indexOf answers -1 for missing text, which would also be less than the reply's position. The
    // next check rules that out.
    EXPECT_LT(markdown.indexOf("The first request"), markdown.indexOf("The reply"));
    EXPECT_GE(markdown.indexOf("The first request"), 0);
}

// A conversation with archived rows h1…h5 and a live row after them, as a
// start restores it: the new session core numbers its rows above every
// archived id, and the whole transcript, both exports and the hand-off end
// with the rows written after the start.
TEST_F(HarnessExportTest, RowsWrittenAfterAStartReachTheExportsAndTheHandoff)
{
    HarnessSession& session = claudeConversation();
    session.archiveSession(false);
    std::vector<HarnessItem> archived;
    // Odd numbers are the user's and even ones the assistant's, so h1 and h5 are both requests.
    for (int i = 1; i <= 5; ++i)
        archived.emplace_back(QStringLiteral("h%1").arg(i), i % 2 ? HarnessItem::Kind::user : HarnessItem::Kind::assistant,
                              QStringLiteral("Archived turn %1").arg(i));
    SessionArchive::store(projectID, projectPath()).archiveCompacted(uuidText(session.id), archived, std::nullopt);
    session.setItems({HarnessItem(QStringLiteral("h6"), HarnessItem::Kind::user, QStringLiteral("Ask after the start"))});

    // The id comes from the core and is not written by hand, as the numbering is what this test
    // checks. A core that counted only its own rows would give out an id the archive already
    // holds.
    session.core().append(HarnessItem(session.core().nextID(), HarnessItem::Kind::assistant,
                                      QStringLiteral("Reply after the start")));
    session.appendNote(QStringLiteral("Stopped"), false);

    const std::vector<HarnessItem> whole = session.fullTranscript();
    // Five archived rows, the live h6, the reply and the note make eight. The check is fatal
    // because the lines below read positions 6 and 7.
    ASSERT_EQ(whole.size(), 8u);
    EXPECT_EQ(whole[6].text(), "Reply after the start");
    EXPECT_EQ(whole[7].text(), "Stopped");
    QSet<QString> ids;
    // A set drops duplicates, so a single repeated id would leave fewer than eight.
    for (const HarnessItem& row : whole)
        ids.insert(row.id());
    EXPECT_EQ(ids.size(), 8) << "every id is used once";

    const QString markdown = HarnessExport::markdown(session, exportProject());
    EXPECT_TRUE(markdown.endsWith("## Agent\n\nReply after the start\n\n> **Note** \u2014 Stopped\n")) << markdown.toStdString();
    EXPECT_LT(markdown.indexOf("Archived turn 5"), markdown.indexOf("Ask after the start"));
    const Json messages = Json::parse(HarnessExport::json(session, exportProject()).toStdString())["messages"];
    ASSERT_EQ(messages.size(), 8u);
    // The whole object is compared, so a key such as the row's id would fail here.
    EXPECT_EQ(messages[6], Json::parse(R"({"kind":"assistant","text":"Reply after the start"})"));
    EXPECT_EQ(messages[7], Json::parse(R"({"kind":"note","text":"Stopped"})"));
    const HarnessExport::Handoff handoff = HarnessExport::handoff(session, exportProject());
    EXPECT_TRUE(handoff.full.endsWith("> **Note** \u2014 Stopped\n"));
    // The note is the last row, yet the draft quotes the assistant's last reply, because a note is
    // not something the agent said.
    EXPECT_TRUE(handoff.draft.endsWith("- Last thing you said: Reply after the start\n")) << handoff.draft.toStdString();
}

TEST_F(HarnessExportTest, JsonHasTheSessionAndItsMessages)
{
    HarnessSession& session = claudeConversation();
    // The note has no text and the pending tool no result, so the JSON must leave those keys out
    // for them.
    session.setItems({
        HarnessItem(QStringLiteral("u1"), HarnessItem::Kind::user, QStringLiteral("See https://example.com/a/b")),
        HarnessItem(QStringLiteral("n1"), HarnessItem::Kind::note),
        exportTool("t1", QStringLiteral("Bash"), R"({"command":"ls"})", HarnessItem::Status::pending, QString()),
    });
    const QString text = HarnessExport::json(session, exportProject());
    EXPECT_TRUE(text.contains("https://example.com/a/b")) << "slashes are not escaped";
    EXPECT_TRUE(text.contains("\n  ")) << "indented";
    const Json document = Json::parse(text.toStdString());
    EXPECT_EQ(document.size(), 2u);
    // The object holds "messages" and "session", so sorted order puts the messages first.
    EXPECT_EQ(document.begin().key(), "messages") << "keys sorted";
    const Json& info = document["session"];
    EXPECT_EQ(info["project"], "app");
    EXPECT_EQ(info["path"], "/work/app");
    EXPECT_EQ(info["title"], "Add dark mode!");
    EXPECT_EQ(info["model"], "opus");
    // JSON carries the engine's own name for the mode, where Markdown says "Full Access".
    EXPECT_EQ(info["permissionMode"], "bypassPermissions");
    // The time is whole seconds in UTC, marked by the closing Z.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"))
                    .match(QString::fromStdString(info["exported"].get<std::string>()))
                    .hasMatch());
    // A Claude conversation does not name its engine, and a session id that was never set has no
    // key. An id set to an empty string is different and is written, as the end of this test
    // shows.
    EXPECT_FALSE(info.contains("sessionID"));
    EXPECT_FALSE(info.contains("engine"));
    EXPECT_EQ(document["messages"], Json::parse(R"([
        {"kind":"user","text":"See https://example.com/a/b"},
        {"kind":"note"},
        {"kind":"tool","tool":"Bash","status":"pending","input":{"command":"ls"}}])"));

    session.setClaudeSessionID(QString());
    EXPECT_EQ(Json::parse(HarnessExport::json(session, exportProject()).toStdString())["session"]["sessionID"], "")
        << "an empty id is still written";
}

TEST_F(HarnessExportTest, OtherEnginesNameTheirEngineAndModel)
{
    HarnessSession& session = make();
    const ThreadRole role {HarnessProvider::codex, QStringLiteral("gpt-5.1-codex"), QStringLiteral("medium")};
    // The role is set both as what the session was launched with and as its override, so the
    // engine, model and label all come from Codex.
    session.launchSelection = EngineAvailability::Selection {role, {}};
    session.roleOverride = role;
    ASSERT_EQ(session.provider(), HarnessProvider::codex);
    const QString markdown = HarnessExport::markdown(session, exportProject());
    // The label comes from roleLabel and is not spelled out, so the test follows its wording and
    // checks only where it stands in the line.
    EXPECT_TRUE(markdown.contains("- Agent: Codex \u00b7 " + roleLabel(session.effectiveRole()) + " \u00b7 Full Access\n"))
        << markdown.toStdString();
    EXPECT_FALSE(markdown.contains("Opus"));
    const Json info = Json::parse(HarnessExport::json(session, exportProject()).toStdString())["session"];
    EXPECT_EQ(info["engine"], "codex");
    EXPECT_EQ(info["model"], "gpt-5.1-codex");
}

TEST_F(HarnessExportTest, TheHandoffSavesTheTranscriptAndDraftsTheNextMessage)
{
    HarnessSession& session = claudeConversation();
    // The second request must win over the older one. Its line break becomes a space, but the
    // double space stays, so the text is put on one line without being tidied further. The reply
    // is one character over the 300 that the draft quotes, so it ends in an ellipsis.
    session.setItems({
        HarnessItem(QStringLiteral("u1"), HarnessItem::Kind::user, QStringLiteral("Older request")),
        HarnessItem(QStringLiteral("u2"), HarnessItem::Kind::user, QStringLiteral("Make the toggle\nremember  its state")),
        HarnessItem(QStringLiteral("a1"), HarnessItem::Kind::assistant, QString(301, 'z')),
    });
    const HarnessExport::Handoff handoff = HarnessExport::handoff(session, exportProject());
    ASSERT_TRUE(handoff.file);
    EXPECT_EQ(QFileInfo(*handoff.file).path(), AppPaths::support() + "/sessions");
    // The name is the date, six digits for the time of day, and the title in lower case with
    // hyphens; the "!" leaves no hyphen behind.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d-\\d{6}-add-dark-mode\\.md$"))
                    .match(QFileInfo(*handoff.file).fileName())
                    .hasMatch())
        << handoff.file->toStdString();
    EXPECT_EQ(exportFileText(*handoff.file), handoff.full);
    // The second export is made a moment later and may carry another time, so it is replaced on
    // both sides.
    EXPECT_EQ(withoutExportTime(handoff.full), withoutExportTime(HarnessExport::markdown(session, exportProject())));
    EXPECT_EQ(handoff.draft, "Continuing the previous session in app.\nThe full transcript is at " + *handoff.file
                                 + " \u2014 read it for the detail.\n\nWhere it got to:\n"
                                   "- Last thing I asked: Make the toggle remember  its state\n"
                                   "- Last thing you said: "
                                 + QString(300, 'z') + "\u2026\n");

    // Without rows the heading is still written, with no list under it.
    session.setItems({});
    EXPECT_TRUE(HarnessExport::handoff(session, exportProject()).draft.endsWith("\n\nWhere it got to:\n"));
}

TEST_F(HarnessExportTest, FileNamesComeFromTheTitle)
{
    HarnessSession& session = make();
    // Letters outside ASCII are kept and put in lower case, and an accent stored as its own
    // character stays with its letter. A title with nothing usable becomes "session". In the last
    // case 30 a's, a hyphen and 17 b's make 48 characters, where the slug is cut.
    const struct {
        QString title;
        QString slug;
    } cases[] = {
        {QStringLiteral("Add dark mode!"), QStringLiteral("add-dark-mode")},
        {QStringLiteral("?!... ---"), QStringLiteral("session")},
        {QStringLiteral("\u00dcn\u00efcode \u2014 Title"), QStringLiteral("\u00fcn\u00efcode-title")},
        {QStringLiteral("Cafe\u0301 au lait"), QStringLiteral("cafe\u0301-au-lait")},
        {QString(30, 'a') + " " + QString(30, 'b'), QString(30, 'a') + "-" + QString(17, 'b')},
    };
    for (const auto& c : cases) {
        session.setName(c.title);
        // Each hand-off writes a file, and only its name is looked at here.
        const auto file = HarnessExport::handoff(session, exportProject()).file;
        ASSERT_TRUE(file);
        // The first 18 characters are the time stamp: 10 for the date, a hyphen, 6 for the time
        // and another hyphen. What follows is the slug.
        EXPECT_EQ(QFileInfo(*file).fileName().mid(18), c.slug + ".md") << c.title.toStdString();
    }
}
