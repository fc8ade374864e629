/*
 * Messages are typed into a composer widget and followed to the engine, the queue, the draft file
 * and the cards on screen. A key press runs the composer's onSend, which notes the text in sent
 * and calls the session's send; userLines then shows what the engine received. A restart is played
 * by reopening a session, after which a new composer is wired to the reopened one. Engine traffic
 * and draft saves end later than the call that starts them, so the tests poll with waitUntil
 * instead of checking at once. Where a test sets a scenario, it does so before the step that needs
 * the engine to follow it.
 */
#include "tests/app/Composer/ComposerFixture.h"
#include "app/Views/Composer/ComposerPopover.h"
#include "app/Views/Transcript/QueuedTurnCard.h"
#include "app/Widgets/ActionButton.h"
#include "app/Style/ComposerStyle.h"
#include "tests/support/WidgetPicture.h"
#include "core/Foundation/StoredFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>

using namespace mirovanti;
using namespace mirovanti::test;

class ComposerSession : public ComposerFixture {
protected:
    // A composer whose messages go to the conversation's send path, as the session pane wires it.
    HarnessComposer& wired(HarnessSession& session)
    {
        HarnessComposer::Inputs inputs;
        inputs.tint = QColor(10, 132, 255);
        // The text is noted before it is sent, so a test can tell what the composer handed over
        // from what the engine received. The session is captured by reference and must outlive the
        // composer.
        inputs.onSend = [&session, this](const QString& text) {
            sent << text;
            session.send(text, false, false);
        };
        inputs.onToggleTrajectory = [] {};
        return composer(session, std::move(inputs));
    }

    // Gives the person's words from one user line the engine received. The content is either a
    // plain string or a list of blocks; text blocks are joined with nothing between them, and
    // blocks of another type, or with no type, are skipped.
    static QString userText(const Json& line)
    {
        const Json& content = line["message"]["content"];
        if (content.is_string())
            return QString::fromStdString(content.get<std::string>());
        QString out;
        for (const Json& block : content)
            if (block.value("type", "") == "text")
                out += QString::fromStdString(block.value("text", ""));
        return out;
    }
};

TEST_F(ComposerSession, ATypedMessageReachesTheEngineAndOneTypedWhileBusyWaitsInTheQueuedCard)
{
    // The first turn has to be still running while the second message is typed, or that message
    // would go straight out and no card would appear.
    scenario(slowClaudeScenario(3));
    HarnessSession& session = make();
    HarnessComposer& box = wired(session);
    box.setFocused();
    type(box, "hello engine");
    press(box, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return userLines().size() == 1; }));
    EXPECT_EQ(userText(userLines()[0]), "hello engine");
    ASSERT_TRUE(waitUntil([&] { return session.isBusy(); }));
    // With the box empty and a turn running, the button stops the turn. Once text is typed, as
    // below, the same button queues it instead.
    EXPECT_EQ(box.sendButton()->face().symbol, "stop.fill");

    type(box, "and then this");
    EXPECT_EQ(box.sendButton()->toolTip(), "Queue the message (↩)");
    press(box, Qt::Key_Return);
    ASSERT_EQ(session.queuedUserTurns().size(), 1u);
    EXPECT_EQ(session.queuedUserTurns()[0].prompt, "and then this");
    const auto cards = box.queuedCards()->findChildren<QueuedTurnCard*>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0]->text(), "and then this");
    EXPECT_TRUE(box.queuedCards()->isVisible());
    // The height is taken again here because the queued card has changed what the composer needs.
    box.resize(620, box.sizeHint().height());
    saveWidgetPictures(box, "composer-busy-queued");

    // The queue drains when the first turn ends: the second message reaches the engine.
    ASSERT_TRUE(waitUntil([&] { return userLines().size() == 2; }, 20000));
    EXPECT_EQ(userText(userLines()[1]), "and then this");
    // The card is awaited separately, since the engine can have the line before the widget is
    // gone.
    ASSERT_TRUE(waitUntil([&] { return box.queuedCards()->findChildren<QueuedTurnCard*>().isEmpty(); }));
}

