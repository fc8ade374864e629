/*
 * Drives a composer widget through key presses, draft changes and busy flags, then checks what the
 * user would see or send. Most tests take a session from make(), set what kind of conversation it
 * is, and only then build the box with composer(). From there they act on one side, the box or the
 * session, and read the result on the other: the draft, the list of sent messages, the editor's
 * geometry, the button's face or the placeholder. Tests that make a session busy set it idle again
 * before they end.
 */
#include "tests/app/Composer/ComposerFixture.h"
#include "app/Views/Composer/HarnessComposerObservation.h"
#include "app/Harness/Chat/HarnessExport.h"
#include "app/Models/Project.h"
#include "app/Style/ComposerStyle.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <cmath>

#include <QSignalSpy>

using namespace mirovanti;
using namespace mirovanti::test;

using ComposerKeys = ComposerFixture;

TEST_F(ComposerKeys, ReturnSendsAndTheNewLineKeysInsertABreak)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    box.setFocused();
    type(box, "first");
    press(box, Qt::Key_Return, Qt::ShiftModifier);
    type(box, "second");
    // In Qt on macOS the Meta modifier is the physical Control key and ControlModifier is Command,
    // so this press is Control-Return.
    press(box, Qt::Key_Return, Qt::MetaModifier);
    type(box, "third");
    EXPECT_EQ(session.draft(), "first\nsecond\nthird");
    EXPECT_TRUE(sent.isEmpty());
    press(box, Qt::Key_Return);
    // The list has one entry holding both breaks, so the earlier Shift and Control presses sent
    // nothing of their own.
    EXPECT_EQ(sent, QStringList {"first\nsecond\nthird"});
    EXPECT_TRUE(session.draft().isEmpty());
    EXPECT_TRUE(box.editor()->toPlainText().isEmpty());

    // Keypad Enter, and Return with Command or Option, send as well.
    for (const auto& [key, modifiers] : {std::pair {Qt::Key_Enter, Qt::KeypadModifier},
                                         {Qt::Key_Return, Qt::ControlModifier},
                                         {Qt::Key_Return, Qt::AltModifier}}) {
        type(box, "again");
        press(box, key, modifiers);
        EXPECT_EQ(sent.last(), "again");
    }
    // One send from the first message plus three from the loop. The count is needed because the
    // text is "again" each time, so sent.last() alone would also pass if a later press sent
    // nothing.
    EXPECT_EQ(sent.size(), 4);

    // Undo after a send does not bring the sent text back.
    press(box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(session.draft().isEmpty());
}

TEST_F(ComposerKeys, TheEditorGrowsLineByLineUpToItsMaximumThenScrolls)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    box.setFocused();
    HarnessComposerEditor* editor = box.editor();
    EXPECT_EQ(editor->height(), 38);
    // A line as the editor's document lays it out.
    const int line = int(std::ceil(editor->document()->documentLayout()->blockBoundingRect(editor->document()->firstBlock()).height()));
    int previous = editor->height();
    int grew = 0;
    for (int i = 0; i < 20; ++i) {
        type(box, "line");
        press(box, Qt::Key_Return, Qt::ShiftModifier);
        // The new height is read only after pending events have run, so a resize that was queued
        // by the key press is counted in this round.
        QApplication::processEvents();
        EXPECT_GE(editor->height(), previous);
        // Once the cap is reached the height stays the same, so the one-line limit applies just to
        // rounds that grew.
        if (editor->height() > previous) {
            EXPECT_LE(editor->height() - previous, line);
            ++grew;
        }
        previous = editor->height();
    }
    EXPECT_GE(grew, 3);
    EXPECT_EQ(editor->height(), HarnessComposerEditor::maximumHeight);
    // Typing goes on after the cap: all 20 breaks are in the draft although the editor stopped
    // growing.
    EXPECT_EQ(session.draft().count('\n'), 20);

    // A browser agent's editor starts lower.
    HarnessSession& browser = make();
    browser.browserStateURL = dir.path() + "/browser.json";
    HarnessComposer& small = composer(browser);
    // One line plus 7 pixels, but at least 20. A 17 pixel line gives 24, while a 12 pixel line
    // gives 19 and is raised to 20.
    EXPECT_EQ(small.editor()->height(), std::max(20, line + 7));
}

