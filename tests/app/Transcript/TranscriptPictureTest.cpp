/*
 * Draws whole transcripts and saves them as pictures; the few checks only make sure that the
 * wanted state is on screen before a picture is taken. Sessions are filled in three ways: by items
 * made here, by recorded engine output, and by rows put into the archive. Two tests place the view
 * in a window of their own and call settle themselves, while the last one uses the fixture's
 * chat(), which settles for them. After each step that changes the layout the view has to settle
 * again, or the picture may show a state in between.
 */
#include "tests/app/Transcript/TranscriptFixture.h"

#include "app/Views/Transcript/FoldedLine.h"
#include "app/Views/Transcript/UserQuestionCard.h"
#include "tests/support/Animations.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

using namespace mirovanti;
using namespace mirovanti::test;

using TranscriptPicture = TranscriptFixture;

namespace {

// A screenshot-like picture attached to the person's message.
QString attachedPicture(const HarnessSession& session)
{
    const QString folder = session.engineFolder() + QStringLiteral("/attachments/7F1C2D3E");
    // QImage::save does not create folders, so the path has to exist before the picture is
    // written.
    QDir().mkpath(folder);
    QImage image(640, 400, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels; the fill gives the picture the same background on
    // each run.
    image.fill(QColor(38, 42, 48));
    QPainter painter(&image);
    painter.setPen(QColor(235, 90, 80));
    painter.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 22));
    painter.drawText(QRect(30, 40, 600, 60), QStringLiteral("FAIL parser_handles_empty_input"));
    painter.setPen(QColor(180, 185, 190));
    painter.drawText(QRect(30, 110, 600, 60), QStringLiteral("expected 0, got segfault"));
    // The painter is ended before the save, so that the drawing is finished and the image is no
    // longer in use as a paint device.
    painter.end();
    const QString path = folder + QStringLiteral("/test-output.png");
    image.save(path);
    return path;
}

} // namespace

TEST_F(TranscriptPicture, ConversationWithAToolRunADiffAnImageAndAQuestion)
{
    HarnessSession& session = make();
    const QString picture = attachedPicture(session);
    // The attachment is named only in the message text, as a line under "Attached:" that ends in "
    // (image)". The path must be that of the file just written, or there is no picture to load for
    // the thumbnail.
    session.appendItem(HarnessItem(
        QStringLiteral("turn-1"), HarnessItem::Kind::user,
        QStringLiteral("The parser test fails on empty input, see the screenshot. Can you fix it?\n\nAttached:\n- ")
            + picture + QStringLiteral(" (image)")));
    replay(session, recorded("claude-fix.jsonl"));

    // The window owns the layouts and, through them, the view and the dock, and they go with it at
    // the end of the test. The session belongs to the fixture and is still there at that point.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* view = new HarnessChatView(session, TintColor::blue, 12);
    // The stretch of 1 gives the view all the height that the dock below does not ask for.
    column->addWidget(view, 1);
    auto* dockRow = new QHBoxLayout;
    dockRow->setContentsMargins(20, 0, 20, 8);
    auto* dock = new UserQuestionDock(session, TintColor::blue);
    dockRow->addWidget(dock);
    column->addLayout(dockRow);
    window.resize(760, 1060);
    window.show();
    settle(*view);

    // The run and its edit open to show the diff.
    auto* run = qobject_cast<FoldedLine*>(view->rowWidget("toolu_make"));
    ASSERT_TRUE(run);
    run->setOpen(true);
    for (FoldedLine* line : run->opened()->findChildren<FoldedLine*>())
        if (line->model().item().id() == "toolu_edit")
            line->setOpen(true);
    settle(*view);
    // The condition is never true, so this waits out its whole time limit while events are
    // handled. The result is ignored on purpose. The settle after it takes in any change of layout
    // that the loaded thumbnail brings.
    waitUntil([&] { return false; }, 300); // the thumbnail decodes
    settle(*view);
    // The recording has to leave a question unanswered, as the dock has no card otherwise and the
    // picture would lack it.
    ASSERT_TRUE(dock->card());
    saveWidgetPictures(window, QStringLiteral("transcript-conversation"));
}