TEST_F(ComposerSession, AMessageCutOffByAQuitIsSentAgainFromItsCard)
{
    scenario({{"claude", {{"onUser", Json::array()}}}}); // never answers
    HarnessSession& first = make();
    first.send("cut off by the quit", false, false);
    // The turn has to be in flight at the reopening: that is what makes its delivery uncertain
    // rather than merely queued.
    ASSERT_TRUE(waitUntil([&] { return first.enginePhase() == SessionEnginePhase::running; }));
    HarnessSession& again = reopen(first);
    ASSERT_EQ(again.uncertainTurns().size(), 1u);
    HarnessComposer& box = wired(again);
    box.resize(620, box.sizeHint().height());
    saveWidgetPictures(box, "composer-delivery-interrupted");
    ActionButton* sendAgain = nullptr;
    for (ActionButton* button : box.findChildren<ActionButton*>())
        if (button->text() == QLatin1String("Send again"))
            sendAgain = button;
    ASSERT_TRUE(sendAgain);
    // Reopening alone sends nothing again; the turn waits for the person to press the button.
    EXPECT_FALSE(again.isWorking());

    scenario(Json::object());
    // The log can already hold the first delivery, so the wait below is for growth past this count
    // and not for a fixed number of lines.
    const std::size_t delivered = userLines().size();
    QTest::mouseClick(sendAgain, Qt::LeftButton, {}, sendAgain->rect().center());
    ASSERT_TRUE(waitUntil([&] { return userLines().size() > delivered; }, turnGuard));
    // Only the beginning is compared, so anything the engine's line carries after the person's
    // words does not matter here.
    EXPECT_TRUE(userText(userLines().back()).startsWith("cut off by the quit"));
    EXPECT_TRUE(again.uncertainTurns().empty());
    EXPECT_TRUE(waitUntil([&] {
        // The buttons are looked up afresh at each poll, because the one that was clicked may have
        // been deleted together with its card.
        const auto buttons = box.findChildren<ActionButton*>();
        return std::none_of(buttons.begin(), buttons.end(),
                            [](const ActionButton* button) { return button->text() == QLatin1String("Send again"); });
    })) << "the card goes";
}

