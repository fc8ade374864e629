// How the session pane divides its width and fills its columns: the tables
// of the layout, then the same on the real pane offscreen.

#include "tests/support/AgentLibraryReads.h"
#include "tests/app/SessionPane/SessionPaneFixture.h"
#include "app/Views/SessionPane/HarnessPaneHeader.h"
#include "app/Views/SessionPane/HarnessPaneLayout.h"
#include "app/Views/SessionPane/HarnessPanelColumn.h"
#include "app/Views/SessionPane/PanelCard.h"
#include <QScopeGuard>
#include "app/Terminal/TerminalRegistry.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/BrowserPanel/HarnessBrowserPanel.h"
#include "app/Widgets/SymbolButton.h"
#include "app/Views/ChangesCard/HarnessChangesPanel.h"
#include "app/Views/ThreadPanels/ThreadPanel.h"
#include "app/Widgets/SettingsModal.h"
#include "tests/support/WidgetPicture.h"
#include "app/Views/AgentLibrary/AgentLibraryPanel.h"
#include "app/Models/AgentLibrary.h"

#include <QLabel>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

using namespace mirovanti;
using namespace mirovanti::test;
namespace PL = HarnessPaneLayout;
using Panel = HarnessPanels::Panel;

namespace {

// Lists the open panels in any order, since they go into a set. A wide panel is named on its own
// and is not added to the open set here, so the callers name it in both arguments.
PL::Layout paneLayoutOf(std::initializer_list<Panel> open, std::optional<Panel> wide = std::nullopt)
{
    PL::Layout layout;
    layout.open = QSet<Panel>(open);
    layout.wide = wide;
    return layout;
}

// Adds to the shared session pane fixture what these tests ask of the columns. Both card lookups
// read the view afresh, because opening a panel, resizing or changing conversation can put other
// widgets in place of the ones found before.
class PaneColumns : public SessionPaneFixture {
protected:
    // The pane's parts by their frames in the body.
    static QRect frame(QWidget* part) { return part ? part->geometry() : QRect(); }

    // The closed terminal card, in the left column's pile or the compact strip.
    static PanelCard* terminalCard(HarnessPaneView& view)
    {
        // The compact strip holds the cards of both left piles, so the card is searched for by id
        // there. In the expanded form it is taken by position from the bottom pile.
        if (PanelPile* strip = view.leftStrip()) {
            for (PanelCard* card : strip->cards())
                if (card->face().id == "terminal")
                    return card;
            return nullptr;
        }
        // The cast gives null when the bottom slot holds an open panel instead of a pile, and also
        // when there is no left column. In both cases there is no closed terminal card to return.
        auto* bottom = view.leftColumn() ? qobject_cast<PanelPile*>(view.leftColumn()->bottom()) : nullptr;
        return bottom ? bottom->cards()[1] : nullptr;
    }

    // New conversations and back, each time with the card looked at as soon
    // as it is made: it shows how many sessions the project has.
    void expectTerminalCount(HarnessPaneView& view, int width, bool general)
    {
        // The session at the start is kept, since current() names another one after the click. The
        // count is read once for both rounds, as changing conversation must neither start nor end
        // a terminal.
        HarnessSession& first = current();
        const QString count = QString::number(TerminalRegistry::shared().liveCount(*store.project(project.id)));
        const std::string where = std::to_string(width) + (general ? " General" : "");
        for (int round = 0; round < 2; ++round) {
            // Nothing settles between the click and the reading of the card. The count therefore
            // has to be right when the card is made, not after a later update.
            QTest::mouseClick(view.header()->newButton(), Qt::LeftButton);
            ASSERT_NE(current().id, first.id);
            PanelCard* card = terminalCard(view);
            ASSERT_TRUE(card) << where;
            EXPECT_EQ(card->countText(), count) << where << ", a new conversation";
            view.navigation(current()).select(first.id);
            // The card is looked up again because the change of conversation may have made a new
            // one, and the earlier pointer must not be read after it.
            card = terminalCard(view);
            ASSERT_TRUE(card) << where;
            EXPECT_EQ(card->countText(), count) << where << ", back in the first";
        }
    }
};

} // namespace

