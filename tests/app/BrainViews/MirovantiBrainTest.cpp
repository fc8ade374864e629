/*
 * Runs the whole brain window against an in-memory brain: its layout at many sizes, the folding
 * library, the header's controls, the reset question, dismissal and the way to the account
 * windows. A fixture prepares engine availability and stored state, moves the model into the view,
 * shows it and settles the layout. Tests then act by mouse and key and compare the widgets with
 * the model and with what was stored. Motion is reduced by default; a test about an animation
 * turns it on after the fixture is built and waits for the animation to finish.
 */
#include "app/Views/Brain/MirovantiBrain.h"
#include "app/Models/AppSettings.h"
#include "app/Views/Brain/BrainLibrary.h"
#include "app/Views/Brain/BrainMap.h"
#include "app/Widgets/AppWindows.h"
#include "app/Widgets/SwitchButton.h"
#include "tests/app/BrainViews/LibraryRows.h"
#include "tests/app/BrainViews/BrainMapFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

const ThreadRole windowSonnet {HarnessProvider::claude, QStringLiteral("sonnet"), {}};

// Replaces the engine availability of the whole process. Claude and Codex are not installed in
// either case; Gemini gets an executable path only on request, and the agy switch depends on that.
// Call it before building the view.
void installAgy(bool installed)
{
    EngineStatus gemini = EngineStatus::notInstalled(HarnessProvider::gemini);
    if (installed)
        gemini.executable = QStringLiteral("/usr/local/bin/agy");
    EngineAvailability::install(std::make_unique<EngineAvailability>(std::vector<EngineStatus> {
        EngineStatus::notInstalled(HarnessProvider::claude), EngineStatus::notInstalled(HarnessProvider::codex), gemini}));
}

// Motion is reduced unless a test asks for it, so layouts settle at once.
struct BrainWindowMotion {
    // The flag is the reverse of the argument: reducing motion turns effects off. The destructor
    // sets it on instead of restoring the earlier value, so two of these must not overlap, or the
    // first to end gives motion back to the other.
    explicit BrainWindowMotion(bool reduce) { QApplication::setEffectEnabled(Qt::UI_General, !reduce); }
    ~BrainWindowMotion() { QApplication::setEffectEnabled(Qt::UI_General, true); }
};

struct BrainWindow {
    // Declared first, so motion is already reduced when the view is built and stays so until the
    // view is gone.
    BrainWindowMotion motion {true};
    // Outlives the view, whose model goes on reading and writing the roles and flags kept here.
    MemoryBrain brain {{claudeOpus, windowSonnet, codexDefault, geminiFlash}};
    int dismissed = 0;
    QStringList accounts;
    std::unique_ptr<MirovantiBrain> view;

    explicit BrainWindow(QSize size = QSize(1400, 800), bool agyInstalled = false, bool agyOn = false,
                         bool withAccounts = true)
    {
        // Availability, the agy flag and the refresh all come before the view is made, so its
        // first layout and labels already show them.
        installAgy(agyInstalled);
        brain.agy = agyOn;
        brain.model->refresh();
        // Left empty, the function stands for having no handler, and the view then opens the
        // account window itself.
        std::function<void(const QString&)> handler;
        if (withAccounts)
            handler = [this](const QString& id) { accounts << id; };
        // The model moves into the view, so from here on tests reach it through model() and not
        // through brain.model. The callbacks capture this, so a BrainWindow has to stay where it
        // was built.
        view = std::make_unique<MirovantiBrain>(QUuid::createUuid(), [this] { ++dismissed; }, handler,
                                                std::move(brain.model));
        view->map()->setReduceMotion(true);
        view->resize(size);
        view->show();
        (void)QTest::qWaitForWindowExposed(view.get());
        settle();
    }
    // Activating the layout computes it now instead of on a posted event; the turn after it
    // delivers the resizes and other events that follow. Geometry read without this may still be
    // the old one.
    void settle() const
    {
        if (view->layout())
            view->layout()->activate();
        QApplication::processEvents();
    }
    void resize(QSize size) const
    {
        view->resize(size);
        settle();
    }
    BrainModel& model() const { return view->model(); }
};

} // namespace