// A turn waiting in the queue or to be sent again reads as the transcript would show it: the person's own
// words, not the wrapper the engine gets, and a peer's message without its envelope.
TEST_F(ComposerSession, AWaitingTurnShowsItsPlainText)
{
    const QString wrapped = "Task: check the login\n\n<person-own-words>\nThe person's latest message, verbatim "
                            "(acceptance source):\nplease check the login\n</person-own-words>";
    // This prompt comes without a separate display text, so what is shown has to be drawn from the
    // envelope: the name becomes the prefix "Long work: ", the body follows, and the line naming
    // the report file is dropped.
    const QString fromWorker = "<thread-message from=\"worker-completion\" name=\"Long work\" thread=\""
        + uuidText(QUuid::createUuid()) + "\">\ndone, the tests pass\nFull structured report: /tmp/r.json\n</thread-message>";
    const struct {
        const char* turn;
        QString prompt;
        // With no value here, the card's text is worked out from the prompt itself.
        std::optional<QString> shown;
        bool fromPeer;
        bool cutOff; // sent and cut off: waiting to be sent again
        QString reads;
    } cases[] = {
        {"typed, queued", "and then this", std::nullopt, false, false, "and then this"},
        {"wrapped, queued", wrapped, "please check the login", false, false, "please check the login"},
        {"wrapped, cut off", wrapped, "please check the login", false, true, "please check the login"},
        {"a worker's result, cut off", fromWorker, std::nullopt, true, true, "Long work: done, the tests pass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turn);
        HarnessSession& session = make();
        // The turn is put into the queue directly, not through send, so it stays where the case
        // wants it instead of being delivered.
        const EngineTurn turn = session.queue().enqueue(c.prompt, {}, c.fromPeer, std::nullopt, std::nullopt, false, c.shown);
        if (c.cutOff) {
            // A turn is marked uncertain only after it has been taken, the same path as one that
            // was sent and then cut off. The new session's queue holds one turn, so the one taken
            // is the one marked on the next line.
            ASSERT_TRUE(session.queue().takeNext());
            session.queue().transition(turn.id, EngineTurn::State::uncertain);
        }
        // The queue was changed without the session taking part, so the session is brought up to
        // date before a composer is built on it.
        session.refreshQueue();
        HarnessComposer& box = wired(session);
        if (c.cutOff) {
            const auto* words = box.findChild<ComposerText*>("sendAgainWords");
            ASSERT_TRUE(words);
            EXPECT_EQ(words->text(), c.reads);
        } else {
            const auto cards = box.queuedCards()->findChildren<QueuedTurnCard*>();
            ASSERT_EQ(cards.size(), 1);
            EXPECT_EQ(cards[0]->text(), c.reads);
        }
    }
}

// What the person typed and did not send survives the conversation being
// opened again, as after a restart, in a file of its own; sent, it goes.
TEST_F(ComposerSession, AnUnsentDraftIsKeptBesideTheConversationUntilItIsSent)
{
    scenario(Json::object());
    HarnessSession& first = make();
    HarnessComposer& box = wired(first);
    box.setFocused();
    const QString draft = QStringLiteral("a long message, half typed, with a line\nand another");
    type(box, QStringLiteral("a long message, half typed, with a line"));
    // Shift with Return breaks the line and does not send; the check further down that sent is
    // still empty relies on this.
    press(box, Qt::Key_Return, Qt::ShiftModifier);
    type(box, QStringLiteral("and another"));
    ASSERT_EQ(first.draft(), draft);
    const QString file = first.draftFile();
    // The draft in memory is right at once, but its file is written later, so the file is polled.
    ASSERT_TRUE(waitUntil([&] { return readUtf8File(file) == draft; })) << file.toStdString();
    // The mask covers the group and other bits of Qt's permission flags. A file of mode 0600
    // leaves nothing under it, while 0640 would leave 0x0040, the group's read bit.
    EXPECT_EQ(QFileInfo(file).permissions() & 0x0077, QFileDevice::Permissions {}) << "only its owner reads it";
    EXPECT_TRUE(sent.isEmpty());

    HarnessSession& again = reopen(first);
    EXPECT_EQ(again.draft(), draft);
    HarnessComposer& shown = wired(again);
    EXPECT_EQ(shown.editor()->toPlainText(), draft);

    shown.setFocused();
    press(shown, Qt::Key_Return);
    // The list is shared by both composers of this test, so one entry also shows that the first
    // one never sent the draft.
    ASSERT_EQ(sent, QStringList {draft});
    EXPECT_FALSE(QFileInfo::exists(file)) << "the sent draft is gone from disk at once";
    EXPECT_TRUE(reopen(again).draft().isEmpty());
}

// A draft whose bytes are no UTF-8 any more is kept aside, the box starts
// empty and says where once, and the next edit saves beside the kept file.
TEST_F(ComposerSession, AnUnreadableDraftIsKeptAsideSaidOnceAndNeverSavedOver)
{
    scenario(Json::object());
    HarnessSession& first = make();
    const QString file = first.draftFile();
    // The path is known before anything has been saved, so its folder may not exist yet.
    QDir().mkpath(QFileInfo(file).path());
    // The bytes 0xff and 0xfe occur in no valid UTF-8 text. The space after them also ends the hex
    // escape, which would otherwise swallow a following letter such as "a".
    const QByteArray damaged = "half a sentence \xff\xfe and the rest";
    {
        // The inner block closes the file, so the bytes are on disk before the conversation is
        // opened again.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(damaged);
    }
    HarnessSession& again = reopen(first);
    EXPECT_TRUE(again.draft().isEmpty());
    // The end of the kept file's name is not fixed, so it is found by pattern. Exactly one match
    // means that a single copy was set aside.
    const QStringList aside = QDir(QFileInfo(file).path()).entryList({"draft.txt.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    const QString kept = QFileInfo(file).path() + "/" + aside[0];
    HarnessComposer& box = wired(again);
    EXPECT_EQ(box.notice(), "The unsent draft could not be read, so the box started empty. It was kept as " + kept + ".");
    saveWidgetPictures(box, "composer-unreadable-draft");

    box.setFocused();
    type(box, QStringLiteral("a new start"));
    EXPECT_TRUE(box.notice().isEmpty());
    // The new text goes to the ordinary draft name, and the bytes set aside are then compared to
    // show that saving left them alone.
    ASSERT_TRUE(waitUntil([&] { return readUtf8File(file) == QStringLiteral("a new start"); }));
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), damaged);
    // Said once: another box on the same conversation says nothing.
    EXPECT_TRUE(wired(again).notice().isEmpty());
}

TEST_F(ComposerSession, ContinueAppearsOnlyAfterTheQueueStoodStillForASecond)
{
    scenario(slowClaudeScenario(0));
    HarnessSession& session = make();
    HarnessComposer& box = wired(session);
    // A turn waiting in the journal with nothing draining it.
    QElapsedTimer still;
    // The clock starts before the turn is queued, so it never shows less than the turn has waited.
    // That makes the lower bound of 1000 ms below hold on a slow machine too.
    still.start();
    session.queue().enqueue("waiting", {}, false, std::nullopt, std::nullopt, false);
    session.refreshQueue();
    EXPECT_FALSE(box.queueNeedsContinuation());
    // A look within the second; one that a busy machine made too late says nothing.
    QTest::qWait(400);
    if (still.elapsed() < 1000) {
        // No events run between reading the clock and this check, so the button cannot appear in
        // between. If the wait took 1200 ms, the button may rightly be there and the check is
        // skipped.
        EXPECT_FALSE(box.continueButton()->isVisible());
    }
    ASSERT_TRUE(waitUntil([&] { return box.continueButton()->isVisible(); }));
    EXPECT_GE(still.elapsed(), 1000);
    box.continueButton()->click();
    ASSERT_TRUE(waitUntil([&] { return userLines().size() == 1; }));
    EXPECT_EQ(userText(userLines()[0]), "waiting");
}

TEST_F(ComposerSession, PicturesOfTheComposer)
{
    HarnessSession& session = make();
    HarnessComposer& box = wired(session);
    box.resize(620, box.sizeHint().height());
    saveWidgetPictures(box, "composer-empty");

    const QString shot = dir.path() + "/screen.png";
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(QColor(90, 140, 220));
    image.save(shot);
    box.add(HarnessAttachment::make(QUrl::fromLocalFile(shot)));
    const QString notes = projectPath() + "/notes-for-the-agent.md";
    // The temporary is destroyed at the end of the statement, which leaves an empty file on disk
    // to attach.
    QFile(notes).open(QIODevice::WriteOnly);
    box.add(HarnessAttachment::make(QUrl::fromLocalFile(notes)));
    // Nine characters 1204 times make 10836 characters of pasted log. The call gives back a short
    // marker for them, which the draft below carries in the middle of a sentence.
    const QString marker = *box.importText(QString("log line\n").repeated(1204));
    session.setDraft("Please look at this log " + marker + " and the screenshot.");
    // Attachments are made ready in the background, and a picture taken earlier could show them
    // half done.
    ASSERT_TRUE(waitUntil([&] { return prepared(session); }));
    box.resize(620, box.sizeHint().height());
    saveWidgetPictures(box, "composer-text-markers");
    // A widget's own hidden flag is asked, not isVisible, which would also be false whenever a
    // parent is not on screen.
    EXPECT_FALSE(box.attachmentRow()->isHidden());
    EXPECT_FALSE(box.importChips()->isHidden());

    box.showModels();
    ASSERT_TRUE(box.isShowingModels());
    // Pending layout and paint events run first, so the picture shows the popover as it settles.
    QApplication::processEvents();
    saveWidgetPictures(*box.modelPopover(), "composer-model-picker");
    box.modelPopover()->close();
    EXPECT_FALSE(box.isShowingModels());
}