// A local project's Changes tile counts its changed files while its card
// was never opened.
TEST_F(PaneColumns, TheChangesTileCountsALocalProjectsChangesBeforeItsCardOpens)
{
    QTemporaryDir repository;
    const QString folder = repository.path();
    // Commits two files, then rewrites both without committing, which gives two changed files. The
    // steps are joined by &&, so a failing one gives a nonzero result and the assertion below ends
    // the test. The name and address are passed to the commit itself, so it needs no git settings
    // on the machine.
    const QString line = QStringLiteral("cd '%1' && git init -q -b master && printf 'a\\n' > a.txt && printf 'b\\n' > b.txt"
                                        " && git add . && git -c user.email=t@t -c user.name=t commit -q -m base"
                                        " && printf 'a2\\n' > a.txt && printf 'b2\\n' > b.txt")
                             .arg(folder);
    ASSERT_EQ(std::system(line.toUtf8().constData()), 0);
    // The path has to be in the store before the pane is made, so that the pane's project is the
    // repository from the start.
    project.path = folder;
    store.setProjects({project});
    HarnessPaneView& view = pane({1320, 780});
    settle(view);
    // Searches for the card at each call, so the waiting below also holds if the pile is made
    // again meanwhile. The text for a missing card can't equal a count, and it tells the two
    // failures apart in the message.
    const auto changesBadge = [&] {
        for (PanelCard* card : view.findChildren<PanelCard*>())
            if (card->face().id == QLatin1String("changes"))
                return card->countText();
        return QStringLiteral("<no card>");
    };
    EXPECT_TRUE(waitUntil([&] { return changesBadge() == QLatin1String("2"); })) << changesBadge().toStdString();
    // Without this check the count could have come from an opened changes panel, and the test
    // would no longer show that the closed tile counts by itself.
    EXPECT_TRUE(view.findChildren<HarnessChangesPanel*>().isEmpty()) << "the card was never opened";
    saveWidgetPictures(view, QStringLiteral("pane-changes-tile-counted-closed"));
}

TEST(PaneLayoutTables, TheWidthsThePaneNeedsBeforeItTurnsCompact)
{
    struct Case {
        PL::Layout layout;
        double required;
        const char* what;
    };
    // The sums behind the widths: the thread's 420 points, 262 for a closed column, 364 for an
    // open left one, 520 for an open right one, and 1 for the divider beside each open column.
    // Nothing open gives 262 + 420 + 262 = 944, and both open give 364 + 1 + 420 + 1 + 520 = 1306.
    const Case cases[] = {
        {paneLayoutOf({}), 944, "nothing open"},
        {paneLayoutOf({Panel::changes}), 1047, "a left panel"},
        {paneLayoutOf({Panel::tasks}), 1203, "a right panel"},
        {paneLayoutOf({Panel::terminal, Panel::browser}), 1306, "both"},
    };
    for (const Case& c : cases) {
        // The widths are whole numbers, which a double holds exactly, so comparing with EXPECT_EQ
        // is enough.
        EXPECT_EQ(PL::requiredWidth(c.layout, 1500), c.required) << c.what;
        // One point less and the exact width are both tested, which fixes on which side of the
        // limit equality falls.
        EXPECT_TRUE(PL::isCompact(c.layout, c.required - 1)) << c.what;
        EXPECT_FALSE(PL::isCompact(c.layout, c.required)) << c.what << ": equal is expanded";
    }
    // A wide panel keeps the thread its 420 points from 740 up.
    for (const Panel wide : {Panel::tasks, Panel::browser, Panel::changes}) {
        // The limit of 740 is the thread's 420 points plus 320 for the wide panel. The zero left
        // width and the missing dividers are why nothing else enters the sum.
        const PL::Layout layout = paneLayoutOf({wide}, wide);
        EXPECT_TRUE(PL::isCompact(layout, 739));
        EXPECT_FALSE(PL::isCompact(layout, 740));
        EXPECT_EQ(PL::dividers(layout), 0);
        EXPECT_EQ(PL::leftWidth(layout), 0);
    }
}

TEST(PaneLayoutTables, AColumnKeepsItsPanelsLeastWidthAndTheThreadItsOwn)
{
    // A wide editor that needs 463 points beside a thread that needs 430.
    const PL::Least least {430, 0, 463};
    // The needs add up without a divider: 430 + 463 = 893. At 1000 points the panel gets what the
    // thread leaves, 1000 - 430 = 570, which is above its own least of 463.
    const PL::Layout editor = paneLayoutOf({Panel::editor}, Panel::editor);
    EXPECT_EQ(PL::requiredWidth(editor, 860, least), 893);
    EXPECT_TRUE(PL::isCompact(editor, 892, least));
    EXPECT_FALSE(PL::isCompact(editor, 893, least));
    EXPECT_EQ(PL::expanded(editor, 1000, least).trailing, 570);
    EXPECT_EQ(PL::expanded(editor, 1000, least).thread, 430);
    // The wide changes panel leads; a narrow left panel widens its column past 364.
    EXPECT_EQ(PL::rightColumnWidth(paneLayoutOf({Panel::changes}, Panel::changes), 760, {420, 341, 0}), 341);
    // The least width only ever raises the usual one: 380 is more than 364, so it wins. In the
    // check above, 760 - 420 leaves 340 and the panel's 341 wins by a point.
    EXPECT_EQ(PL::leftWidth(paneLayoutOf({Panel::changes}), {420, 380, 0}), 380);
}

