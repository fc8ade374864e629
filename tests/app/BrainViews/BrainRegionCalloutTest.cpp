/*
 * Tests the cards that name a kind and its role, and the ways a role reaches them: click, key,
 * accessibility action, effort menu and drop. Two cards share one in-memory model, so a test can
 * see that an action on one leaves the other alone or takes the hover from it. For a click, a key
 * or a drop, a role is first selected in the model and the action on the card then assigns it; the
 * result is read from the role store. Focus, hover and role changes also alter the card's light or
 * start a fade.
 */
#include "app/Views/Brain/BrainRegionCallout.h"
#include "core/Engines/CodexModels.h"
#include "tests/app/BrainViews/BrainMapFixture.h"
#include "tests/support/TestEnvironment.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The cards are built on *brain.model, so brain is declared first and outlives the window that
// owns them. MemoryBrain starts build on codexDefault and design on claudeOpus, which gives one
// card with an effort menu and one without.
struct CardWindow {
    MemoryBrain brain;
    QWidget window;
    BrainRegionCallout* build;
    BrainRegionCallout* design;

    CardWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        build = new BrainRegionCallout(*brain.model, ThreadKind::build);
        design = new BrainRegionCallout(*brain.model, ThreadKind::design);
        // Two clearly different tints let the focus test tell from a pixel whose colour a border
        // has.
        build->setTint(Qt::green);
        design->setTint(Qt::blue);
        // With a fixed size, points such as (80, 30) lie on the card whatever the style or font.
        build->setFixedSize(164, 106);
        design->setFixedSize(164, 106);
        layout->addWidget(build);
        layout->addWidget(design);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

QStringList menuItems(const BrainRegionCallout& card)
{
    QStringList items;
    // Keeps the menu's order, which matters because the effort test picks its actions by index.
    for (QAction* action : card.effortMenu()->menu()->actions())
        items << action->text();
    return items;
}

} // namespace

TEST(BrainRegionCallout, NamesTheKindAndItsRoleToThePersonAndToAccessibility)
{
    CardWindow cards;
    EXPECT_EQ(cards.build->toolTip(), QStringLiteral("Writing and changing code.\nCodex default"));
    EXPECT_EQ(cards.build->accessibleName(), QStringLiteral("Build \u2014 Codex default"));
    EXPECT_EQ(cards.build->accessibleDescription(), QStringLiteral("Select a library model, then activate to assign"));

    // The interface belongs to Qt's accessibility cache and must not be deleted here.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(cards.build);
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), QStringList {QStringLiteral("Assign selected model")});
    cards.brain.model->setSelected(geminiFlash);
    // The action is looked up by the name listed above and has to do the same as a click: store
    // the role, raise the ticket and clear the selection.
    actions->doAction(QStringLiteral("Assign selected model"));
    EXPECT_EQ(cards.brain.roles.at(ThreadKind::build), geminiFlash);
    EXPECT_EQ(cards.brain.model->tickets().value(ThreadKind::build), 1);
    EXPECT_FALSE(cards.brain.model->selected());
    // Only the start of the name and the fact that it changed are checked, so the model's display
    // label may vary.
    EXPECT_TRUE(cards.build->accessibleName().startsWith(QStringLiteral("Build \u2014 ")));
    EXPECT_NE(cards.build->accessibleName(), QStringLiteral("Build \u2014 Codex default"));
}

TEST(BrainRegionCallout, ANewRoleFadesInOverTheOldOneUnlessMotionIsReduced)
{
    CardWindow cards;
    cards.build->setReduceMotion(false);
    // An empty value means that no fade is running; during one it holds the progress, below 1.
    EXPECT_EQ(cards.build->roleFade(), std::nullopt);
    cards.brain.model->assign(geminiFlash, ThreadKind::build);
    ASSERT_TRUE(cards.build->roleFade());
    EXPECT_LT(*cards.build->roleFade(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cards.build->roleFade(); }, test::eventTimeoutMs));
    cards.build->setReduceMotion(true);
    // Goes back to a different role, so there is a real change that would fade if motion were
    // allowed.
    cards.brain.model->assign(codexDefault, ThreadKind::build);
    EXPECT_EQ(cards.build->roleFade(), std::nullopt);
}

