// The storage agent's chat column, driven by real clicks and keys.

#include "app/Agent/BrisentaAgentSession.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Models/EngineProfiles.h"
#include "app/Storage/StorageAgentSession.h"
#include "app/Views/Storage/StorageAgentView.h"
#include "tests/support/FakeEngines.h"
#include "tests/support/PaintCount.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Sets up all three engines as installed and signed in, so a test can switch to any of them
// without the session refusing to start.
std::unique_ptr<EngineAvailability> storageViewEngines()
{
    std::vector<EngineStatus> engines;
    for (const auto& [provider, account, program] :
         { std::tuple { HarnessProvider::claude, ClaudeProfiles::defaultProfileIdentifier, "claude" },
           { HarnessProvider::codex, CodexProfiles::defaultProfileIdentifier, "codex" },
           { HarnessProvider::gemini, GeminiProfiles::defaultProfileIdentifier, "agy" } }) {
        EngineStatus status;
        status.provider = provider;
        status.executable = fake(QString::fromLatin1(program));
        status.accounts = { { account, EngineStatus::SignIn::yes } };
        engines.push_back(status);
    }
    return std::make_unique<EngineAvailability>(engines);
}

// Builds a row for upsert(), where the id decides what happens: a new id adds a row, while a known
// one changes the row that has it. Tests imitate streaming by using an id twice.
BrisentaItem storageViewRow(const QString& id, BrisentaItem::Kind kind, const QString& text)
{
    BrisentaItem item;
    item.id = id;
    item.kind = kind;
    item.text = text;
    return item;
}

// Shows the chat column over a session whose spawner only records the prompt. No engine runs and
// no event ever comes back, so after a message is sent the turn stays busy until something stops
// it. Rows that an engine would produce are put straight into the transcript.
class StorageAgentViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineAvailability::install(storageViewEngines());
        session.transcript().spawner = [this](const SpawnArgs& args, BrisentaAgent::Receiver) {
            prompts.push_back(args.initialPrompt.value_or(QString()));
            return QUuid::createUuid();
        };
        view.resize(300, 560);
        view.show();
        // Waits until the window is really on screen, since the tests click in it and ask what is
        // visible.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    void TearDown() override { session.transcript().stop(); }

    // Declared before the view, which refers to it: members are destroyed in reverse order, so the
    // view goes first.
    StorageAgentSession session;
    StorageAgentView view { session };
    std::vector<QString> prompts;
};

} // namespace

TEST_F(StorageAgentViewTest, AnEmptyConversationOffersSuggestionsThatSendExactlyTheirText)
{
    EXPECT_TRUE(view.emptyState()->isVisible());
    const QList<QAbstractButton*> suggestions = view.suggestionButtons();
    ASSERT_EQ(suggestions.size(), 3);
    EXPECT_EQ(suggestions[2]->text(), QStringLiteral("Explain System Data"));
    QTest::mouseClick(suggestions[2], Qt::LeftButton);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], QStringLiteral("Explain System Data"));
    EXPECT_FALSE(view.emptyState()->isVisible());
    ASSERT_EQ(view.rows().size(), 1u);
    // The person's own message appears as a row at once, although no engine has answered.
    EXPECT_EQ(view.rows()[0]->shownText(), QStringLiteral("Explain System Data"));
}

// A long line pasted in one edit grows the field at once, and narrowing the column re-wraps it taller,
// with no further edit.
TEST_F(StorageAgentViewTest, AWrappedLineFitsTheFieldWithoutAnotherEdit)
{
    const int twoLines = view.field()->height();
    view.field()->setFocus();
    // The phrase is 20 characters, so this is one line of 160, far wider than a column of 300
    // pixels. The next check makes sure that wrapping, not a newline, is what makes the field
    // taller.
    view.field()->insertPlainText(QStringLiteral("why is my disk full ").repeated(8));
    ASSERT_FALSE(view.field()->toPlainText().contains(u'\n'));
    const int wrapped = view.field()->height();
    EXPECT_GT(wrapped, twoLines);

    view.resize(200, 560);
    // The height was right at once after the edit, but a resize works through the layout, so this
    // one is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.field()->height() > wrapped; }, test::eventTimeoutMs));
}