TEST(MirovantiBrain, LayoutFollowsTheWidthAndHeightItIsGiven)
{
    struct Case {
        QSize size;
        bool wide;
        int libraryWidth; // side by side only
    };
    // The library widths fit 32 % of the window with a limit of 440: 1100 gives 352, 1200 gives
    // 384, and 1500 would give 480 but gets 440. The first two rows sit on either side of the
    // switch, since 1100 is wide and 1099 is stacked.
    const std::vector<Case> cases {
        {{1100, 800}, true, 352},
        {{1099, 800}, false, 0},
        {{1500, 800}, true, 440},
        {{1200, 800}, true, 384},
    };
    for (const Case& row : cases) {
        BrainWindow window(row.size);
        EXPECT_EQ(window.view->isWide(), row.wide) << row.size.width();
        EXPECT_EQ(window.view->library()->isVisible(), row.wide) << row.size.width();
        if (row.wide) {
            EXPECT_EQ(window.view->library()->width(), row.libraryWidth) << row.size.width();
            EXPECT_FALSE(window.view->libraryToggle()->isVisible());
        }
    }
    // Stacked and short: both take their minimums and the content scrolls.
    BrainWindow window(QSize(900, 400));
    EXPECT_FALSE(window.view->isWide());
    EXPECT_EQ(window.view->mapColumn()->height(), 280);
    QTest::mouseClick(window.view->libraryToggle(), Qt::LeftButton);
    window.settle();
    EXPECT_TRUE(window.view->library()->isVisible());
    EXPECT_TRUE(libraryShowsEveryRow(*window.view->library())) << "one scroller: the page's";
    EXPECT_GT(window.view->stack()->verticalScrollBar()->maximum(), 0);
    // Growing wide keeps nothing fixed from the stacked layout.
    window.resize(QSize(1500, 900));
    EXPECT_TRUE(window.view->isWide());
    // The stacked layout held the map column at 280. A larger height shows that this limit was
    // lifted along with the change of layout.
    EXPECT_GT(window.view->mapColumn()->height(), 280);
    EXPECT_EQ(window.view->library()->width(), 440);
}

TEST(MirovantiBrain, AtTheSmallestMainWindowNothingIsCut)
{
    BrainWindow window(QSize(860, 520));
    // The hint has to fit inside the given size, as a layout that needs more would be cut or push
    // the window larger.
    EXPECT_LE(window.view->minimumSizeHint().width(), 860);
    EXPECT_LE(window.view->minimumSizeHint().height(), 520);
    EXPECT_LE(window.view->closeButton()->geometry().right(), 860);
    EXPECT_EQ(window.view->closeButton()->size(), QSize(30, 30));
}

TEST(MirovantiBrain, WhereTheTitleAndItsControlsCannotShareARowTheControlsTakeTheNext)
{
    // 580 is the Brain's room in a project's settings at the least window.
    for (const int width : {1200, 860, 580, 420}) {
        BrainWindow window(QSize(width, 700));
        // A top-level widget cannot become narrower than its layout allows, so getting the width
        // asked for already shows that the header fits.
        EXPECT_EQ(window.view->width(), width);
        EXPECT_LE(window.view->minimumSizeHint().width(), width);
        QLabel* title = window.view->titleLabel();
        EXPECT_GE(title->width(), title->sizeHint().width()) << width << ": the title is whole";
        for (QWidget* control : std::initializer_list<QWidget*> {window.view->agyOnlySwitch(), window.view->resetButton(),
                                 window.view->closeButton()}) {
            // The title and the controls may have different parents, so both are mapped to the
            // view before their rectangles are compared.
            const QRect place(control->mapTo(window.view.get(), QPoint()), control->size());
            EXPECT_TRUE(QRect(QPoint(), window.view->size()).contains(place)) << width;
            EXPECT_FALSE(place.intersects(QRect(title->mapTo(window.view.get(), QPoint()), title->size()))) << width;
        }
    }
}

