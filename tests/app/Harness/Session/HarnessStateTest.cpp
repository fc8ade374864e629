/*
 * Checks what a conversation derives from its rows, ids and settings: its title, activity,
 * provider, turn state, refusal alerts, transcript texts, stored images and its place in the live
 * file. Many tests set state through setters on a session from make() and read the derived value
 * straight back. Those that need an engine send a message and wait until the session is idle and
 * has an ended turn. The tests that go through the static lookup, HarnessSession::session, finish
 * with closeAll, so the conversations they registered do not stay behind.
 */
#include "tests/app/Harness/HarnessFixture.h"

#include "app/Models/Project.h"
#include "app/Remote/PhonePush.h"

using namespace mirovanti;
using namespace mirovanti::test;

using HarnessState = HarnessFixture;

namespace {

HarnessItem row(const QString& id, HarnessItem::Kind kind, const QString& text = {})
{
    return HarnessItem(id, kind, text);
}

// Sets the values activity() looks at: the status decides whether the row counts, and the summary
// or the name supplies the text.
HarnessItem tool(const QString& id, const QString& name, const QString& summary, HarnessItem::Status status)
{
    HarnessItem item(id, HarnessItem::Kind::tool);
    item.setName(name);
    item.setSummary(summary);
    item.setStatus(status);
    return item;
}

} // namespace

TEST_F(HarnessState, TitleFallsThroughNameAutomaticFirstUserRowStoredAndDefault)
{
    HarnessSession& session = make();
    EXPECT_EQ(session.title(), "New session");
    session.storedTitle = "Stored";
    EXPECT_EQ(session.title(), "Stored");
    // Only the first user row counts, even when it derives nothing.
    session.setItems({row("a", HarnessItem::Kind::user, "   "), row("b", HarnessItem::Kind::user, "later")});
    // The first user row holds only spaces, so no title comes from it. The search does not go on
    // to "later" in the second row but drops to the stored title.
    EXPECT_EQ(session.title(), "Stored");
    session.setItems({row("a", HarnessItem::Kind::user, "Fix the build\nplease")});
    // Only the first line of the request is used, and it outranks the stored title, which is still
    // set.
    EXPECT_EQ(session.title(), "Fix the build");
    // An empty name counts as no name, so the title from the row keeps showing.
    session.setName(QString());
    EXPECT_EQ(session.title(), "Fix the build");
    session.setName("Named");
    EXPECT_EQ(session.title(), "Named");
}

TEST_F(HarnessState, ActivityIsTheNewestPendingTool)
{
    HarnessSession& session = make();
    session.setItems({tool("1", "Bash", "make", HarnessItem::Status::pending),
                      tool("2", "", "", HarnessItem::Status::pending)});
    EXPECT_FALSE(session.activity()) << "idle conversations do nothing";
    session.setBusy(true);
    // Row 2 is the newest pending one and decides alone. Having no text, it gives no activity, and
    // row 1 with "make" is not used in its place.
    EXPECT_FALSE(session.activity()) << "the newest pending row has neither summary nor name";
    session.setItems({tool("1", "Bash", "make", HarnessItem::Status::pending),
                      tool("2", "Edit", "", HarnessItem::Status::ok)});
    // Row 2 is finished now, which makes row 1 the newest pending row. Its summary "make" is
    // preferred to its name "Bash".
    EXPECT_EQ(session.activity(), "make");
}

// Each step adds a stronger source and leaves the weaker ones set, so every expectation also
// proves an order: the Claude default, a Gemini thread, a Codex thread, the role override, the
// launch selection.
TEST_F(HarnessState, ProviderRulesInOrder)
{
    HarnessSession& session = make();
    EXPECT_EQ(session.provider(), HarnessProvider::claude);
    session.setGeminiThreadID("g");
    EXPECT_EQ(session.provider(), HarnessProvider::gemini);
    session.setCodexThreadID("c");
    EXPECT_EQ(session.provider(), HarnessProvider::codex) << "a Codex thread wins over an agy one";
    session.roleOverride = ThreadRole {HarnessProvider::gemini, "m", ""};
    EXPECT_EQ(session.provider(), HarnessProvider::gemini);
    session.launchSelection = EngineAvailability::Selection {ThreadRole {HarnessProvider::claude, "opus", ""}, {}};
    EXPECT_EQ(session.provider(), HarnessProvider::claude);
    EXPECT_EQ(session.cliID(HarnessProvider::codex), "c") << "ids are kept whatever runs now";
}

TEST_F(HarnessState, RunningAndEndedTurnsAreDerived)
{
    HarnessSession& session = make();
    EXPECT_FALSE(session.isRunning());
    EXPECT_FALSE(session.hasEndedTurn());
    session.send("hi", false, false);
    // A session is idle before its first turn too, so the wait also asks for an ended turn, which
    // was false above.
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.hasEndedTurn(); }));
    EXPECT_TRUE(session.isRunning()) << "the process stays for the next turn";
    EXPECT_TRUE(session.hasUnseenReply());
    EXPECT_TRUE(session.finishedAt);
}

TEST_F(HarnessState, RaisingRefusalsAlertsThePhoneOnlyWhenTheCountGrows)
{
    HarnessSession& session = make();
    int alerts = 0;
    // The session is the context object, so the connection to the shared PhonePush ends with it.
    // Only "permission" events are counted, and each adds one.
    QObject::connect(&PhonePush::shared(), &PhonePush::alert, &session,
                     [&](const QUuid&, PhonePush::Kind, const QString& event, const QString&) {
                         alerts += event == "permission";
                     });
    session.setRefusedByPermissions(2);
    session.setRefusedByPermissions(3);
    session.setRefusedByPermissions(3);
    session.setRefusedByPermissions(1);
    // From 0 to 2 and from 2 to 3 are the two raises. The repeated 3 and the drop to 1 send
    // nothing, and a raise by two is still one alert.
    EXPECT_EQ(alerts, 2);
}