TEST_F(StorageAgentViewTest, BlankDraftsSendNothing)
{
    const int twoLines = view.field()->height();
    view.field()->setFocus();
    QTest::keyClicks(view.field(), QStringLiteral("   "));
    EXPECT_FALSE(view.sendButton()->isEnabled());

    view.field()->clear();
    // Shift and Return put in a newline where Return alone would send.
    QTest::keyClick(view.field(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(view.field(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(session.transcript().draft(), QStringLiteral("\n\n"));
    // The button and the sending go by different rules. Three blanks leave the button disabled,
    // while two newlines enable it, and the click must still send nothing.
    EXPECT_TRUE(view.sendButton()->isEnabled());
    QTest::mouseClick(view.sendButton(), Qt::LeftButton);
    EXPECT_TRUE(prompts.empty());

    // Twelve newlines go well past the greatest height of the field, so one more must leave it
    // unchanged and the text has to scroll instead.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(view.field(), Qt::Key_Return, Qt::ShiftModifier);
    const int eightLines = view.field()->height();
    EXPECT_GT(eightLines, twoLines);
    QTest::keyClick(view.field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(view.field()->height(), eightLines);

    view.field()->clear();
    EXPECT_EQ(view.field()->height(), twoLines);
    QTest::keyClicks(view.field(), QStringLiteral(" Where did it go? "));
    QTest::keyClick(view.field(), Qt::Key_Return);
    ASSERT_EQ(prompts.size(), 1u);
    // The blanks at both ends are removed before sending, and the field is emptied once the
    // message has gone.
    EXPECT_EQ(prompts[0], QStringLiteral("Where did it go?"));
    EXPECT_TRUE(view.field()->toPlainText().isEmpty());
}

TEST_F(StorageAgentViewTest, WhileBusyTheSendButtonStopsTheTurn)
{
    QTest::keyClicks(view.field(), QStringLiteral("hi"));
    QTest::keyClick(view.field(), Qt::Key_Return);
    ASSERT_TRUE(session.transcript().isBusy());
    EXPECT_TRUE(view.badge()->isVisible());
    // A small capsule padded around its word, not a block as tall as the header.
    view.layout()->activate();
    const QFontMetrics metrics(view.badge()->font());
    // The badge may be at most 4 pixels taller than a line of its font and must be at least 10
    // pixels wider than its word, so it can neither stretch with the header nor cut the word off.
    EXPECT_LE(view.badge()->height(), metrics.height() + 4);
    EXPECT_GE(view.badge()->width(), metrics.horizontalAdvance(QStringLiteral("working")) + 10);
    saveWidgetPictures(view, QStringLiteral("storage-agent-working"));
    EXPECT_EQ(view.sendButton()->toolTip(), QStringLiteral("Stop this turn"));
    EXPECT_TRUE(view.endButton()->isVisible());
    EXPECT_FALSE(view.newButton()->isVisible());
    QTest::keyClicks(view.field(), QStringLiteral("more"));
    // Return during a turn neither sends nor interrupts: the prompt count stays at 1 and the text
    // is kept as the draft.
    QTest::keyClick(view.field(), Qt::Key_Return);
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_EQ(session.transcript().draft(), QStringLiteral("more"));
}

TEST_F(StorageAgentViewTest, ToolRowsShowTheFileNameAndConversationControlsAct)
{
    BrisentaItem tool = storageViewRow(QStringLiteral("t1"), BrisentaItem::Kind::tool, {});
    tool.name = QStringLiteral("Read");
    // Of the whole path only the last part is shown, "selfcheck.json", because the column is
    // narrow.
    tool.input = Json::parse(R"({"file_path":"/home/me/.cache/pip/selfcheck.json"})");
    tool.result = QStringLiteral("{}");
    // The rows are added without starting an engine, so the conversation is not running and the
    // button for a new one is on show instead of the one that ends it.
    session.transcript().upsert(storageViewRow(QStringLiteral("u1"), BrisentaItem::Kind::userMessage, QStringLiteral("hi")));
    session.transcript().upsert(tool);
    ASSERT_EQ(view.rows().size(), 2u);
    EXPECT_EQ(view.rows()[1]->shownDetail(), QStringLiteral("selfcheck.json"));
    QTest::mouseClick(view.rows()[1]->disclosure(), Qt::LeftButton);
    EXPECT_TRUE(view.rows()[1]->isExpanded());

    EXPECT_TRUE(view.newButton()->isVisible());
    EXPECT_EQ(view.newButton()->toolTip(), QStringLiteral("Start a new conversation"));
    QTest::mouseClick(view.newButton(), Qt::LeftButton);
    EXPECT_TRUE(session.transcript().items().empty());
    EXPECT_TRUE(view.rows().empty());
    EXPECT_TRUE(view.emptyState()->isVisible());

    QTest::keyClicks(view.field(), QStringLiteral("hi"));
    QTest::keyClick(view.field(), Qt::Key_Return);
    ASSERT_TRUE(view.endButton()->isVisible());
    EXPECT_EQ(view.endButton()->toolTip(), QStringLiteral("End this conversation's agent process"));
    // Ending stops the process but keeps the conversation: the one row, "hi", is still there. The
    // button for a new conversation, used above, clears the rows instead.
    QTest::mouseClick(view.endButton(), Qt::LeftButton);
    EXPECT_FALSE(session.transcript().isRunning());
    EXPECT_EQ(view.rows().size(), 1u);
}

TEST_F(StorageAgentViewTest, ChoosingAnEngineResetsTheModel)
{
    // The model is set on the session and not through the view, so the pill has to follow changes
    // made elsewhere.
    session.setModel(QStringLiteral("sonnet"));
    EXPECT_EQ(view.modelPill()->text(), QStringLiteral("Sonnet"));
    QTest::mouseClick(view.modelPill(), Qt::LeftButton);
    ASSERT_NE(view.modelPopover(), nullptr);
    auto* engines = view.modelPopover()->findChild<QComboBox*>();
    ASSERT_NE(engines, nullptr);
    // The entry is looked up by its name, so the test does not depend on the order of the engines.
    const int codex = engines->findText(QStringLiteral("Codex"));
    ASSERT_GE(codex, 0);
    engines->setFocus();
    // Each Down moves one entry on and changes the selection, so the engines in between are chosen
    // on the way, as they would be from a keyboard.
    for (int i = engines->currentIndex(); i < codex; ++i)
        QTest::keyClick(engines, Qt::Key_Down);
    EXPECT_EQ(session.provider(), HarnessProvider::codex);
    // "sonnet" belongs to Claude, so it cannot be carried over to Codex and the model goes back to
    // the default.
    EXPECT_EQ(session.model(), StorageAgentSession::defaultModel);
    EXPECT_EQ(view.modelPill()->text(), QStringLiteral("Default"));
}

TEST_F(StorageAgentViewTest, AModelChosenUnderAutomaticPinsItsEngine)
{
    // No engine has been chosen in this test, so the list offers the models of the one picked
    // automatically.
    QTest::mouseClick(view.modelPill(), Qt::LeftButton);
    ASSERT_NE(view.modelPopover(), nullptr);
    QAbstractButton* sonnet = nullptr;
    for (QAbstractButton* entry : view.modelPopover()->findChildren<QAbstractButton*>())
        if (entry->text() == QStringLiteral("Sonnet"))
            sonnet = entry;
    ASSERT_NE(sonnet, nullptr);
    QTest::mouseClick(sonnet, Qt::LeftButton);
    // A model only makes sense with its engine, so choosing Sonnet also fixes the provider to
    // Claude.
    EXPECT_EQ(session.provider(), HarnessProvider::claude);
    EXPECT_EQ(session.model(), QStringLiteral("sonnet"));
    EXPECT_EQ(view.modelPill()->text(), QStringLiteral("Sonnet"));
    // The popover is still being taken down when the click returns, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return view.modelPopover() == nullptr; }));
}

TEST_F(StorageAgentViewTest, NewRowsAndAStreamingAnswerKeepTheEndInView)
{
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    // Motion depends on this setting of the whole application. It is switched on so that the glide
    // happens on any desktop, and the earlier value is put back at the end.
    QApplication::setEffectEnabled(Qt::UI_General, true);
    auto* bar = view.findChild<QScrollArea*>()->verticalScrollBar();
    int glides = 0;
    // Counts only the changes to Running, so each glide adds 1 and its end adds nothing.
    QObject::connect(view.scrollMotion(), &QAbstractAnimation::stateChanged, &view,
                     [&](QAbstractAnimation::State state) { glides += state == QAbstractAnimation::Running; });
    for (int i = 0; i < 30; ++i)
        session.transcript().upsert(storageViewRow(QStringLiteral("u%1").arg(i), BrisentaItem::Kind::userMessage,
                                                   QStringLiteral("message %1").arg(i)));
    // Three things have to hold: the rows overflow the view, the end is in sight and the motion is
    // over. A glide still running would spoil the count that starts again below.
    ASSERT_TRUE(waitUntil([&] {
        return bar->maximum() > 0 && bar->value() == bar->maximum()
            && view.scrollMotion()->state() == QAbstractAnimation::Stopped;
    }));
    EXPECT_GT(glides, 0) << "new rows glide to the end";
    EXPECT_EQ(view.scrollMotion()->duration(), 200);

    // Streaming text jumps there.
    glides = 0;
    bar->setValue(0);
    // "u29" is already there, so this changes the last row and adds none. The position is checked
    // without waiting, so the jump has to happen within this call.
    session.transcript().upsert(storageViewRow(QStringLiteral("u29"), BrisentaItem::Kind::userMessage,
                                               QStringLiteral("message 29, longer now")));
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(glides, 0);

    // With motion reduced a new row jumps too.
    QApplication::setEffectEnabled(Qt::UI_General, false);
    bar->setValue(0);
    // A new id this time, so it is a new row, which would glide if motion were on.
    session.transcript().upsert(storageViewRow(QStringLiteral("u30"), BrisentaItem::Kind::userMessage,
                                               QStringLiteral("message 30")));
    EXPECT_TRUE(waitUntil([&] { return bar->value() == bar->maximum(); }));
    EXPECT_EQ(glides, 0);
    QApplication::setEffectEnabled(Qt::UI_General, effects);
}

// A tool row's result unfolds and folds in 0.16 s.
TEST_F(StorageAgentViewTest, AToolResultUnfoldsAndFolds)
{
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    BrisentaItem tool = storageViewRow(QStringLiteral("t1"), BrisentaItem::Kind::tool, {});
    tool.name = QStringLiteral("Bash");
    tool.input = Json::parse(R"({"command":"du -sh ~/.cache"})");
    tool.result = QStringLiteral("3.2G\t/home/me/.cache\n");
    session.transcript().upsert(tool);
    ASSERT_EQ(view.rows().size(), 1u);
    StorageAgentRow* row = view.rows()[0];
    // A new row is laid out later, and the click needs the button to be in place.
    ASSERT_TRUE(waitUntil([&] { return row->disclosure()->isVisible(); }));
    EXPECT_FALSE(row->result()->isVisible());

    QTest::mouseClick(row->disclosure(), Qt::LeftButton);
    // Asserted straight after the click: the animation has to start there, with the result already
    // visible so that it can be seen growing.
    ASSERT_EQ(row->unfolding()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(row->unfolding()->duration(), 160);
    EXPECT_TRUE(row->result()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return row->unfolding()->state() == QAbstractAnimation::Stopped; }));
    EXPECT_TRUE(row->result()->isVisible());
    EXPECT_GT(row->result()->height(), 0);

    QTest::mouseClick(row->disclosure(), Qt::LeftButton);
    ASSERT_EQ(row->unfolding()->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(row->result()->isVisible()) << "still folding away";
    ASSERT_TRUE(waitUntil([&] { return row->unfolding()->state() == QAbstractAnimation::Stopped; }));
    // The result may be hidden only when the folding has ended. Hiding it at the click would cut
    // the animation off.
    EXPECT_FALSE(row->result()->isVisible());
    QApplication::setEffectEnabled(Qt::UI_General, effects);
}

TEST_F(StorageAgentViewTest, ASettledColumnPaintsNothing)
{
    session.transcript().upsert(storageViewRow(QStringLiteral("u1"), BrisentaItem::Kind::userMessage, QStringLiteral("hi")));
    // An idle column must not repaint, so an animation or timer left running in it shows up here.
    // A failure lists what was painted.
    const PaintsAtRest rest = paintsAtRest(view);
    EXPECT_EQ(rest.count, 0) << rest.describe().toStdString();
}

TEST_F(StorageAgentViewTest, Pictures)
{
    saveWidgetPictures(view, QStringLiteral("storage-agent-empty"));
    QTest::mouseClick(view.modelPill(), Qt::LeftButton);
    ASSERT_NE(view.modelPopover(), nullptr);
    saveWidgetPictures(*view.modelPopover(), QStringLiteral("storage-agent-models"));
    // Closed before the pictures of the conversation, which show the column without it.
    view.modelPopover()->close();
    session.transcript().upsert(storageViewRow(QStringLiteral("u1"), BrisentaItem::Kind::userMessage,
                                               QStringLiteral("What can I safely delete right now?")));
    BrisentaItem tool = storageViewRow(QStringLiteral("t1"), BrisentaItem::Kind::tool, {});
    tool.name = QStringLiteral("Bash");
    tool.input = Json::parse(R"({"command":"storage summary"})");
    tool.status = BrisentaItem::ToolStatus::ok;
    session.transcript().upsert(tool);
    session.transcript().upsert(storageViewRow(
        QStringLiteral("a1"), BrisentaItem::Kind::assistant,
        QStringLiteral("Your pip cache holds **3.2 GB** of old downloads; it regenerates on the next install.\n\n"
                       "I filed a card for it: it is waiting for your confirmation in Mirovanti. Nothing has been "
                       "removed yet.")));
    session.transcript().note(QStringLiteral("On Gemini the assistant can only advise."), BrisentaItem::Tone::info);
    // The same conversation at two widths, 256 and 306, so the pictures show how the rows wrap in
    // a narrow column.
    for (const auto& [width, name] : { std::pair { 256, "storage-agent-narrow" }, { 306, "storage-agent" } }) {
        view.resize(width, 560);
        saveWidgetPictures(view, QString::fromLatin1(name));
    }
}

// The stop button reaches the running engine through the broker.
class StorageAgentViewStop : public FakeEngines {
protected:
    void SetUp() override
    {
        useFakeEngines(BrisentaAgent::shared());
        EngineAvailability::install(storageViewEngines());
        // The engine takes the message and has no steps to answer it with, so the turn is still
        // open when the stop button is clicked.
        scenario({ { "claude", { { "onUser", Json::array() } } } });
    }
    void TearDown() override
    {
        // The session stops before the engines, while the broker can still pass that on.
        session.transcript().stop();
        stopEngines(BrisentaAgent::shared());
    }

    StorageAgentSession session;
};

TEST_F(StorageAgentViewStop, StopInterruptsTheTurn)
{
    // Local to the test, so the view is destroyed before TearDown() stops the session it shows.
    StorageAgentView view(session);
    view.resize(300, 560);
    view.show();
    QTest::keyClicks(view.field(), QStringLiteral("hi"));
    QTest::keyClick(view.field(), Qt::Key_Return);
    // The click has to wait until the message has reached the engine, otherwise there would be no
    // turn to interrupt.
    ASSERT_TRUE(waitUntil([&] { return !stdinLines().empty(); }));
    ASSERT_TRUE(session.transcript().isBusy());
    ASSERT_EQ(view.sendButton()->toolTip(), QStringLiteral("Stop this turn"));
    QTest::mouseClick(view.sendButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] {
        // Everything sent so far is searched, since the message itself comes first. "request" is
        // read only when the type has matched, because other lines need not have it.
        for (const Json& line : stdinLines())
            if (line.value("type", "") == "control_request" && line["request"].value("subtype", "") == "interrupt")
                return true;
        return false;
    }));
}

// The model popover opens below its pill where the window has room for it, and
// above it at the window's foot, where the pill sits in the storage section.
TEST_F(StorageAgentViewTest, TheModelPopoverOpensOnTheSideWhereItFits)
{
    // The fixture's own view is hidden so that only the window built below is on screen.
    view.hide();
    for (const bool atFoot : { true, false }) {
        QWidget window;
        window.setGeometry(10, 10, 300, 580);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        // On the stack although it has a parent: it is declared after `window`, so it is destroyed
        // first and takes itself out of the parent, which then has nothing to delete twice.
        StorageAgentView shown(session, &window);
        column->addWidget(&shown, 1);
        if (!atFoot) {
            // A column 300 high in a window of 580 leaves 280 pixels under the pill for the
            // popover. Without this the column fills the window and the pill is at its foot.
            shown.setFixedHeight(300);
            column->addStretch(1);
        }
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(shown.modelPill(), Qt::LeftButton);
        ASSERT_NE(shown.modelPopover(), nullptr);
        const QRect popover = shown.modelPopover()->geometry();
        // Mapped to screen coordinates, the ones that the popover's geometry and the window's
        // frame are compared in.
        const QRect pill(shown.modelPill()->mapToGlobal(QPoint(0, 0)), shown.modelPill()->size());
        EXPECT_LE(popover.bottom(), window.frameGeometry().bottom()) << atFoot;
        EXPECT_GE(popover.top(), window.frameGeometry().top()) << atFoot;
        if (atFoot)
            EXPECT_LT(popover.bottom(), pill.top()) << "above the pill";
        else
            EXPECT_GT(popover.top(), pill.bottom()) << "below the pill";
        shown.modelPopover()->close();
    }
}