TEST(PaneLayoutTables, TheWideColumnKeepsTheThreadItsMinimumWithinItsBounds)
{
    // The middle cases leave the thread 420 points: 740 - 420 = 320 and 1000 - 420 = 580. At 400
    // and 2000 the width is 70 percent of the pane instead, 280 and 1400. At 1400 both ways give
    // 980.
    const std::pair<double, double> cases[] = {{400, 280}, {740, 320}, {1000, 580}, {1400, 980}, {2000, 1400}};
    for (const auto& [pane, wide] : cases)
        EXPECT_DOUBLE_EQ(PL::wideWidth(pane), wide) << pane;
    // At the same pane width the column takes 262 points closed and 520 with a narrow panel. Wide
    // it takes 780, which is 1200 less the thread's 420.
    EXPECT_EQ(PL::rightColumnWidth(paneLayoutOf({}), 1200), 262);
    EXPECT_EQ(PL::rightColumnWidth(paneLayoutOf({Panel::phone}), 1200), 520);
    EXPECT_EQ(PL::rightColumnWidth(paneLayoutOf({Panel::phone}, Panel::phone), 1200), 780);
    // Wide changes are measured by the right column's function too, although the pane shows them
    // on the leading side of the thread.
    EXPECT_EQ(PL::rightColumnWidth(paneLayoutOf({Panel::changes}, Panel::changes), 1200), 780);
}

TEST(PaneLayoutTables, WhichPanelFillsWhichSlotOfTheRightColumn)
{
    // An empty top means a pile of closed cards when hasTop is true, and no slot at all when it is
    // false. An empty bottom stands for the closed pile.
    struct Case {
        PL::Layout layout;
        bool hasTop;
        std::optional<Panel> top;
        bool topFills;
        bool topUnlimited;
        bool spacer;
        std::optional<Panel> bottom;
        bool bottomUnlimited;
        const char* what;
    };
    const std::optional<Panel> none;
    // In these rows a top panel that fills is also unlimited in height, and the spacer is there
    // exactly when a top slot exists that doesn't fill. The phone shows both sides: alone it
    // fills, but with tasks open below it falls back to half the column with a spacer between.
    const Case cases[] = {
        {paneLayoutOf({}), true, none, false, false, true, none, false, "two piles"},
        {paneLayoutOf({Panel::browser}), true, Panel::browser, false, false, true, none, false, "browser, half high"},
        {paneLayoutOf({Panel::phone}), true, Panel::phone, true, true, false, none, false, "phone fills"},
        {paneLayoutOf({Panel::editor}), true, Panel::editor, true, true, false, none, false, "editor fills"},
        {paneLayoutOf({Panel::phone, Panel::editor}), true, Panel::phone, true, true, false, none, false,
         "phone over editor"},
        {paneLayoutOf({Panel::phone, Panel::editor}, Panel::editor), true, Panel::phone, true, true, false, none,
         false, "phone fills when the editor is wide"},
        {paneLayoutOf({Panel::phone, Panel::tasks}), true, Panel::phone, false, false, true, Panel::tasks, false,
         "halves"},
        {paneLayoutOf({Panel::browser}, Panel::browser), true, Panel::browser, true, true, false, none, false,
         "wide browser"},
        {paneLayoutOf({Panel::tasks}, Panel::tasks), false, none, false, false, false, Panel::tasks, true,
         "wide tasks, no top slot"},
        {paneLayoutOf({Panel::design}), true, none, false, false, true, Panel::design, false, "design below a pile"},
    };
    for (const Case& c : cases) {
        // The fields are compared one by one, so a failure names the field as well as the row.
        const PL::RightColumn column = PL::rightColumn(c.layout);
        EXPECT_EQ(column.hasTop, c.hasTop) << c.what;
        EXPECT_EQ(column.top, c.top) << c.what;
        EXPECT_EQ(column.topFills, c.topFills) << c.what;
        EXPECT_EQ(column.topUnlimited, c.topUnlimited) << c.what;
        EXPECT_EQ(column.spacer, c.spacer) << c.what;
        EXPECT_EQ(column.bottom, c.bottom) << c.what;
        EXPECT_EQ(column.bottomUnlimited, c.bottomUnlimited) << c.what;
    }
    // A stored layout with both lower-left panels shows the side threads.
    EXPECT_EQ(PL::leftColumn(paneLayoutOf({Panel::threads, Panel::terminal})).bottom, Panel::threads);
}

// A folded card's count follows what it counts without the columns being made again.
TEST_F(PaneColumns, TheFoldedTerminalCardCountsSessionsAsTheyAreAdded)
{
    HarnessPaneView& view = pane({1320, 780});
    settle(view);
    ASSERT_TRUE(view.leftColumn());
    auto* bottom = qobject_cast<PanelPile*>(view.leftColumn()->bottom());
    ASSERT_TRUE(bottom);
    // The pointer is kept through the whole test. The later checks that the same card still stands
    // at this place show that its count changed on a living card and not through a new one.
    PanelCard* terminal = bottom->cards()[1];
    ASSERT_EQ(terminal->face().id, "terminal");
    const QString before = terminal->countText();
    // These calls only add sessions to the store. No terminal runs for them yet, so the card's
    // text must stay as it was.
    const std::optional<SessionSpec> one = store.addSession(SessionSpec::Kind::shell(), std::nullopt, std::nullopt, projectID);
    const std::optional<SessionSpec> two = store.addSession(SessionSpec::Kind::shell(), std::nullopt, std::nullopt, projectID);
    ASSERT_TRUE(one && two);
    settle(view);
    ASSERT_EQ(bottom->cards()[1], terminal) << "the card stays";
    EXPECT_EQ(terminal->countText(), before) << "no terminal was opened for them";
    // Their terminals running, the card counts them.
    const auto closed = qScopeGuard([] { TerminalRegistry::shared().terminateEverything(); });
    // The returned controller isn't needed. Asking the registry for it is what brings the
    // session's terminal into the count.
    for (const SessionSpec& spec : {*one, *two})
        TerminalRegistry::shared().controller(spec, *store.project(projectID));
    // The expected count is relative to the one before, so from 0 it becomes 2. A text that is no
    // number reads as 0 through toInt, so a card without a count works as a start too.
    EXPECT_TRUE(waitUntil([&] { return terminal->countText() == QString::number(before.toInt() + 2); }))
        << terminal->countText().toStdString();
    ASSERT_EQ(bottom->cards()[1], terminal) << "the card stays";
}