namespace {

// Makes a tool row without running anything. The argument is stored under "command" for Bash and
// under "file_path" for any other name, so the Task row below keeps its text under "file_path"
// too. The status and the failed flag are independent: a failing call has to pass both, as "make
// lint" does with Status::error and true.
HarnessItem pictureTool(const QString& id, const QString& name, const QString& command, HarnessItem::Status status,
                        std::optional<QString> parent = std::nullopt, bool failed = false)
{
    HarnessItem::Fields fields {.id = id, .kind = HarnessItem::Kind::tool, .name = name, .status = status,
                                .result = failed ? QStringLiteral("exit status 2") : QStringLiteral("ok"),
                                .isError = failed, .parentID = std::move(parent)};
    fields.input[name == QLatin1String("Bash") ? "command" : "file_path"] = command;
    return HarnessItem(std::move(fields));
}

} // namespace

// The other rows a transcript draws: the archive pill, a message with files,
// a folded message from another thread, a pasted log, a tool call with its
// own steps, a run with a failure, notes, the sign-in card and the working
// line; then the same scrolled up, with the button back to the end.
TEST_F(TranscriptPicture, RowsNotesAndTheWayBackToTheEnd)
{
    using Kind = HarnessItem::Kind;
    HarnessSession& session = make();
    std::vector<HarnessItem> archived;
    for (int n = 0; n < 240; ++n)
        archived.push_back(HarnessItem(QStringLiteral("old%1").arg(n), Kind::assistant, QStringLiteral("Earlier reply")));
    // The archive is filled before the current items are set, and both before the view is built,
    // so the view starts out with 240 earlier rows behind it.
    archiveRows(session, archived);

    QString report;
    for (int n = 1; n <= 9; ++n)
        report += QStringLiteral("- step %1 of the migration is done\n").arg(n);
    QString log;
    // Each arg() fills the lowest marker left, and the minute is padded to two digits. For n = 100
    // the line has minute 40, worker 4100 and 3 ms; for n = 65 the minute is "05".
    for (int n = 0; n < 700; ++n)
        log += QStringLiteral("2026-12-17 10:%1 worker[%2] request served in %3 ms\n")
                   .arg(n % 60, 2, 10, QLatin1Char('0'))
                   .arg(4000 + n)
                   .arg(n % 97);
    HarnessItem signIn("note-signin", Kind::note,
                       QStringLiteral("Not signed in \u2014 run the sign-in on devbox: https://example.com/device"));
    signIn.setIsError(true);
    HarnessItem failedNote("note-error", Kind::note, QStringLiteral("The engine stopped: exit status 1"));
    failedNote.setIsError(true);

    // The order of the items matters, since neighbouring tool calls are drawn together as a run.
    // The two agent steps name "agent" as their parent and so belong to that call, while b1 to b3
    // have no parent and form the run with one failure.
    session.setItems({
        HarnessItem("u1", Kind::user,
                    QStringLiteral("Migrate the settings store; the notes are attached.\n\nAttached:\n- "
                                   "/work/proj/docs/settings-notes.md\n- /tmp/elsewhere/diagram.png (image)")),
        HarnessItem("m1", Kind::context,
                    QStringLiteral("<thread-message from=\"Settings worker\">The migration is ready for review.\n\n")
                        + report + QStringLiteral("</thread-message>")),
        HarnessItem("a1", Kind::assistant, QStringLiteral("I read the worker's report. Two checks are left.")),
        pictureTool("agent", "Task", "Check the migration", HarnessItem::Status::pending),
        pictureTool("agent-1", "Read", "/work/proj/Settings.cpp", HarnessItem::Status::ok, QStringLiteral("agent")),
        pictureTool("agent-2", "Bash", "make settings-test", HarnessItem::Status::ok, QStringLiteral("agent")),
        pictureTool("b1", "Bash", "make test", HarnessItem::Status::ok),
        pictureTool("b2", "Bash", "make lint", HarnessItem::Status::error, std::nullopt, true),
        pictureTool("b3", "Bash", "make lint FIX=1", HarnessItem::Status::ok),
        HarnessItem("n1", Kind::note, QStringLiteral("Turn finished in 42 s")),
        failedNote,
        HarnessItem("u2", Kind::user, log),
        signIn,
    });
    session.setBusy(true);

    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* view = new HarnessChatView(session, TintColor::purple, 12);
    // The prompt names the same host as the sign-in note, "devbox". Its action is empty because
    // the card is only drawn here and never pressed.
    view->setEngineSignInPrompt(EngineSignInPrompt {QStringLiteral("Claude"), QStringLiteral("devbox"), [] {}});
    column->addWidget(view);
    window.resize(760, 1120);
    window.show();
    settle(*view);
    auto* pasted = view->rowWidget("u2");
    ASSERT_TRUE(pasted);
    auto* header = pasted->findChild<QAbstractButton*>();
    ASSERT_TRUE(header);
    // The header gets its line count some time after the row appears. The test waits for the text
    // to end in " lines", so that the click and the picture meet a finished header.
    ASSERT_TRUE(waitUntil([&] { return header->text().endsWith(QLatin1String(" lines")); }));
    QTest::mouseClick(header, Qt::LeftButton);
    settle(*view);
    waitUntil([&] { return !view->isScrollPending(); });
    settle(*view);
    saveWidgetPictures(window, QStringLiteral("transcript-rows"));

    // A positive angle delta scrolls up, and a common wheel sends 120 for each notch, so 480
    // stands for four notches. That is enough to leave the end of the transcript, which is what
    // brings up the button checked below.
    QWheelEvent up(QPointF(380, 300), view->viewport()->mapToGlobal(QPointF(380, 300)), QPoint(0, 0), QPoint(0, 480),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &up);
    settle(*view);
    ASSERT_TRUE(view->showsBackToEnd());
    ASSERT_TRUE(waitForAnimations(*view)); // the button fades in
    saveWidgetPictures(window, QStringLiteral("transcript-back-to-end"));
}