TEST(BrainRegionCallout, ReturnOrSpaceWithNothingSelectedIsTakenAndChangesNothing)
{
    CardWindow cards;
    cards.build->setFocus(Qt::TabFocusReason);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        // Qt creates events as accepted, so the flag is cleared first; otherwise the check would
        // pass even if nobody handled the key.
        press.ignore();
        QApplication::sendEvent(cards.build, &press);
        EXPECT_TRUE(press.isAccepted());
    }
    EXPECT_EQ(cards.brain.roles.at(ThreadKind::build), codexDefault);
    // No ticket for any kind: the key was swallowed without an assignment, not answered by
    // assigning the same role again.
    EXPECT_TRUE(cards.brain.model->tickets().isEmpty());
    // With a selection, the key assigns it.
    cards.brain.model->setSelected(claudeOpus);
    QTest::keyClick(cards.build, Qt::Key_Space);
    EXPECT_EQ(cards.brain.roles.at(ThreadKind::build), claudeOpus);
    // And a click, too.
    cards.brain.model->setSelected(geminiFlash);
    QTest::mouseClick(cards.design, Qt::LeftButton, {}, QPoint(80, 30));
    EXPECT_EQ(cards.brain.roles.at(ThreadKind::design), geminiFlash);
}

TEST(BrainRegionCallout, TabLightsTheCardInItsColourAndAClickDoesNot)
{
    CardWindow cards;
    // A widget reports focus only while its window is active.
    cards.window.activateWindow();
    QTest::mouseClick(cards.design, Qt::LeftButton, {}, QPoint(80, 30));
    ASSERT_TRUE(cards.design->hasFocus());
    // The click does give the card the focus, but only focus from the keyboard lights it and
    // widens its border.
    EXPECT_FALSE(cards.design->lit());
    EXPECT_EQ(cards.design->borderWidth(), 1);

    QTest::keyClick(&cards.window, Qt::Key_Tab);
    // Which card Tab reaches is left open. If neither has the focus this falls back to design, and
    // the assertion on the next line catches it.
    const BrainRegionCallout* focused = cards.build->hasFocus() ? cards.build : cards.design;
    ASSERT_TRUE(focused->hasFocus());
    EXPECT_TRUE(focused->lit());
    EXPECT_EQ(focused->borderWidth(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused->presentedLight() == 1; }, test::eventTimeoutMs));
    QImage picture = cards.window.grab().toImage();
    // The middle of the top edge, at y = 1: the second pixel row, which belongs to the border only
    // when it is 2 wide.
    const QPoint edge = focused->mapTo(&cards.window, QPoint(focused->width() / 2, 1));
    // grab() delivers device pixels, so the position is scaled by the ratio: (82, 10) becomes
    // (164, 20) at a ratio of 2.
    const QColor border = picture.pixelColor(edge * picture.devicePixelRatio());
    EXPECT_GT(focused == cards.build ? border.green() : border.blue(), 150);
}

TEST(BrainRegionCallout, LeavingACardKeepsAHoverSetElsewhereMeanwhile)
{
    CardWindow cards;
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(cards.build, &enter);
    EXPECT_EQ(cards.brain.model->hovered(), ThreadKind::build);
    EXPECT_TRUE(cards.build->lit());
    EXPECT_FALSE(cards.design->lit());
    // Another card (or a region) takes the hover before this card hears the leave.
    cards.brain.model->setHovered(ThreadKind::design);
    QEvent leave(QEvent::Leave);
    // A card may clear the hover only while it is still its own. Clearing it regardless would put
    // out the light that design has just taken.
    QApplication::sendEvent(cards.build, &leave);
    EXPECT_EQ(cards.brain.model->hovered(), ThreadKind::design);
    // Now the hover does belong to the card that is left, so the same event clears it.
    QApplication::sendEvent(cards.design, &leave);
    EXPECT_EQ(cards.brain.model->hovered(), std::nullopt);
}