// The terminal card counts the project's running terminals in whatever form
// the pane takes, from the moment its card is made, in every conversation.
TEST_F(PaneColumns, TheTerminalCardCountsTheSameInEveryConversationAndForm)
{
    // An ordinary project, then the General one, which the store keeps apart.
    for (const bool general : {false, true}) {
        // The fixture's project is replaced by the General one, read back from the store after it
        // has been given a path. The sessions, the registry's counts and the helper then all go by
        // this project's id.
        if (general) {
            Project shared = store.general();
            shared.path = projectPath();
            store.setGeneral(shared);
            project = store.general();
        }
        // With nothing open the limit is 944 points, so 1320 gives the columns and 900 the compact
        // strips.
        for (const QSize size : {QSize(1320, 780), QSize(900, 700)}) {
            HarnessPaneView& view = pane(size);
            settle(view);
            for (int made = 0; made < 2; ++made) {
                const std::optional<SessionSpec> spec
                    = store.addSession(SessionSpec::Kind::shell(), std::nullopt, std::nullopt, project.id);
                ASSERT_TRUE(spec);
                TerminalRegistry::shared().controller(*spec, *store.project(project.id));
            }
            // The helper reads the expected count once, so both terminals must be live before it
            // is called. One that came up later would make the card differ from that number.
            ASSERT_TRUE(waitUntil([&] { return TerminalRegistry::shared().liveCount(*store.project(project.id)) >= 2; }));
            expectTerminalCount(view, size.width(), general);
            // The views go before the terminals they count are ended. The reference to the view is
            // dead from here on, and the next round makes its own.
            panes.clear();
            // Terminals left from the first size would satisfy the wait for two at the second size
            // before its own had started.
            TerminalRegistry::shared().terminateEverything();
        }
    }
}
TEST_F(PaneColumns, NothingOpenGivesTwoNarrowColumnsOfPilesWithoutDividers)
{
    HarnessPaneView& view = pane({1320, 780});
    settle(view);
    ASSERT_FALSE(view.isCompact());
    ASSERT_TRUE(view.leftColumn());
    ASSERT_TRUE(view.rightColumn());
    // The height is taken from the column itself, so this checks only the place and the width.
    EXPECT_EQ(frame(view.leftColumn()), QRect(0, 0, 262, view.leftColumn()->height()));
    EXPECT_EQ(view.rightColumn()->width(), 262);
    EXPECT_EQ(frame(view.threadView()).left(), 262) << "no 1-point strip";
    EXPECT_EQ(frame(view.threadView()).width(), 1320 - 2 * 262);
    // Closed piles at the top and the bottom, cards at the leading edge after 26 points.
    auto* top = qobject_cast<PanelPile*>(view.leftColumn()->top());
    auto* bottom = qobject_cast<PanelPile*>(view.leftColumn()->bottom());
    ASSERT_TRUE(top && bottom);
    // The tile's own rectangle is mapped into the column, so the pile's place and the tile's place
    // inside it are checked together: 26 points in and 10 down.
    EXPECT_EQ(top->mapTo(view.leftColumn(), top->tileRect(0).topLeft()), QPoint(26, 10));
    EXPECT_EQ(top->cards()[0]->face().id, "orchestrator");
    EXPECT_EQ(top->cards()[1]->face().id, "changes");
    EXPECT_EQ(top->cards()[2]->face().id, "library");
    EXPECT_EQ(top->cards()[0]->tilt(), -5);
    EXPECT_EQ(top->cards()[1]->tilt(), 0);
    EXPECT_EQ(top->cards()[2]->tilt(), 5);
    EXPECT_EQ(bottom->cards()[0]->tilt(), -5);
    EXPECT_EQ(bottom->cards()[1]->tilt(), 5);
    EXPECT_EQ(bottom->cards()[0]->face().id, "threads");
    EXPECT_EQ(bottom->cards()[1]->face().id, "terminal");
    // The bottom of a QRect is its last row, one less than top plus height. Hence the extra 1
    // besides the 10 points of padding.
    EXPECT_EQ(bottom->mapTo(view.leftColumn(), bottom->tileRect(0).bottomLeft()).y(),
              view.leftColumn()->height() - 10 - 1);
    // The right column's piles end 10 points before the trailing edge.
    auto* browserPile = qobject_cast<PanelPile*>(view.rightColumn()->top());
    ASSERT_TRUE(browserPile);
    EXPECT_EQ(browserPile->cards().size(), 3u);
    // The last of the three cards is the one measured, since it reaches furthest to the trailing
    // edge. The added 1 turns the last column of pixels into the edge itself.
    EXPECT_EQ(browserPile->mapTo(view.rightColumn(), browserPile->tileRect(2).topRight()).x() + 1, 262 - 10);
    EXPECT_EQ(qobject_cast<PanelPile*>(view.rightColumn()->bottom())->cards()[1]->face().id, "design");
}