TEST(MirovantiBrain, TheStackedLibraryFoldsAfterAClickChoiceNotAfterADrag)
{
    BrainWindow window(QSize(900, 700));
    EXPECT_FALSE(window.view->libraryOpen());
    EXPECT_FALSE(window.view->library()->isVisible());
    QTest::mouseClick(window.view->libraryToggle(), Qt::LeftButton);
    window.settle();
    ASSERT_TRUE(window.view->library()->isVisible());
    BrainLibraryTile* tile = window.view->library()->tile(geminiFlash.stored());
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(20, 20));
    // Ten pixels past the platform's drag distance, so the gesture counts as a drag whatever that
    // distance is.
    QTest::mouseMove(tile, QPoint(20 + QApplication::startDragDistance() + 10, 24));
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(40, 24));
    // The drag selects its model as well, yet the library stays open; the plain click that follows
    // both selects and folds.
    EXPECT_EQ(window.model().selected(), geminiFlash);
    EXPECT_TRUE(window.view->library()->isVisible());
    QTest::mouseClick(window.view->library()->tile(windowSonnet.stored()), Qt::LeftButton);
    EXPECT_EQ(window.model().selected(), windowSonnet);
    EXPECT_FALSE(window.view->libraryOpen());
    EXPECT_FALSE(window.view->library()->isVisible());
    EXPECT_EQ(window.view->hint(), "Choose a region for " + BrainModel::name(windowSonnet));
}