TEST_F(ComposerKeys, BelowTheCapEveryLineShowsFromTheFirstAndOnlyPastItDoesTheEditorScroll)
{
    // The hand-off draft, as "Continue in a New Session" puts it into a new conversation.
    HarnessSession& previous = make();
    previous.setItems({
        HarnessItem(QStringLiteral("u1"), HarnessItem::Kind::user, QStringLiteral("Make the toggle remember its state")),
        HarnessItem(QStringLiteral("a1"), HarnessItem::Kind::assistant, QStringLiteral("It does now.")),
    });
    Project project;
    project.name = QStringLiteral("app");
    project.path = projectPath();
    const QString handoff = HarnessExport::handoff(previous, project).draft;

    struct Case {
        QString name;
        int lines = 0; // typed as keys; none for the hand-off draft
        bool scrolls = false;
    };
    std::vector<Case> cases;
    for (int lines = 1; lines <= 9; ++lines)
        cases.push_back({QString::number(lines) + " lines", lines, false});
    // A line count of 0 selects the draft set through the session, so growth is also checked for
    // text that arrives in one piece and not by keys.
    cases.push_back({"hand-off draft", 0, false});
    cases.push_back({"14 lines", 14, true});
    for (const Case& c : cases) {
        HarnessSession& session = make();
        HarnessComposer& box = composer(session);
        box.setFocused();
        HarnessComposerEditor* editor = box.editor();
        if (c.lines == 0)
            session.setDraft(handoff);
        // The break goes before each line but the first, so 9 lines mean 8 breaks and no empty
        // line at the end to add height.
        for (int i = 1; i <= c.lines; ++i) {
            if (i > 1)
                press(box, Qt::Key_Return, Qt::ShiftModifier);
            type(box, "line " + QString::number(i));
        }
        // The second pass runs work that the first may have left queued, so the geometry below is
        // read after it has settled.
        QApplication::processEvents();
        QApplication::processEvents();
        const std::string where = c.name.toStdString();
        QTextCursor start(editor->document());
        QTextCursor end(editor->document());
        end.movePosition(QTextCursor::End);
        // cursorRect() answers in viewport coordinates, so a cursor rectangle inside this one
        // means that its line is visible.
        const QRect viewport = editor->viewport()->rect();
        if (c.scrolls) {
            EXPECT_EQ(editor->height(), HarnessComposerEditor::maximumHeight) << where;
            EXPECT_EQ(editor->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded) << where;
            EXPECT_GT(editor->verticalScrollBar()->maximum(), 0) << where;
            // Past the cap the first line may scroll out of view, so just the end, where typing
            // happens, has to be visible.
            EXPECT_TRUE(viewport.contains(editor->cursorRect(end))) << where;
            continue;
        }
        EXPECT_LT(editor->height(), HarnessComposerEditor::maximumHeight) << where;
        EXPECT_EQ(editor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << where;
        // A hidden scroll bar could still have text to scroll to. A maximum of 0 shows that the
        // whole text fits.
        EXPECT_EQ(editor->verticalScrollBar()->maximum(), 0) << where;
        // With the end alone checked, a view that had scrolled down a little before the editor
        // grew would pass with its first line cut off.
        EXPECT_TRUE(viewport.contains(editor->cursorRect(start)))
            << where << ": the first line at " << editor->cursorRect(start).y() << ", viewport " << viewport.height();
        EXPECT_TRUE(viewport.contains(editor->cursorRect(end)))
            << where << ": the last line at " << editor->cursorRect(end).bottom() << ", viewport " << viewport.height();
        if (c.lines == 9 || c.lines == 0)
            saveWidgetPictures(box, "composer-" + QString(c.name).replace(QLatin1Char(' '), QLatin1Char('-')));
    }
}

TEST_F(ComposerKeys, TheSendButtonSendsQueuesOrStopsByTheConversationsState)
{
    struct Case {
        // The first four flags set up the conversation; the fields after them are what the button
        // must then show.
        bool busy, browser, text, skill;
        bool filled, enabled;
        QString symbol, help, name;
        bool ring;
    };
    // Text or a skill turns a busy conversation's stop button into a queue button, with a clock
    // for a browser agent and an arrow for a plain one. In each row the ring matches busy, and
    // filled matches enabled.
    const std::vector<Case> cases = {
        {false, false, false, false, false, false, "arrow.up", "Send (↩)", "Send message", false},
        {false, false, true, false, true, true, "arrow.up", "Send (↩)", "Send message", false},
        {true, false, false, false, true, true, "stop.fill", "Interrupt the current turn", "Interrupt the current turn", true},
        {true, false, true, false, true, true, "arrow.up", "Queue the message (↩)", "Queue message", true},
        {false, true, false, false, false, false, "arrow.up", "Send (↩)", "Send message", false},
        {false, true, false, true, true, true, "arrow.up", "Send (↩)", "Send message", false},
        {true, true, false, false, true, true, "stop.fill", "Interrupt the current turn", "Interrupt the current turn", true},
        {true, true, false, true, true, true, "clock", "Queue the message (↩)", "Queue message", true},
        {true, true, true, false, true, true, "clock", "Queue the message (↩)", "Queue message", true},
    };
    for (const Case& c : cases) {
        HarnessSession& session = make();
        if (c.browser)
            session.browserStateURL = dir.path() + "/browser.json";
        HarnessComposer& box = composer(session);
        if (c.skill)
            box.setBrowserSkill(AgentDefinition {.slug = "flights", .name = "Flights"});
        // The rows without text use three spaces, so a draft of blanks has to count as empty.
        session.setDraft(c.text ? "hello" : "   ");
        // Draft and busy state change after the box was built, so the button has to follow the
        // session and not just its state at construction.
        session.setBusy(c.busy);
        const ComposerSendButton& button = *box.sendButton();
        const std::string where = QStringLiteral("busy %1 browser %2 text %3 skill %4")
                                      .arg(c.busy).arg(c.browser).arg(c.text).arg(c.skill).toStdString();
        EXPECT_EQ(button.face().symbol, c.symbol) << where;
        EXPECT_EQ(button.face().filled, c.filled) << where;
        EXPECT_EQ(button.isEnabled(), c.enabled) << where;
        EXPECT_EQ(button.toolTip(), c.help) << where;
        EXPECT_EQ(button.accessibleName(), c.name) << where;
        EXPECT_EQ(button.showsRing(), c.ring) << where;
        session.setBusy(false);
    }
}

TEST_F(ComposerKeys, AnAttachmentAloneMakesItReadyButNotABusyBrowserAgentsQueueButton)
{
    const QString file = dir.path() + "/a.txt";
    // The temporary QFile closes at the end of the statement and leaves an empty file on disk to
    // attach.
    QFile(file).open(QIODevice::WriteOnly);
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    box.add(HarnessAttachment::make(QUrl::fromLocalFile(file)));
    EXPECT_TRUE(box.isReady());
    EXPECT_TRUE(box.sendButton()->face().filled);

    HarnessSession& browser = make();
    browser.browserStateURL = dir.path() + "/browser.json";
    HarnessComposer& browserBox = composer(browser);
    browserBox.add(HarnessAttachment::make(QUrl::fromLocalFile(file)));
    browser.setBusy(true);
    // Text or a skill would turn this button into a queue button, but an attachment alone leaves
    // it as stop.
    EXPECT_TRUE(browserBox.showsStop());
    EXPECT_EQ(browserBox.sendButton()->face().symbol, "stop.fill");
    browser.setBusy(false);
}

TEST_F(ComposerKeys, APreparingImportBlocksSendingButNeverStopping)
{
    HarnessSession& session = make();
    HarnessComposer& box = composer(session);
    // importText() returns before the import is prepared, and the text it yields goes into the
    // draft as the reference to it.
    session.setDraft("see " + *box.importText("a\nb\nc"));
    EXPECT_FALSE(box.sendButton()->isEnabled());
    // Called directly because the button is disabled: submit() itself has to refuse while the
    // import is being prepared.
    box.submit();
    EXPECT_TRUE(sent.isEmpty());
    session.setBusy(true);
    // The draft has text, which would normally make a busy button queue, but until the import is
    // ready the button offers stop.
    EXPECT_TRUE(box.showsStop());
    EXPECT_EQ(box.sendButton()->face().symbol, "stop.fill");
    EXPECT_TRUE(box.sendButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return prepared(session); }));
    EXPECT_EQ(box.sendButton()->face().symbol, "arrow.up"); // now it queues
    EXPECT_TRUE(box.sendButton()->isEnabled());
    session.setBusy(false);
}