// New columns show where the arrangement starts, never for a moment where a new widget starts (the top-left
// corner): a person's pointer, and a driver reading where a control showed, meet them in place.
TEST_F(PaneColumns, NewColumnsShowInPlace)
{
    HarnessPaneView& view = pane({1320, 780});
    settle(view);
    // Notes each column's frame at the moment of its show event. A frame read after the call could
    // already have been corrected and would hide a column that first showed in the corner.
    struct ShowWatch : QObject {
        std::vector<std::pair<QWidget*, QRect>> shown;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (auto* column = qobject_cast<HarnessPanelColumn*>(watched); column && event->type() == QEvent::Show)
                shown.emplace_back(column, column->geometry());
            // Returning false lets the event go on to its widget, so watching changes nothing in
            // what is shown.
            return false;
        }
    } watch;
    // Installed on the application, because the new columns don't exist yet and can't be watched
    // one by one.
    qApp->installEventFilter(&watch);
    HarnessPanels::shared().open(Panel::editor, current().id);
    // The watch ends before anything settles, so only what the opening itself shows is recorded.
    // The two entries are the new left and right columns.
    qApp->removeEventFilter(&watch);
    ASSERT_EQ(watch.shown.size(), 2u);
    for (const auto& [column, at] : watch.shown) {
        // In the expanded form the thread starts at the top of the body, so the view's height less
        // the thread's offset is the height a column must have. The right column is held only to
        // its trailing edge, as its width may still grow.
        if (column == view.leftColumn())
            EXPECT_EQ(at, QRect(0, 0, 262, view.height() - view.threadView()->mapTo(&view, QPoint()).y())) << "left";
        else
            EXPECT_EQ(at.right() + 1, 1320) << "the right column at the trailing edge, as wide as it is or grows";
    }
    settle(view);
    EXPECT_EQ(frame(view.rightColumn()).right() + 1, 1320);
    // Shows that the editor really opened: a column of closed piles would have stayed at 262.
    EXPECT_GT(view.rightColumn()->width(), 262);
}

TEST_F(PaneColumns, ClickingACardOpensItsPanelAndTheColumnsMakeRoom)
{
    HarnessPaneView& view = pane({1320, 780});
    settle(view);
    auto* top = qobject_cast<PanelPile*>(view.leftColumn()->top());
    PanelCard* changes = top->cards()[1];
    QTest::mouseClick(changes, Qt::LeftButton, {}, changes->rect().center() + QPoint(12, 0));
    settle(view);
    EXPECT_TRUE(layout().open.contains(Panel::changes));
    EXPECT_EQ(view.leftColumn()->width(), 364);
    // The column's 364 points and the divider's 1 put the thread at 365.
    EXPECT_EQ(frame(view.threadView()).left(), 365) << "the 1-point strip after the open column";
    auto* panel = qobject_cast<HarnessChangesPanel*>(view.leftColumn()->top());
    ASSERT_TRUE(panel);
    // The open panel grows down to the pile that stays at the bottom.
    EXPECT_EQ(panel->geometry().top(), 10);
    // Read from the panel downwards: its last row plus 1, the gap between the slots, one card's
    // height for the pile, and the 10 points of padding. Together they must reach the column's
    // full height.
    EXPECT_EQ(panel->geometry().bottom() + 1 + HarnessPanelColumn::spacing + PanelCard::side + 10,
              view.leftColumn()->height());

    // Opening the orchestrator closes its sibling.
    HarnessPanels::shared().open(Panel::orchestrator, current().id);
    settle(view);
    // Both panels belong to the top slot of the left column, so opening one has to take the other
    // out of the layout and not merely cover it.
    EXPECT_FALSE(layout().open.contains(Panel::changes));
    auto* orchestrator = qobject_cast<ThreadPanel*>(view.leftColumn()->top());
    ASSERT_TRUE(orchestrator);
    EXPECT_EQ(orchestrator->label(), "Orchestrator");

    // The panel's own fold control folds it back into the pile.
    orchestrator->foldButton()->click();
    settle(view);
    EXPECT_TRUE(qobject_cast<PanelPile*>(view.leftColumn()->top()));
    // With no panel open on the left the column returns from 364 to 262 points, as it was before
    // the first click.
    EXPECT_EQ(view.leftColumn()->width(), 262);
}