TEST(MirovantiBrain, TheStackedLibraryFoldsOverAFifthOfASecondUnlessMotionIsReduced)
{
    BrainWindow window(QSize(900, 700));
    // Turned on only now, so the window was laid out without motion and the fold is the first
    // thing to animate. The fixture's destructor leaves the flag on.
    QApplication::setEffectEnabled(Qt::UI_General, true);
    QVariantAnimation* fold = window.view->libraryFold();
    EXPECT_EQ(fold->duration(), 200);
    EXPECT_EQ(fold->easingCurve().type(), QEasingCurve::InOutQuad);
    QSignalSpy finished(fold, &QAbstractAnimation::finished);
    QTest::mouseClick(window.view->libraryToggle(), Qt::LeftButton);
    EXPECT_TRUE(window.view->libraryOpen());
    EXPECT_EQ(fold->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(window.view->library()->isVisible());
    // Read while the animation has barely begun, as the smaller height to compare with the final
    // one.
    const int unfolding = window.view->library()->height();
    ASSERT_TRUE(finished.wait(test::eventTimeoutMs));
    window.settle();
    EXPECT_GT(window.view->library()->height(), unfolding);
    EXPECT_TRUE(libraryShowsEveryRow(*window.view->library()));
    // Folding keeps the library in sight until the fold has run.
    QTest::mouseClick(window.view->libraryToggle(), Qt::LeftButton);
    // The open state flips with the click, while the widget stays visible until the animation
    // ends, so the two disagree for as long as the fold runs.
    EXPECT_FALSE(window.view->libraryOpen());
    EXPECT_EQ(fold->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(window.view->library()->isVisible());
    ASSERT_TRUE(finished.wait(test::eventTimeoutMs));
    EXPECT_FALSE(window.view->library()->isVisible());
    // With reduced motion it unfolds at once.
    QApplication::setEffectEnabled(Qt::UI_General, false);
    QTest::mouseClick(window.view->libraryToggle(), Qt::LeftButton);
    // A click that still started the animation would leave it running here, since no event has
    // been processed since.
    EXPECT_NE(fold->state(), QAbstractAnimation::Running);
    window.settle();
    EXPECT_TRUE(window.view->library()->isVisible());
    EXPECT_TRUE(libraryShowsEveryRow(*window.view->library()));
}

TEST(MirovantiBrain, HeaderButtonsFadeUnderThePointerUnlessMotionIsReduced)
{
    BrainWindow window;
    QApplication::setEffectEnabled(Qt::UI_General, true);
    // The cast is unchecked: it holds only as long as the close button really is a
    // BrainHeaderButton.
    auto* close = static_cast<BrainHeaderButton*>(window.view->closeButton());
    QVariantAnimation* fade = close->hoverFade();
    EXPECT_EQ(fade->duration(), 150);
    EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::OutQuad);
    QSignalSpy finished(fade, &QAbstractAnimation::finished);
    // Taken before the pointer arrives, for a pixel comparison: the hovered button has to differ
    // from it and the button left again has to match it.
    const QImage resting = close->grab().toImage();
    QTest::mouseMove(close, close->rect().center());
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
    EXPECT_LT(close->hoverAmount(), 1);
    ASSERT_TRUE(finished.wait(test::eventTimeoutMs));
    EXPECT_EQ(close->hoverAmount(), 1);
    EXPECT_NE(close->grab().toImage(), resting);
    // A point in the lower left corner, well away from the header, so the button sees the pointer
    // leave.
    QTest::mouseMove(window.view.get(), QPoint(5, window.view->height() - 5));
    EXPECT_EQ(fade->state(), QAbstractAnimation::Running);
    ASSERT_TRUE(finished.wait(test::eventTimeoutMs));
    EXPECT_EQ(close->hoverAmount(), 0);
    EXPECT_EQ(close->grab().toImage(), resting);
    // With reduced motion the colours change at once.
    QApplication::setEffectEnabled(Qt::UI_General, false);
    QTest::mouseMove(close, close->rect().center());
    // No wait here: the amount has to be at its end by the time the mouse move returns.
    EXPECT_NE(fade->state(), QAbstractAnimation::Running);
    EXPECT_EQ(close->hoverAmount(), 1);
}

TEST(MirovantiBrain, TheToggleCountsTheWholeRoster)
{
    BrainWindow window(QSize(900, 700));
    window.model().setSearch(QStringLiteral("opus"));
    window.model().setFilter(HarnessProvider::claude);
    EXPECT_EQ(window.view->library()->countText(), "1 models");
    // What the toggle draws: the roster, whatever the search and filter.
    const QImage before = window.view->libraryToggle()->grab().toImage();
    window.model().setSearch(QString());
    window.model().setFilter(std::nullopt);
    // Equal pictures stand for an equal count. A toggle that followed the search and filter would
    // have gone from one model to the four of the roster.
    EXPECT_EQ(window.view->libraryToggle()->grab().toImage(), before);
}

TEST(MirovantiBrain, TheAgySwitchNeedsAgyOnlyToTurnOn)
{
    struct Case {
        bool installed;
        bool on;
        bool enabled;
        const char* help;
    };
    const QString explanation = MirovantiBrain::agyOnlyExplanation();
    // Only one of the four states locks the switch: off with agy not installed. With the setting
    // on but agy gone it stays usable, so that it can still be turned off. A null help text means
    // the general explanation is expected.
    const std::vector<Case> cases {
        {false, false, false, "Install agy and sign in in Settings → Engines"},
        {false, true, true, "Install agy and sign in in Settings → Engines"},
        {true, false, true, nullptr},
        {true, true, true, nullptr},
    };
    for (const Case& row : cases) {
        BrainWindow window(QSize(1400, 800), row.installed, row.on);
        SwitchButton* toggle = window.view->agyOnlySwitch();
        EXPECT_EQ(toggle->objectName(), "brain.agyOnly");
        EXPECT_EQ(toggle->isChecked(), row.on);
        EXPECT_EQ(toggle->isEnabled(), row.enabled) << row.installed << row.on;
        EXPECT_EQ(toggle->toolTip(), row.help ? QString::fromUtf8(row.help) : explanation);
        EXPECT_EQ(window.view->subtitle(), row.on ? explanation : QStringLiteral("Which model thinks with which part"));
        if (row.enabled) {
            QTest::mouseClick(toggle, Qt::LeftButton);
            // The click has to reach the stored setting, and the switch has to show the same value
            // afterwards.
            EXPECT_EQ(window.brain.agy, !row.on) << row.installed << row.on;
            EXPECT_EQ(toggle->isChecked(), !row.on);
        }
    }
}

TEST(MirovantiBrain, ASwitchTheMainConversationRefusesShowsWhyBesideTheSwitch)
{
    BrainWindow window(QSize(1400, 800), true, false);
    const QString why = QStringLiteral("agy is not signed in; sign in in Settings → Engines.");
    // Set after the window is built, so the refusal is looked up when the switch is clicked and
    // not when the view is made.
    window.brain.mainRefuses = why;
    QLabel* refusal = window.view->agyOnlyRefusal();
    EXPECT_FALSE(refusal->isVisible());
    QTest::mouseClick(window.view->agyOnlySwitch(), Qt::LeftButton);
    EXPECT_TRUE(refusal->isVisible());
    EXPECT_EQ(refusal->text(), why);
    // Where the switch is: in its header.
    EXPECT_TRUE(refusal->parentWidget()->isAncestorOf(window.view->agyOnlySwitch()));
    saveWidgetPictures(*window.view, QStringLiteral("brain-window-agy-refused"));
    // Turned off, the main conversation follows and the reason goes.
    window.brain.mainRefuses.reset();
    // The refusal was lifted before this click, so the change goes through and the label hides
    // again.
    QTest::mouseClick(window.view->agyOnlySwitch(), Qt::LeftButton);
    EXPECT_FALSE(refusal->isVisible());
}

TEST(MirovantiBrain, ResetAsksFirst)
{
    for (const bool confirm : {false, true}) {
        BrainWindow window;
        window.brain.roles[ThreadKind::research] = geminiFlash;
        // The model keeps the roles it last read, so a change made behind it shows only after a
        // refresh.
        window.model().refresh();
        window.model().setSelected(windowSonnet);
        const auto before = window.brain.roles;
        // The click returns while the question is still open, so the box does not block the caller
        // and the test can go on to press its buttons.
        QTest::mouseClick(window.view->resetButton(), Qt::LeftButton);
        QMessageBox* box = window.view->resetConfirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Reset all six regions to their default models?");
        EXPECT_EQ(box->informativeText(), "This changes defaults for new threads. Existing conversations keep their models.");
        QAbstractButton* choice = nullptr;
        for (QAbstractButton* button : box->buttons())
            if (button->text() == (confirm ? "Reset regions" : "Cancel"))
                choice = button;
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(box->buttonRole(choice), confirm ? QMessageBox::DestructiveRole : QMessageBox::RejectRole);
        QTest::mouseClick(choice, Qt::LeftButton);
        // The box is forgotten as soon as a button is pressed, without waiting for a turn.
        EXPECT_EQ(window.view->resetConfirmation(), nullptr);
        if (confirm) {
            // Goes through the table of all thread kinds, so a kind that the reset leaves out is
            // caught as well.
            for (const auto& [kind, name] : EnumNames<ThreadKind>::table)
                EXPECT_EQ(window.brain.roles.at(kind), BrainModel::defaultRole(kind)) << name;
            EXPECT_FALSE(window.model().selected());
            EXPECT_EQ(window.view->hint(), "Select a model, then a region · or drag to assign");
        } else {
            EXPECT_EQ(window.brain.roles, before);
            EXPECT_EQ(window.model().selected(), windowSonnet);
        }
        // Neither answer dismisses the brain window.
        EXPECT_EQ(window.dismissed, 0);
    }
}

TEST(MirovantiBrain, EscapeAndTheBackdropCloseAControlDoesNot)
{
    BrainWindow window;
    window.view->library()->searchField()->setFocus();
    // Sent to the search field to show that a text field with the focus does not keep Escape to
    // itself.
    QTest::keyClick(window.view->library()->searchField(), Qt::Key_Escape);
    // The dismissal callback only counts, so the window stays up and can be closed several times
    // in one test.
    EXPECT_EQ(window.dismissed, 1);
    QTest::mouseClick(window.view->closeButton(), Qt::LeftButton);
    EXPECT_EQ(window.dismissed, 2);
    EXPECT_EQ(window.view->closeButton()->accessibleName(), "Close Mirovanti Brain");
    EXPECT_EQ(window.view->closeButton()->toolTip(), "Close  esc");
    // A control, a label and the library's panel keep the window open.
    QTest::mouseClick(window.view->library()->filterChip(HarnessProvider::codex), Qt::LeftButton);
    QTest::mouseClick(window.view->library(), Qt::LeftButton, {}, QPoint(200, 30));
    QLabel* title = nullptr;
    for (QLabel* label : window.view->findChildren<QLabel*>())
        if (label->text() == "Mirovanti Brain")
            title = label;
    ASSERT_NE(title, nullptr);
    QTest::mouseClick(title, Qt::LeftButton);
    EXPECT_EQ(window.dismissed, 2);
    // The padding around everything is backdrop.
    QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, QPoint(8, window.view->height() - 8));
    EXPECT_EQ(window.dismissed, 3);
}