TEST_F(HarnessState, TextsForTheTranscript)
{
    const HarnessAttachment image {QUuid::createUuid(), QUrl::fromLocalFile("/p/shot.png"), true};
    const HarnessAttachment file {QUuid::createUuid(), QUrl::fromLocalFile("/p/notes.txt"), false};
    EXPECT_EQ(HarnessSession::transcript("hi", {}), "hi");
    EXPECT_EQ(HarnessSession::transcript("hi", {image, file}), "hi\n\nAttached:\n- /p/shot.png (image)\n- /p/notes.txt");
    // Without a message the list stands alone, with no blank lines before it.
    EXPECT_EQ(HarnessSession::transcript("", {file}), "Attached:\n- /p/notes.txt");

    // The question is looked for in the last line and comes back without its Markdown marks. In
    // the third case a question stands in the first line, but "Done." follows it, so nothing is
    // found.
    const struct {
        QString reply;
        std::optional<QString> question;
    } questions[] = {
        {"Done.\nShall I also **update** the `docs`?", "Shall I also update the docs?"},
        {"Done.\nReady?", std::nullopt}, // too short to be a question
        {"Should I?\nDone.", std::nullopt},
    };
    for (const auto& c : questions)
        EXPECT_EQ(HarnessSession::question({row("a", HarnessItem::Kind::assistant, c.reply)}), c.question)
            << c.reply.toStdString();

    HarnessItem error1 = row("e1", HarnessItem::Kind::note, " boom ");
    error1.setIsError(true);
    HarnessItem error2 = row("e2", HarnessItem::Kind::note, "boom");
    error2.setIsError(true);
    // Both rows read "boom" once trimmed, so the reason names it once. The second argument is used
    // only when no error row gives a reason, as the next check shows.
    EXPECT_EQ(HarnessSession::failureReason({error1, error2}, "start"), "Reason: boom");
    EXPECT_EQ(HarnessSession::failureReason({}, "start"), "Reason: start");
    EXPECT_EQ(HarnessSession::failureReason({}, std::nullopt), "No error output was captured.");
}

TEST_F(HarnessState, ThePersonsImagesAreCopiedBesideTheJournal)
{
    // The fake engine does nothing on a user message, so the checks below look at the queued turn
    // and not at a reply.
    scenario({{"claude", {{"onUser", Json::array()}}}});
    const QString picture = dir.path() + "/shot.png";
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(picture).open(QIODevice::WriteOnly);
    HarnessSession& session = make();
    session.send(" \n\t ", false, false); // nothing to send
    EXPECT_TRUE(session.queue().turns().empty());
    session.setAttachments({HarnessAttachment::make(QUrl::fromLocalFile(picture))});
    // The same kind of blank text is sent this time, because an attachment alone is enough for a
    // turn. The prompt is trimmed to nothing.
    session.send(" \n", false, false);
    ASSERT_EQ(session.queue().turns().size(), 1u);
    const EngineTurn turn = session.queue().turns().front();
    EXPECT_EQ(turn.prompt, "");
    ASSERT_EQ(turn.attachments.size(), 1u);
    // The turn refers to a file in the engine folder and not to the picture that was chosen.
    EXPECT_TRUE(turn.attachments[0].toLocalFile().startsWith(session.engineFolder() + "/attachments/"));
    EXPECT_TRUE(QFile::exists(turn.attachments[0].toLocalFile()));
    EXPECT_TRUE(session.attachments().empty());
}

TEST_F(HarnessState, LookupSelectsRestoresAndMakesConversations)
{
    Project project;
    project.path = projectPath();
    HarnessSession& first = HarnessSession::session(project);
    const QUuid firstID = first.id;
    // The addresses are compared: a second lookup must return the same object, not an equal one.
    EXPECT_EQ(&HarnessSession::session(project), &first);
    EXPECT_EQ(HarnessSession::currentSessionID(project.id), firstID);
    EXPECT_EQ(HarnessSession::selectedThreadID(project.id), firstID);

    // A moved project keeps its conversations, which follow it to the new folder.
    project.path = dir.path() + "/moved";
    HarnessSession& moved = HarnessSession::session(project);
    EXPECT_EQ(moved.id, firstID);
    EXPECT_EQ(moved.projectPath, project.path);
    EXPECT_EQ(HarnessSession::conversations(project.id).size(), 1u);
    // A project id nobody has used gives no current conversation.
    EXPECT_FALSE(HarnessSession::currentSessionID(QUuid::createUuid()));
    HarnessSession::closeAll();
}

TEST_F(HarnessState, TheLiveFileListsTheConversationsWithARunningEngine)
{
    Project project;
    project.id = projectID;
    project.path = projectPath();
    HarnessSession& session = HarnessSession::session(project);
    session.setName("Fix login");
    // Reads the file afresh on each call. A file that cannot be opened reads as an empty string,
    // which matches neither expected text.
    const auto live = [&] {
        QFile file(HarnessSession::liveFileURL(projectID));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    session.send("hi", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.hasEndedTurn(); }));
    // The session is idle here but its process still runs, and that keeps it listed. The text is
    // compared exactly, so key order and spacing matter.
    EXPECT_EQ(live(), QString(R"({"conversations":[{"id":"%1","name":"Fix login"}]})").arg(uuidText(session.id)));
    session.stop(false);
    // After the stop the file remains, with an empty list in it.
    EXPECT_EQ(live(), R"({"conversations":[]})");
    HarnessSession::closeAll();
}