TEST_F(PaneColumns, ARightPanelTakesHalfTheColumnAndAWideOneTakesTheWideWidth)
{
    HarnessPaneView& view = pane({1320, 780});
    HarnessPanels::shared().open(Panel::browser, current().id);
    settle(view);
    EXPECT_EQ(view.rightColumn()->width(), 520);
    EXPECT_EQ(frame(view.rightColumn()).left(), 1320 - 520);
    // The thread ends at 799 and not at 800, because the divider before the open column takes 1
    // point.
    EXPECT_EQ(frame(view.threadView()).right() + 1, 1320 - 520 - 1);
    QWidget* browser = view.rightColumn()->top();
    ASSERT_TRUE(qobject_cast<HarnessBrowserPanel*>(browser));
    ASSERT_TRUE(qobject_cast<HarnessBrowserPanel*>(browser)->wideButton());
    // The column's height without the 10 points of padding above and below.
    const int inner = view.rightColumn()->height() - 20;
    // The 8-point gap between the slots is taken off before halving, so an inner height of 700
    // would give the panel 346.
    EXPECT_EQ(browser->height(), (inner - 8) / 2) << "at most half, then the flexible space";
    EXPECT_TRUE(qobject_cast<PanelPile*>(view.rightColumn()->bottom()));

    // Widened: the left column gives way and the panel may take the whole height.
    qobject_cast<HarnessBrowserPanel*>(browser)->wideButton()->click();
    settle(view);
    EXPECT_EQ(layout().wide, Panel::browser);
    EXPECT_FALSE(view.leftColumn());
    // A pane of 1320 gives 1320 - 420 = 900 points, which is below the 70 percent bound of 924.
    // The thread is left with exactly 420.
    EXPECT_EQ(view.rightColumn()->width(), int(PL::wideWidth(1320)));
    EXPECT_EQ(frame(view.threadView()).left(), 0);
    EXPECT_EQ(frame(view.threadView()).width(), 1320 - int(PL::wideWidth(1320)));
    // The closed pile stays below the wide panel, so what the panel can take is the inner height
    // less the gap and one card. The 1 makes that exact height pass the strict comparison.
    EXPECT_GT(view.rightColumn()->top()->height(), inner - 8 - PanelCard::side - 1);
    // And it stays expanded down to 740 points.
    resizePane(view, 740);
    settle(view);
    EXPECT_FALSE(view.isCompact());
    EXPECT_EQ(view.threadView()->width(), 420);
}

TEST_F(PaneColumns, WideTasksHaveNoTopSlotAndWideChangesTakeTheLeadingPlace)
{
    HarnessPaneView& view = pane({1320, 780});
    // Nothing opened the tasks before: making a panel wide is enough to show it.
    HarnessPanels::shared().setWide(Panel::tasks, true, current().id);
    settle(view);
    EXPECT_FALSE(view.rightColumn()->top());
    // Without a top slot there is neither a pile nor a gap, so tasks take everything inside the
    // padding.
    EXPECT_EQ(view.rightColumn()->bottom()->height(), view.rightColumn()->height() - 20);

    HarnessPanels::shared().setWide(Panel::changes, true, current().id);
    settle(view);
    // Wide changes replace the wide tasks, as a layout holds one wide panel at most. They are
    // reached through wideChanges(), and neither ordinary column remains.
    EXPECT_FALSE(view.rightColumn());
    EXPECT_FALSE(view.leftColumn());
    ASSERT_TRUE(view.wideChanges());
    EXPECT_EQ(frame(view.wideChanges()), QRect(0, 0, int(PL::wideWidth(1320)), view.wideChanges()->height()));
    EXPECT_EQ(frame(view.threadView()).left(), int(PL::wideWidth(1320)));
    EXPECT_EQ(frame(view.threadView()).right() + 1, 1320);
}

TEST_F(PaneColumns, ANewProjectIsCompactBelow944AndExpandedAt944)
{
    HarnessPaneView& view = pane({943, 700});
    settle(view);
    EXPECT_TRUE(view.isCompact());
    EXPECT_FALSE(view.leftColumn());
    ASSERT_TRUE(view.leftStrip() && view.rightStrip());
    QStringList left;
    for (PanelCard* card : view.leftStrip()->cards())
        left << card->face().id;
    // The strip runs through the cards of the top pile first and then those of the bottom pile,
    // which makes 3 + 2.
    EXPECT_EQ(left, QStringList({"orchestrator", "changes", "library", "threads", "terminal"}));
    EXPECT_EQ(view.rightStrip()->cards().size(), 5u);
    // Strips of cards above and below the thread, padded 9 points.
    EXPECT_EQ(frame(view.threadView()).top(), 64 + 18);
    EXPECT_EQ(frame(view.threadView()).width(), 943);
    // The same view is resized, so this also shows the strips giving way to columns in a living
    // pane.
    resizePane(view, 944);
    settle(view);
    EXPECT_FALSE(view.isCompact());
    EXPECT_TRUE(view.leftColumn());
    EXPECT_FALSE(view.leftStrip());
}