TEST(MirovantiBrain, ASettingsChangeMadeElsewhereShowsAfterOneTurn)
{
    BrainWindow window;
    window.brain.roles[ThreadKind::design] = geminiFlash;
    window.brain.agy = true;
    // Announces the change by hand, as nothing else tells the model that the stored values were
    // edited.
    Q_EMIT AppSettings::shared().changed(QStringLiteral("projectThreadRoles"));
    // The signal only schedules a refresh, so the model still has the old role until the event
    // loop runs.
    EXPECT_NE(window.model().role(ThreadKind::design), geminiFlash);
    QApplication::processEvents();
    EXPECT_EQ(window.model().role(ThreadKind::design), geminiFlash);
    EXPECT_EQ(window.view->subtitle(), MirovantiBrain::agyOnlyExplanation());
}

TEST(MirovantiBrain, AccountsGoToTheHandlerElseOpenTheWindowByIdentifier)
{
    {
        BrainWindow window;
        QTest::mouseClick(window.view->library()->accountsButton(HarnessProvider::codex), Qt::LeftButton);
        EXPECT_EQ(window.accounts, QStringList {"codex-accounts"});
    }
    // Declared before the click, under the same identifier that the handler received above, since
    // the view looks the window up by that name.
    AppWindows::shared().declare({QStringLiteral("codex-accounts"), QStringLiteral("Codex Accounts"), QSize(400, 300),
                                  [] { return new QWidget; }});
    // The last argument leaves the handler out, which sends the view to the declared window.
    BrainWindow window(QSize(1400, 800), false, false, false);
    QTest::mouseClick(window.view->library()->accountsButton(HarnessProvider::codex), Qt::LeftButton);
    QWidget* opened = AppWindows::shared().window(QStringLiteral("codex-accounts"));
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_TRUE(window.accounts.isEmpty());
    // Closed by the test, so that no extra window stays in front for the tests that follow.
    opened->close();
}