TEST(BrainRegionCallout, TheEffortMenuOffersTheEnginesEfforts)
{
    CardWindow cards;
    // Codex: the model's own efforts.
    ASSERT_TRUE(cards.build->effortMenu()->isVisibleTo(cards.build));
    EXPECT_EQ(cards.build->effortMenu()->text(), QStringLiteral("AUTO"));
    QStringList codex {QStringLiteral("Model default")};
    // The expected entries come from the same list as the engine's efforts, with the first letter
    // raised: "low" becomes "Low". An empty model name stands for the default model, as in
    // codexDefault.
    for (const QString& effort : CodexModels::efforts(QString(), std::nullopt))
        codex << effort.left(1).toUpper() + effort.mid(1);
    EXPECT_EQ(menuItems(*cards.build), codex);

    // Claude: no menu.
    EXPECT_FALSE(cards.design->effortMenu()->isVisibleTo(cards.design));

    // Gemini: the three levels; choosing one sets it, "Model default" clears it.
    cards.brain.model->assign(geminiFlash, ThreadKind::design);
    ASSERT_TRUE(cards.design->effortMenu()->isVisibleTo(cards.design));
    EXPECT_EQ(menuItems(*cards.design),
              (QStringList {QStringLiteral("Model default"), QStringLiteral("Low"), QStringLiteral("Medium"),
                            QStringLiteral("High")}));
    // Index 2 is "Medium", after "Model default" and "Low". The role stores it in lower case,
    // while the button shows it in capitals.
    cards.design->effortMenu()->menu()->actions().at(2)->trigger();
    EXPECT_EQ(cards.brain.roles.at(ThreadKind::design).effort, QStringLiteral("medium"));
    EXPECT_EQ(cards.design->effortMenu()->text(), QStringLiteral("MEDIUM"));
    cards.design->effortMenu()->menu()->actions().at(0)->trigger();
    // "Model default" stores an empty effort, which the button shows as AUTO.
    EXPECT_EQ(cards.brain.roles.at(ThreadKind::design).effort, QString());
    EXPECT_EQ(cards.design->effortMenu()->text(), QStringLiteral("AUTO"));
}

TEST(BrainRegionCallout, TakesADropOnlyFromALibraryTile)
{
    CardWindow cards;
    QWidget tile;
    markBrainLibraryTile(&tile);
    QWidget browserPage;
    const std::vector<QPointF> onCard {QPointF(80, 40), QPointF(82, 41)};
    cards.brain.model->setSelected(geminiFlash);

    // From another application (no source) or a page of the in-app browser: refused.
    for (const QObject* source : {static_cast<const QObject*>(nullptr), static_cast<const QObject*>(&browserPage)}) {
        // The selection matches the dragged role and its engine is on, so the source is the only
        // reason left to refuse.
        EXPECT_FALSE(dragAndDrop(source, rolePayload(geminiFlash), *cards.build, onCard).entered);
        EXPECT_FALSE(cards.build->lit());
    }
    EXPECT_EQ(cards.brain.roles.at(ThreadKind::build), codexDefault);

    // From a library tile: lit while over the card, assigned on the drop.
    const DragResult over = dragAndDrop(&tile, rolePayload(geminiFlash), *cards.build, onCard, false);
    // This drag ends with a leave, so the role is not assigned yet and the second drag starts from
    // the same state.
    EXPECT_TRUE(over.entered);
    const DragResult dropped = dragAndDrop(&tile, rolePayload(geminiFlash), *cards.build, onCard);
    EXPECT_TRUE(dropped.dropped);
    EXPECT_EQ(cards.brain.roles.at(ThreadKind::build), geminiFlash);
    // Nothing sends a leave after a drop, so the drop itself has to put out the light and clear
    // the hover.
    EXPECT_FALSE(cards.build->lit());
    EXPECT_EQ(cards.brain.model->hovered(), std::nullopt);

    // A text naming no roster role is refused and changes nothing.
    cards.brain.model->setSelected(codexDefault);
    // dropped is also false when the enter was refused, so the check holds at whichever step the
    // card turns the text away.
    EXPECT_FALSE(dragAndDrop(&tile, QStringLiteral("mirovanti-role:codex/none/low"), *cards.build, onCard).dropped);
    EXPECT_EQ(cards.brain.roles.at(ThreadKind::build), geminiFlash);

    // A role whose engine is off for the project: refused, and the card never lit.
    cards.brain.off.insert(HarnessProvider::claude);
    cards.brain.model->setSelected(claudeOpus);
    // The tile is marked and the text matches the selection, which leaves the switched-off engine
    // as the only ground for refusal.
    EXPECT_FALSE(dragAndDrop(&tile, rolePayload(claudeOpus), *cards.build, onCard).entered);
    EXPECT_FALSE(cards.build->lit());
    EXPECT_EQ(cards.brain.roles.at(ThreadKind::build), geminiFlash);
}