// The pane as the least window (860 by 539) gives it beside the sidebar: compact, its strips of cards
// drawn smaller, so that between the top strip and the composer the transcript shows a few lines.
TEST_F(PaneColumns, AtTheLeastWindowTheTranscriptKeepsAFewLinesBetweenTheCardsAndTheComposer)
{
    // Measured from the font, since the height of a line differs between systems. The room asked
    // for below is three of these lines.
    const int line = QFontMetrics(systemFont(13)).lineSpacing();
    // Two short panes, narrow and just under the 944 limit, and a tall one in which the cards need
    // not shrink.
    for (const QSize size : {QSize(520, 369), QSize(940, 369), QSize(520, 700)}) {
        SCOPED_TRACE(size.width() * 10000 + size.height());
        HarnessPaneView& view = pane(size);
        settle(view);
        ASSERT_TRUE(view.isCompact());
        ASSERT_TRUE(view.leftStrip() && view.rightStrip());
        HarnessThreadView* thread = view.threadView();
        // The transcript's band: from under the top strip's cards to the gap it leaves above the composer.
        const QRect tile = view.leftStrip()->tileRect(0).translated(view.leftStrip()->mapTo(&view, QPoint()));
        const int barTop = thread->bar()->mapTo(&view, QPoint()).y();
        // The composer's top less the gap is where the transcript ends, and the thread's top is
        // where it starts. The difference is the height left for reading.
        EXPECT_GE(barTop - HarnessThreadView::transcriptGap - thread->mapTo(&view, QPoint()).y(), 3 * line);
        EXPECT_GE(thread->mapTo(&view, QPoint()).y(), tile.bottom()) << "no card over the transcript";
        const QRect bottomTile =
            view.rightStrip()->tileRect(0).translated(view.rightStrip()->mapTo(&view, QPoint()));
        EXPECT_GE(bottomTile.top(), thread->bar()->mapTo(&view, QPoint()).y() + thread->bar()->height())
            << "no card over the composer";
        EXPECT_LE(bottomTile.bottom(), size.height());
        // The empty conversation's notice keeps to that band: what it shows ends above the composer.
        for (const QLabel* label : thread->emptyChat()->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                EXPECT_LE(label->mapTo(&view, QPoint(0, label->height())).y(), barTop) << label->text().toStdString();
        // Full-size cards wherever they leave that room.
        EXPECT_EQ(view.leftStrip()->tileSide() == PanelCard::side, size.height() == 700);
        panes.clear();
    }
}

TEST(PaneLayoutTables, ThePanelALayoutChangeAsksToSee)
{
    struct Case {
        PL::Layout before;
        PL::Layout after;
        std::optional<Panel> shown;
        const char* what;
    };
    const std::optional<Panel> none;
    // A panel that is newly open is the one to show, and so is one that was wide and stays open
    // narrow. Closing, even of a wide panel, asks for nothing, and neither does an unchanged
    // layout.
    const Case cases[] = {
        {paneLayoutOf({Panel::threads}), paneLayoutOf({Panel::threads, Panel::tasks}), Panel::tasks, "a right panel"},
        {paneLayoutOf({Panel::terminal}), paneLayoutOf({Panel::changes, Panel::terminal}), Panel::changes,
         "a left panel beside another"},
        {paneLayoutOf({Panel::editor}), paneLayoutOf({Panel::tasks}), Panel::tasks, "a sibling in its place"},
        {paneLayoutOf({Panel::browser}, Panel::browser), paneLayoutOf({Panel::browser}), Panel::browser,
         "made narrow"},
        {paneLayoutOf({Panel::phone}, Panel::phone), paneLayoutOf({}), none, "closed while wide"},
        {paneLayoutOf({Panel::orchestrator, Panel::tasks}), paneLayoutOf({Panel::tasks}), none, "only closed"},
        {paneLayoutOf({}), paneLayoutOf({Panel::library}), Panel::library, "the agent library"},
        {paneLayoutOf({Panel::editor}), paneLayoutOf({Panel::editor}), none, "no change"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PL::broughtIntoView(c.before, c.after), c.shown) << c.what;
}

TEST(PaneLayoutTables, TheOpenAgentLibraryTakesTheTopOfTheLeftColumn)
{
    const PL::Layout library = paneLayoutOf({Panel::library, Panel::terminal});
    EXPECT_EQ(PL::leftColumn(library).top, Panel::library);
    EXPECT_EQ(PL::leftColumn(library).bottom, Panel::terminal);
    // The library makes the same room as the changes panel: 364 + 1 + 420 + 262 = 1047.
    EXPECT_EQ(PL::leftWidth(paneLayoutOf({Panel::library})), 364);
    EXPECT_EQ(PL::requiredWidth(paneLayoutOf({Panel::library}), 1500), 1047);
}

// The agents card stands in the left strip at the pane's width in a window of the default size (862), in the
// left column's top pile at the narrowest width with room for the columns and wide, with the library's count;
// clicked, the library opens in the sheet or in the column, and folds back into its card.
TEST_F(PaneColumns, TheAgentsCardOpensTheLibraryInTheLeftColumn)
{
    for (const QString& name : {QStringLiteral("reviewer"), QStringLiteral("tester")}) {
        QDir().mkpath(projectPath() + "/.mirovanti/agents");
        // The file is closed when it goes out of scope at the end of each round, so both agents
        // are written out before the library is read.
        QFile file(projectPath() + "/.mirovanti/agents/" + name + ".md");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("---\nname: " + name.toUtf8() + "\ndescription: Reads the diff\nrole: claude/sonnet\n---\n\nRead.\n");
    }
    // The expected count is read from the library instead of being fixed at 2, since it may hold
    // agents besides the two written here.
    const int all = int(readLibrary(projectPath()).agents().size());
    ASSERT_GE(all, 2);
    // 862 is compact from the start. 944 has columns only while nothing is open, as an open
    // library needs 1047. 1600 has room for both states.
    for (const int width : {862, 944, 1600}) {
        SCOPED_TRACE(width);
        HarnessPaneView& view = pane({width, 780});
        settle(view);
        ASSERT_EQ(view.isCompact(), width < 944);
        // The library's card is third in either place, because the strip begins with the cards of
        // the top pile.
        PanelPile* top = view.isCompact() ? view.leftStrip() : qobject_cast<PanelPile*>(view.leftColumn()->top());
        ASSERT_TRUE(top);
        ASSERT_EQ(top->cards().size(), view.isCompact() ? 5u : 3u);
        PanelCard* agents = top->cards()[2];
        EXPECT_EQ(agents->face().id, "library");
        EXPECT_EQ(agents->face().icon, "person.crop.rectangle.stack");
        EXPECT_EQ(agents->face().label, "Agents");
        EXPECT_EQ(agents->countText(), QString::number(all));
        EXPECT_EQ(agents->values().help, "The agents you have defined for this project");
        EXPECT_TRUE(agents->isVisible());
        if (width != 944)
            saveWidgetPictures(view, QStringLiteral("session-pane-agents-card-%1").arg(width));

        QTest::mouseClick(agents, Qt::LeftButton, {}, agents->rect().center());
        settle(view);
        // This covers 862 and also 944, where the click itself turns the pane compact: the layout
        // now needs 1047 points.
        if (width < 1047) {
            // No room for an open column: the library comes up in the sheet.
            ASSERT_TRUE(view.isCompact());
            ASSERT_TRUE(view.compactSheet());
            if (width == 862)
                saveWidgetPictures(view, QStringLiteral("session-pane-agent-library-sheet"));
            EXPECT_TRUE(view.compactSheet()->findChild<AgentLibraryPanel*>());
            EXPECT_EQ(view.compactPanel(), Panel::library);
            QStringList strip;
            for (PanelCard* card : view.leftStrip()->cards())
                strip << card->face().id;
            // The library's card keeps its place and its count in the strip while the panel is
            // open in the sheet.
            EXPECT_EQ(strip, QStringList({"orchestrator", "changes", "library", "threads", "terminal"}));
            EXPECT_EQ(view.leftStrip()->cards()[2]->countText(), QString::number(all));
            // Folding takes the library out of the layout, so the limit falls back to 944. The
            // pane of 944 gets its columns again and the one of 862 stays compact.
            view.compactSheet()->findChild<AgentLibraryPanel*>()->foldButton()->click();
            settle(view);
            EXPECT_FALSE(view.compactSheet());
            EXPECT_EQ(view.isCompact(), width < 944) << "folded, the columns have room again at 944";
            panes.clear();
            continue;
        }
        auto* library = qobject_cast<AgentLibraryPanel*>(view.leftColumn()->top());
        ASSERT_TRUE(library) << "the library in the column's top slot";
        EXPECT_TRUE(library->isVisible());
        EXPECT_EQ(view.leftColumn()->width(), 364);
        EXPECT_EQ(library->countLabel()->text(), QString::number(all));
        EXPECT_FALSE(layout().open.contains(Panel::changes)) << "the library never opens the changes";
        saveWidgetPictures(view, QStringLiteral("session-pane-agent-library-column"));

        // Opening the orchestrator takes its place; the library's card is back in the pile.
        HarnessPanels::shared().open(Panel::orchestrator, current().id);
        settle(view);
        EXPECT_TRUE(qobject_cast<ThreadPanel*>(view.leftColumn()->top()));
        // Closed through the shared panels this time, not by a fold button. The top slot must
        // return to its pile all the same.
        HarnessPanels::shared().setOpen(Panel::orchestrator, false, current().id);
        settle(view);
        // The pile found at the start of the round gave way when the library opened, so the new
        // one is looked up before its cards are read.
        top = qobject_cast<PanelPile*>(view.leftColumn()->top());
        ASSERT_TRUE(top);
        EXPECT_EQ(top->cards()[2]->face().id, "library");
        EXPECT_EQ(view.leftColumn()->width(), 262);
        panes.clear();
    }
}