TEST_F(TranscriptPicture, RetryingLineAndAFailedTurn)
{
    const QStringList retrying = fixtureLines(QStringLiteral("session/retry/retry-before-text.jsonl"));
    // Both states are drawn at a wide and a narrow size. The width becomes part of the picture's
    // name, so the second pass does not write over the first.
    for (const QSize size : {QSize(720, 260), QSize(520, 260)}) {
        HarnessSession& waiting = make();
        waiting.appendItem(HarnessItem(QStringLiteral("turn-1"), HarnessItem::Kind::user, QStringLiteral("Say hello")));
        waiting.setBusy(true);
        // Only the second recorded line is read in. The session is busy and gets nothing after it,
        // so the view stays on the retrying line for as long as the picture takes.
        waiting.core().ingest(retrying[1]);
        HarnessChatView& view = chat(waiting, size);
        saveWidgetPictures(view, QStringLiteral("transcript-retrying-%1").arg(size.width()));

        // A session of its own, so that nothing of the waiting turn shows in the failed one. Here
        // the whole recording is replayed, which takes the turn through to its failure.
        HarnessSession& failed = make();
        failed.appendItem(HarnessItem(QStringLiteral("turn-1"), HarnessItem::Kind::user, QStringLiteral("Say hello")));
        failed.setBusy(true);
        replay(failed, fixtureLines(QStringLiteral("session/retry/failing.jsonl")));
        HarnessChatView& shown = chat(failed, size);
        saveWidgetPictures(shown, QStringLiteral("transcript-failed-turn-%1").arg(size.width()));
    }
}