TEST(MirovantiBrain, Pictures)
{
    {
        // Kept in a scope of its own: when this window ends it turns motion on again, and the next
        // one has to reduce it after that.
        BrainWindow window(QSize(1400, 800));
        window.model().setSelected(windowSonnet);
        saveWidgetPictures(*window.view, QStringLiteral("brain-window-wide"));
    }
    BrainWindow window(QSize(900, 700));
    window.model().setSelected(windowSonnet);
    saveWidgetPictures(*window.view, QStringLiteral("brain-window-stacked"));
    QTest::mouseClick(window.view->libraryToggle(), Qt::LeftButton);
    // The page's scroller reaches the unfolded library once it is laid out.
    window.settle();
    // The range is known only after the layout has settled; set earlier, the scroll bar would stop
    // short of the library.
    window.view->stack()->verticalScrollBar()->setValue(window.view->stack()->verticalScrollBar()->maximum());
    saveWidgetPictures(*window.view, QStringLiteral("brain-window-stacked-open"));
}

// Over the main window the brain hides what lies under it: a breath of one glow repaints the brain's
// rectangle, never the main window's views beneath.
TEST(MirovantiBrain, ARepaintInsideItLeavesWhatLiesUnderItAlone)
{
    // Built without the fixture, whose view is a window of its own; here the view has to be a
    // child lying over another widget.
    BrainWindowMotion motion {true};
    MemoryBrain brain {{claudeOpus, windowSonnet, codexDefault, geminiFlash}};
    brain.model->refresh();
    QWidget under;
    under.resize(1400, 800);
    // A child on the stack must be declared after its parent: it then ends first and leaves the
    // parent's list, where the reverse order would delete it twice.
    MirovantiBrain view(QUuid::createUuid(), [] {}, {}, std::move(brain.model), &under);
    view.setGeometry(under.rect());
    under.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&under));
    // Lets the first paints of both widgets pass before the filters go in, so that the counts
    // cover only the update below.
    QApplication::processEvents();
    // Two counters of one type, each installed on a single widget. They see the paint events of
    // that widget and not those of its children.
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
    } underPaints, brainPaints;
    under.installEventFilter(&underPaints);
    view.installEventFilter(&brainPaints);
    view.update(QRect(300, 200, 80, 80));
    // Qt paints a parent before the children over it, so once the brain has painted, a repaint of
    // the widget beneath would already be in the count.
    ASSERT_TRUE(test::waitUntil([&] { return brainPaints.count > 0; }));
    EXPECT_EQ(underPaints.count, 0);
}