TEST_F(ComposerKeys, PlaceholdersFollowTheKindOfConversation)
{
    HarnessSession& plain = make();
    HarnessComposer& plainBox = composer(plain);
    plain.setBusy(true);
    EXPECT_EQ(plainBox.composerPlaceholder(), "Message the agent");
    plain.setBusy(false);

    HarnessSession& browser = make();
    browser.browserStateURL = dir.path() + "/browser.json";
    HarnessComposer& box = composer(browser);
    EXPECT_EQ(box.composerPlaceholder(), "Ask the browser agent…  Type / for skills");
    browser.setBusy(true);
    EXPECT_EQ(box.composerPlaceholder(), "Queue a message for when it finishes…");
    box.setBrowserSkill(AgentDefinition {.slug = "flights"});
    // The session is still busy here, so a chosen skill's hint takes precedence over the queue
    // wording.
    EXPECT_EQ(box.composerPlaceholder(), "Add details, e.g. Kutaisi → Milan, Dec 3");
    browser.setBusy(false);

    HarnessSession& design = make();
    design.browserStateURL = dir.path() + "/design.json";
    // A design agent also has a browser state file, so this flag has to win over the browser
    // wording when idle.
    design.isDesignAgent = true;
    HarnessComposer& designBox = composer(design);
    EXPECT_EQ(designBox.composerPlaceholder(), "Ask the design agent…");
    design.setBusy(true);
    EXPECT_EQ(designBox.composerPlaceholder(), "Queue a message for when it finishes…");
    // A narrow column says it short, never as a sentence cut off; narrower still, cut between words.
    const auto shown = [&] { return designBox.placeholder()->text(); };
    EXPECT_EQ(shown(), "Queue a message for when it finishes…");
    QStringList cuts;
    // Widths run from wide to narrow, which the comparison of the first and last cut after the
    // loop relies on.
    for (int width : {300, 240, 200, 170, 150, 120, 90, 60}) {
        designBox.resize(width, 200);
        QApplication::processEvents();
        cuts << shown();
        // The current text is already in the list, so a count of 1 means its first appearance and
        // the picture is saved once.
        if (cuts.last() == QStringLiteral("Queue a message…") && cuts.count(cuts.last()) == 1)
            saveWidgetPictures(designBox, "composer-placeholder-short-form");
    }
    EXPECT_TRUE(cuts.contains(QStringLiteral("Queue a message…"))) << cuts.join(u'|').toStdString();
    for (const QString& cut : cuts) {
        EXPECT_TRUE(cut.endsWith(u'…')) << cut.toStdString();
        // Swapping the ellipsis for a space tests for whole words. "Queue a…" becomes "Queue a ",
        // a prefix of the short form, but "Queue a mess…" becomes "Queue a mess " and fails.
        EXPECT_TRUE(cut == QStringLiteral("Queue a message for when it finishes…")
                    || QStringLiteral("Queue a message ").startsWith(cut.chopped(1) + u' '))
            << cut.toStdString();
    }
    EXPECT_NE(cuts.first(), cuts.last());
    design.setBusy(false);
}

TEST_F(ComposerKeys, TranscriptTrafficDoesNotRedrawTheBox)
{
    HarnessSession& session = make();
    // The observation is tested without a box, so its signal count is exactly what a listening box
    // would receive.
    HarnessComposerObservation observation(session);
    QSignalSpy redraws(&observation, &HarnessComposerObservation::changed);
    session.setItems({HarnessItem("a1", HarnessItem::Kind::assistant, "streaming")});
    session.updateItem(0, [](HarnessItem& row) { row.setText("streaming more"); });
    session.setHasUnseenReply(true);
    EXPECT_EQ(redraws.count(), 0);
    session.setDraft("typed");
    session.setModel(HarnessModel::haiku);
    session.requestFocus();
    // One signal each for the draft, the model and the focus request; the three transcript changes
    // before them added none.
    EXPECT_EQ(redraws.count(), 3);
}
