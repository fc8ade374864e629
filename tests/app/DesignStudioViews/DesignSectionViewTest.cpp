// The design section over a real Work workspace: the left column's share and
// the divider, the projects level and an open design, the new-design
// request, the sessions' on-screen calls, the welcome, rest and pictures.

#include "app/Views/DesignStudio/DesignSectionView.h"

#include "app/Design/DesignArtboardView.h"
#include "app/Design/DesignLivePreview.h"
#include "app/Design/DesignNewProjectRequest.h"
#include "app/Design/DesignPagePill.h"
#include "app/Design/DesignProjectNavigation.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Harness/Workspaces/DesignAgentSessions.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Views/DesignStudio/DesignAgentChat.h"
#include "app/Views/DesignStudio/DesignAgentHeader.h"
#include "app/Views/DesignStudio/DesignProjectActions.h"
#include "app/Views/DesignStudio/DesignProjectsView.h"
#include "app/Views/DesignStudio/DesignSessionPicker.h"
#include "app/Views/DesignStudio/DesignPlainPanes.h"
#include "app/Views/DesignStudio/DesignProjectsWelcome.h"
#include "app/Views/DesignStudio/DesignStudioPanes.h"
#include "app/Views/Composer/HarnessChip.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/Transcript/HarnessChatView.h"
#include "app/Widgets/PaneChip.h"
#include "app/Widgets/ResizeHandle.h"
#include "app/Views/Sheets/SessionPickerRows.h"
#include "core/Design/DesignFiles.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/NotificationCenter.h"
#include "core/Host/LocalHost.h"
#include "tests/support/ArtboardPages.h"
#include "tests/support/PaintCount.h"
#include "tests/support/SheetCard.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The page the picture tests write as artboards/home.tsx. Its ground, #fdf2f8, is the exact colour
// the page pill test looks for as QColor(0xfd, 0xf2, 0xf8), so change both together. It holds no
// animation or timer, which the test that expects no paints at rest depends on.
const QString staticBoard = QStringLiteral(R"TSX(export default function Home() {
  return (
    <div style={{ minHeight: "100vh", background: "#fdf2f8", fontFamily: "sans-serif", padding: 48 }}>
      <h1 style={{ fontSize: 44, color: "#831843", margin: 0 }}>Fieldnote</h1>
      <p style={{ fontSize: 18, color: "#9d174d", maxWidth: 460 }}>Notes that find their way back when the work needs them.</p>
      <div style={{ display: "flex", gap: 16, marginTop: 32 }}>
        {["Capture", "Connect", "Recall"].map((t) => (
          <div key={t} style={{ flex: 1, background: "white", borderRadius: 16, padding: 20, border: "1px solid #fbcfe8" }}>
            <h3 style={{ margin: "0 0 6px" }}>{t}</h3><p style={{ margin: 0, color: "#6b7280" }}>Quiet tools for notes.</p>
          </div>
        ))}
      </div>
    </div>
  );
}
)TSX");

// Gives each test a temporary folder with one design, "Landing page", created and selected in it.
// A test builds its section through one of the two helpers or by hand, then reads back what the
// section reported in onScreenCalls, sheets and created. Views are locals of the tests, so they
// are gone before the folder, the defaults and the vectors they write to.
class DesignSectionViewTest : public ::testing::Test {
protected:
    // The steps build on each other: the design must exist before it can be selected, and
    // selecting it is what gives the workspace its sessions and presentation root. A fatal failure
    // here keeps the test body from running on a half-made workspace.
    void SetUp() override
    {
        // Both stores are emptied because the section reads its share and level from the named
        // one, while the reduced motion setting lives in the standard one. A value left by an
        // earlier test would change what is laid out.
        clearDefaults(defaults);
        clearStandardDefaults();
        // The canonical path has symbolic links resolved, as a temporary folder may be reached
        // through one, so paths compared later have one spelling.
        const QString work = QDir(folder.path()).canonicalPath();
        workspace = &DesignWorkspace::workspace(
            work, LocalHost::sharedHost(), QUuid::createUuid());
        QFuture<DesignProject> made = workspace->store().createWorkProject("Landing page", std::nullopt, QUuid::createUuid());
        // Waited for before result() is called, since result() on an unfinished future blocks this
        // thread.
        ASSERT_TRUE(waitUntil([&] { return made.isFinished(); }));
        designID = made.result().id;
        QFuture<void> selected = workspace->selectWorkProject(designID);
        ASSERT_TRUE(waitUntil([&] { return selected.isFinished(); }));
        // The tests dereference selectedSessions() and presentationRoot() without checking them
        // again, relying on these two assertions.
        ASSERT_NE(workspace->selectedSessions(), nullptr);
        ASSERT_TRUE(workspace->presentationRoot());
        // The flag is static and so shared by all tests in the process. If it stayed set, the next
        // section shown would open a sheet nobody asked for, so it is cleared on both sides of a
        // test.
        DesignNewProjectRequest::pending = false;
    }
    void TearDown() override { DesignNewProjectRequest::pending = false; }

    // Plain panes but a sheet that only counts.
    std::unique_ptr<DesignSectionView> section(bool visible = true, int width = 1000)
    {
        DesignSectionView::Panes panes = DesignSectionView::plainPanes();
        panes.newProjectSheet = [this](DesignSectionView& owner, std::function<void(const QUuid&)> onCreate) {
            ++sheets;
            created = std::move(onCreate);
            // Parented to the section, which therefore deletes the dialog if the test has not
            // closed it.
            return new QDialog(&owner);
        };
        auto made = std::make_unique<DesignSectionView>(*workspace, false, visible, defaults, nullptr, nullptr, false,
                                                        panes);
        // Set before the view is returned and shown, so that the report made by the first show is
        // recorded too.
        made->reportOnScreen = [this](DesignAgentSessions&, bool onScreen) { onScreenCalls.push_back(onScreen); };
        made->resize(width, 700);
        return made;
    }
    // Goes through the navigation as a click on a project would, without touching the workspace's
    // selection, which SetUp already made.
    void openDesign(DesignSectionView& view) { view.navigation().open(designID, QDateTime::currentDateTimeUtc()); }
    // The studio's own panes on the design, shown at the window's least size.
    std::unique_ptr<DesignSectionView> studioAtTheLeastSize()
    {
        // Built without the counting sheet and without the on-screen recorder, so sheets and
        // onScreenCalls stay untouched by these views. The design is opened before show(), so the
        // first layout is already that of an open design.
        auto view = std::make_unique<DesignSectionView>(*workspace, false, true, defaults, nullptr, nullptr, false,
                                                        designStudioPanes(defaults, {}));
        view->resize(860, 539);
        openDesign(*view);
        view->show();
        return view;
    }

    QTemporaryDir folder;
    Defaults defaults {QStringLiteral("test.designSection")};
    // Points at the object that DesignWorkspace::workspace() returned by reference; the fixture
    // does not delete it.
    DesignWorkspace* workspace = nullptr;
    QUuid designID;
    // Every report in the order it came, so tests can check for missing and for repeated calls,
    // not just for the last state.
    std::vector<bool> onScreenCalls;
    int sheets = 0;
    // The callback handed to the latest sheet; empty until a sheet has been asked for, and calling
    // it empty would throw.
    std::function<void(const QUuid&)> created;
};

// Drags the divider between the chat and the studio sideways by dx, as far as it goes.
void dragDivider(DesignSectionView& view, int dx)
{
    // Callers pass 4000 either way, far more than any width used here, so the column ends at its
    // bound and the test need not know the exact number.
    ResizeHandle* handle = view.handle();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 300));
    QTest::mouseMove(handle, QPoint(5 + dx, 300));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(5 + dx, 300));
}

// When the navigation kept each design as last opened, by upper-case id, as stored.
Json openedIn(Defaults& defaults, const DesignProjectNavigation& navigation)
{
    // Reads the stored bytes directly and not through the navigation's own reader, so a test sees
    // what was really written.
    return parseJson(defaults.value(navigation.key()).toByteArray())["opened"];
}

} // namespace

// Checks the arithmetic first on the static functions, then the same rules through a shown section
// with real mouse events. The expected numbers fit a column of at least 280 that leaves 360 to the
// right: at 1000 the most is 640, while at 600 only 240 would be left, and there the least of 280
// wins.
TEST_F(DesignSectionViewTest, TheLeftColumnsShareWithinItsBounds)
{
    // Not a number, zero, a negative and infinity all count as no share and give a third. A share
    // of 0.1 is valid but small: it asks for 100 and is raised to 280.
    const double nan = std::nan("");
    const struct {
        double width;
        double fraction;
        double left;
    } cases[] = {{1000, 1.0 / 3, 1000.0 / 3}, {600, 1.0 / 3, 280}, {600, 0.9, 280}, {1000, 0.9, 640},
                 {1000, nan, 1000.0 / 3},     {1000, 0, 1000.0 / 3}, {1000, -1, 1000.0 / 3},
                 {1000, INFINITY, 1000.0 / 3}, {1000, 0.1, 280}};
    for (const auto& c : cases)
        EXPECT_NEAR(DesignSectionView::leftWidth(c.width, c.fraction), c.left, 1e-9) << c.width << " " << c.fraction;
    // The first drag starts at 400 and asks for -100, which becomes 280, or 0.28. The second goes
    // past the upper bound and comes back as 640, or 0.64.
    EXPECT_DOUBLE_EQ(DesignSectionView::draggedFraction(1000, 0.4, -500), 0.28);
    EXPECT_DOUBLE_EQ(DesignSectionView::draggedFraction(1000, 0.9, 1), 0.64);

    // Shown: the stored 0.9 lays out at 640, and the first drag stores the bounded share.
    defaults.setValue(DesignSectionView::fractionKey, 0.9);
    auto view = section();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // 0.9 of 1000 asks for 900 and is held at 640. The stored value is still 0.9 at this point;
    // laying out does not have to rewrite it.
    EXPECT_EQ(view->leftColumn()->width(), 640);
    EXPECT_EQ(view->rightColumn()->x(), 640 + ResizeHandle::stripWidth);
    ResizeHandle* handle = view->handle();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 300));
    QTest::mouseMove(handle, QPoint(6, 300));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(6, 300));
    // One pixel of movement is enough to replace 0.9 with the share really shown. value_or(-1)
    // turns a missing or unreadable value into a plain mismatch.
    EXPECT_DOUBLE_EQ(defaults.storedDouble(DesignSectionView::fractionKey).value_or(-1), 0.64);

    // A share that is no number counts as a third.
    defaults.setValue(DesignSectionView::fractionKey, QStringLiteral("wide"));
    // The new width makes the section lay out again and meet the unusable value: 1200 / 3 = 400,
    // which is within the bounds.
    view->resize(1200, 700);
    EXPECT_EQ(view->leftColumn()->width(), 400);
    defaults.setValue(DesignSectionView::fractionKey, 0.4);
    // Back at 1000 the share of 0.4 puts the column at 400. The drag from 5 to -495 moves it by
    // -500, as in the static case above, and must end at the same 280 and 0.28.
    view->resize(1000, 700);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(5, 300));
    QTest::mouseMove(handle, QPoint(-495, 300));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-495, 300));
    EXPECT_EQ(view->leftColumn()->width(), 280);
    EXPECT_DOUBLE_EQ(defaults.storedDouble(DesignSectionView::fractionKey).value_or(-1), 0.28);
}

// Follows one section from the projects to a design, back, and into a second section, checking
// that the welcome and the chat are never there together.
TEST_F(DesignSectionViewTest, TheProjectsLevelShowsTheListAndTheWelcomeAndAnOpenDesignItsChat)
{
    auto view = section();
    view->show();
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Design"));
    EXPECT_FALSE(view->showsDesign());
    EXPECT_NE(dynamic_cast<DesignPlainProjects*>(view->leftColumn()), nullptr);
    ASSERT_NE(view->welcome(), nullptr);
    EXPECT_EQ(view->chat(), nullptr);

    openDesign(*view);
    EXPECT_TRUE(view->showsDesign());
    ASSERT_NE(view->chat(), nullptr);
    // Compares addresses: the chat must show the workspace's own session object, not one that
    // merely looks like it.
    EXPECT_EQ(&view->chat()->session(), workspace->selectedSession());
    EXPECT_NE(dynamic_cast<DesignPlainStudio*>(view->rightColumn()), nullptr);
    EXPECT_EQ(view->welcome(), nullptr);

    // The header's back control, and a saved level that the next section reads.
    QTest::keyClick(view->chat()->transcript(), Qt::Key_Escape);
    // Escape pressed in the transcript has gone back one level, and the chat is dropped, not just
    // hidden.
    EXPECT_FALSE(view->showsDesign());
    EXPECT_EQ(view->chat(), nullptr);
    openDesign(*view);
    // The first section is destroyed before the next is built, so the second can know the open
    // design only from what was saved in the defaults.
    view.reset();
    auto again = section();
    EXPECT_TRUE(again->showsDesign());
    ASSERT_NE(again->chat(), nullptr);

    // Another session builds another chat column.
    const QPointer<DesignAgentChat> first = again->chat();
    // The shown session gets a row first, so it is not an empty conversation when the second one
    // is started.
    workspace->selectedSession()->appendItem(HarnessItem("r1", HarnessItem::Kind::assistant, "row"));
    HarnessSession& second = workspace->selectedSessions()->newSession();
    ASSERT_NE(again->chat(), nullptr);
    // The old column may be deleted by now, in which case the QPointer reads null. A raw pointer
    // could equal the new column's address if the memory were used again.
    EXPECT_NE(again->chat(), first.data());
    EXPECT_EQ(&again->chat()->session(), &second);
}

// A request has two parts: the pending flag, which lasts, and the notification, which is heard or
// missed at once. The section clears the flag when it opens the sheet, so a flag still set means
// the request is waiting.
TEST_F(DesignSectionViewTest, ARequestWhileHiddenOpensTheSheetOnceTheSectionShows)
{
    auto view = section();
    // The flag is set before posting, because the section looks at it while it handles the
    // notification.
    DesignNewProjectRequest::pending = true;
    NotificationCenter::shared().post(DesignNewProjectRequest::notification);
    EXPECT_TRUE(DesignNewProjectRequest::pending);
    EXPECT_EQ(sheets, 0);
    // Showing the section is enough to serve the waiting request; nothing is posted again.
    view->show();
    EXPECT_EQ(sheets, 1);
    EXPECT_FALSE(DesignNewProjectRequest::pending);
    EXPECT_TRUE(view->showingNewProjectSheet());
    // Creating opens the design.
    ASSERT_TRUE(created);
    created(designID);
    EXPECT_EQ(view->navigation().level(), DesignProjectNavigation::Level::project);
    // The section learns of the closing through the event loop, so the check is repeated for a
    // while and not made once.
    view->newProjectSheet()->close();
    QTRY_VERIFY(!view->showingNewProjectSheet());

    // Posted while visible: at once.
    DesignNewProjectRequest::pending = true;
    NotificationCenter::shared().post(DesignNewProjectRequest::notification);
    EXPECT_EQ(sheets, 2);
    EXPECT_FALSE(DesignNewProjectRequest::pending);
    view->newProjectSheet()->close();
    QTRY_VERIFY(!view->showingNewProjectSheet());

    // A notification without the flag, or to a section not in front, opens nothing.
    NotificationCenter::shared().post(DesignNewProjectRequest::notification);
    // The widget itself stays shown here; what changes is that the section is no longer the
    // window's content. That too must leave the request pending and the count at 2.
    view->setSectionVisible(false);
    DesignNewProjectRequest::pending = true;
    NotificationCenter::shared().post(DesignNewProjectRequest::notification);
    EXPECT_EQ(sheets, 2);
    EXPECT_TRUE(DesignNewProjectRequest::pending);

    // The welcome's button asks too.
    view->setSectionVisible(true);
    // The earlier created(designID) left the section on a design, where there is no welcome to
    // click.
    view->goBack();
    ASSERT_NE(view->welcome(), nullptr);
    QTest::mouseClick(view->welcome()->newProjectButton(), Qt::LeftButton);
    EXPECT_EQ(sheets, 3);
}

// Builds one growing list of reports and compares it whole after most steps, so an extra or
// doubled call fails as surely as a missing one.
TEST_F(DesignSectionViewTest, TheSessionsHearWhetherTheyAreOnScreen)
{
    auto view = section();
    openDesign(*view);
    // Nothing until the section shows.
    EXPECT_TRUE(onScreenCalls.empty());
    view->show();
    // Opening the design before show() reported nothing; show() then makes a single report.
    EXPECT_EQ(onScreenCalls, std::vector<bool> {true});

    view->goBack();
    EXPECT_EQ(onScreenCalls, (std::vector<bool> {true, false}));
    openDesign(*view);
    EXPECT_EQ(onScreenCalls, (std::vector<bool> {true, false, true}));
    // Opening again at the same level is no change of level.
    openDesign(*view);
    EXPECT_EQ(onScreenCalls.size(), 3u);

    // A new session replaces the chat while the section stays on screen. That adds one more true,
    // with no false before it.
    workspace->selectedSession()->appendItem(HarnessItem("r1", HarnessItem::Kind::assistant, "row"));
    workspace->selectedSessions()->newSession();
    EXPECT_EQ(onScreenCalls, (std::vector<bool> {true, false, true, true}));

    view->setSectionVisible(false);
    view->setSectionVisible(true);
    // Leaving the front and returning to it adds a false and then a true, though the widget was
    // never hidden.
    EXPECT_EQ(onScreenCalls, (std::vector<bool> {true, false, true, true, false, true}));

    view->hide();
    EXPECT_EQ(onScreenCalls.back(), false);
    // In order: shown true, back false, opened true, new session true, not in front false, in
    // front true, hidden false. That makes seven.
    EXPECT_EQ(onScreenCalls.size(), 7u);

    // Shown while not the window's content: off screen.
    onScreenCalls.clear();
    // Built as not visible but then shown as a widget: the section still reports, and what it
    // reports is false. The first section is hidden by now and adds nothing to the cleared list.
    auto hidden = section(false);
    hidden->show();
    EXPECT_EQ(onScreenCalls, std::vector<bool> {false});
}

// Removes the design's folder behind the store's back and checks that the section notices when the
// application becomes active again.
TEST_F(DesignSectionViewTest, ADesignDeletedWhileAwayReturnsToTheProjectsOnActivation)
{
    auto view = section();
    openDesign(*view);
    view->show();
    ASSERT_TRUE(view->showsDesign());
    // Drops the reports of opening and showing, so that what follows comes from the deletion
    // alone.
    onScreenCalls.clear();
    const QString root = workspace->store().root(workspace->store().currentID());
    ASSERT_TRUE(QDir(root).removeRecursively());
    // What the platform sends when the person comes back to the app.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    // Checked straight after the signal without running the event loop, so the return to the
    // projects has to happen within the handler.
    EXPECT_FALSE(view->showsDesign());
    EXPECT_EQ(view->chat(), nullptr);
    // front() on an empty vector is undefined, hence the fatal check. More than one report is
    // allowed, but none may say the sessions are on screen, since their design is gone.
    ASSERT_FALSE(onScreenCalls.empty());
    EXPECT_EQ(onScreenCalls.front(), false);
    EXPECT_TRUE(std::none_of(onScreenCalls.begin(), onScreenCalls.end(), [](bool on) { return on; }));
    // A new navigation with the same host and project ids starts from the saved state, which shows
    // that the return was stored and not just displayed. The deleted design's opening time stays
    // in the record.
    DesignProjectNavigation stored(workspace->store().workContext()->hostID,
                                   workspace->store().workContext()->workProjectID, defaults);
    EXPECT_EQ(stored.level(), DesignProjectNavigation::Level::projects);
    EXPECT_TRUE(openedIn(defaults, stored).contains(uuidText(designID).toStdString()));
}

// The first half checks texts and the card grid on the section's own welcome. The second builds
// separate welcomes, because whether one fades depends on the settings at the time it is shown.
TEST_F(DesignSectionViewTest, TheWelcomeSaysWhatTheStudioDoesAndFadesInUnlessMotionIsReduced)
{
    auto view = section();
    view->show();
    DesignProjectsWelcome* welcome = view->welcome();
    ASSERT_NE(welcome, nullptr);
    EXPECT_NE(welcome->illustrationLabel(), nullptr);
    EXPECT_EQ(welcome->titleLabel()->text(), QStringLiteral("Design with an agent beside you"));
    EXPECT_EQ(welcome->paragraphLabel()->text(),
              QStringLiteral("Describe a screen and it is built as live React you can scroll, animate and ship. "
                             "Websites, apps and stores, from a sentence to your codebase."));
    const QStringList titles {"Screens from a sentence", "Motion built in", "A team for assets",
                              "Straight into your code"};
    // Fatal, because the loop below indexes four cards.
    ASSERT_EQ(welcome->featureCards().size(), 4u);
    for (int index = 0; index < 4; ++index) {
        QWidget* card = welcome->featureCards()[size_t(index)];
        EXPECT_TRUE(card->accessibleName().startsWith(titles[index])) << index;
        // Two per row, in order.
        EXPECT_EQ(card->y() == welcome->featureCards()[0]->y(), index < 2) << index;
        // Cards 0 and 2 share the left edge, cards 0 and 1 the top; card 3 shares neither with
        // card 0.
        EXPECT_EQ(card->x() == welcome->featureCards()[0]->x(), index % 2 == 0) << index;
    }
    EXPECT_EQ(welcome->newProjectButton()->chip()->label(), QStringLiteral("New Project"));
    EXPECT_EQ(welcome->newProjectButton()->chip()->symbol(), QStringLiteral("plus"));
    EXPECT_EQ(welcome->hintLabel()->text(), QStringLiteral("Or open a project on the left."));

    // The effect setting belongs to the whole application, so its value is kept here and put back
    // after the cases.
    const bool effects = QApplication::isEffectEnabled(Qt::UI_General);
    const struct {
        // A fade needs both: the desktop allows effects and the design setting does not reduce
        // motion. Either one alone is enough to stop it.
        bool desktopMotion;
        bool designReduced;
        bool fades;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const auto& c : cases) {
        QApplication::setEffectEnabled(Qt::UI_General, c.desktopMotion);
        // Set before the welcome is built and shown, so the new welcome starts under this case's
        // settings.
        Defaults::standard().setValue(QStringLiteral("designReducedMotion"), c.designReduced);
        DesignProjectsWelcome fresh([] {});
        fresh.resize(800, 700);
        fresh.show();
        EXPECT_EQ(fresh.isFading(), c.fades) << c.desktopMotion << c.designReduced;
        if (c.fades) {
            // Read before the event loop has run again, so the fade has not had time to finish;
            // the next line then waits for full opacity.
            EXPECT_LT(fresh.opacity(), 1.0);
            QTRY_COMPARE(fresh.opacity(), 1.0);
        } else {
            EXPECT_EQ(fresh.opacity(), 1.0);
        }
    }
    QApplication::setEffectEnabled(Qt::UI_General, effects);
    Defaults::standard().remove(QStringLiteral("designReducedMotion"));
}

// Loads a real page into the preview, checks that nothing repaints once it is loaded, and saves
// pictures of both levels.
TEST_F(DesignSectionViewTest, AnOpenDesignAtRestPaintsNothingAndPictures)
{
    if (!builtDesignRuntime().manifest)
        SKIP_MISSING("the build has no preview runtime (no npm)");
    const QString root = *workspace->presentationRoot();
    // Declared before the view and so destroyed after it, which keeps it in place for as long as
    // the preview lives.
    OfflineDesignProfile offline(root);
    // Written before the design is opened, so the preview has a page to load from the start.
    DesignFiles(root).writeText(staticBoard, QStringLiteral("artboards/home.tsx"));
    HarnessSession& session = *workspace->selectedSession();
    session.restoreTranscript({
        HarnessItem(QStringLiteral("u1"), HarnessItem::Kind::user, QStringLiteral("Draw a landing page for Fieldnote")),
        HarnessItem(QStringLiteral("a1"), HarnessItem::Kind::assistant,
                    QStringLiteral("Done: a pink hero with the name, a line about notes and three feature cards.")),
        HarnessItem(QStringLiteral("u2"), HarnessItem::Kind::user, QStringLiteral("Make the cards rounder")),
        HarnessItem(QStringLiteral("a2"), HarnessItem::Kind::assistant, QStringLiteral("Rounded them to 16 points.")),
    });
    auto view = section(true, 1280);
    view->resize(1280, 760);
    openDesign(*view);
    auto* studio = dynamic_cast<DesignPlainStudio*>(view->rightColumn());
    ASSERT_NE(studio, nullptr);
    ASSERT_NE(studio->preview(), nullptr);
    ASSERT_NE(studio->preview()->artboardView(), nullptr);
    // The spy is connected before show() and before the event loop runs, so the end of the load
    // cannot pass unheard.
    QSignalSpy loaded(studio->preview()->artboardView()->webView(), &QWebEngineView::loadFinished);
    view->show();
    // Waits up to 30 seconds, as starting the web engine and loading the page can be slow.
    // Measuring earlier would count the paints of loading as paints at rest.
    ASSERT_TRUE(waitUntil([&] { return loaded.count() > 0; }, 30000));
    const PaintsAtRest paints = paintsAtRest(*view);
    EXPECT_EQ(paints.count, 0) << paints.describe().toStdString();
    saveWidgetPictures(*view, QStringLiteral("design-section-open"));

    view->goBack();
    ASSERT_NE(view->welcome(), nullptr);
    // Without this wait the picture could catch the welcome half faded in.
    QTRY_COMPARE(view->welcome()->opacity(), 1.0);
    saveWidgetPictures(*view, QStringLiteral("design-section-welcome"));
}

// Checks four layouts in one view: two window sizes, each with the divider at its left and its
// right end. The right end leaves the preview least room and is the hardest case for the header.
TEST_F(DesignSectionViewTest, AtTheWindowsLeastAndAWideSizeThePagePillStaysWholeInThePreviewsHeader)
{
    if (!builtDesignRuntime().manifest)
        SKIP_MISSING("the build has no preview runtime (no npm)");
    const QString root = *workspace->presentationRoot();
    OfflineDesignProfile offline(root);
    DesignFiles(root).writeText(staticBoard, QStringLiteral("artboards/home.tsx"));
    auto view = studioAtTheLeastSize();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    for (const QSize size : {QSize(860, 539), QSize(1200, 800)}) {
        view->resize(size);
        for (const int dx : {-4000, 4000}) {
            dragDivider(*view, dx);
            const std::string where = std::to_string(size.width()) + "x" + std::to_string(size.height())
                + (dx < 0 ? " divider left" : " divider right");
            DesignLivePreview* preview = nullptr;
            // The preview is looked up again in each round and must be visible, so a pointer from
            // an earlier layout is never used.
            ASSERT_TRUE(waitUntil([&] {
                preview = view->findChild<DesignLivePreview*>();
                return preview && preview->isVisible();
            })) << where;
            // Lets layout work posted by the resize and the drag finish before any geometry is
            // read.
            QApplication::processEvents();
            const QWidget* header = preview->header();
            const QRect pill = preview->pill()->geometry();
            EXPECT_TRUE(header->rect().contains(pill)) << where;
            // The pill's geometry is relative to its parent, so it is mapped into the section
            // before it is compared with the section's bounds.
            const QRect inSection(preview->pill()->mapTo(view.get(), QPoint(0, 0)), pill.size());
            EXPECT_TRUE(view->rect().contains(inSection)) << where;
            // The visible region is cut by parent widgets, so it has the pill's full size only if
            // nothing clips it. The geometry alone would not show that.
            EXPECT_EQ(preview->pill()->visibleRegion().boundingRect().size(), pill.size()) << where;
            EXPECT_GE(pill.width(), 200) << where;
            // Nothing in the header lies over anything else.
            const QList<QWidget*> parts = header->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            // Starting b at a + 1 takes each pair once and never compares a part with itself. Only
            // direct children are listed, as deeper ones lie over their own parents by nature.
            for (qsizetype a = 0; a < parts.size(); ++a)
                for (qsizetype b = a + 1; b < parts.size(); ++b)
                    if (parts[a]->isVisible() && parts[b]->isVisible())
                        EXPECT_FALSE(parts[a]->geometry().intersects(parts[b]->geometry()))
                            << where << ": " << parts[a]->metaObject()->className() << " and "
                            << parts[b]->metaObject()->className();
            // The pictures show the page: its pink ground drawn in the view.
            EXPECT_TRUE(waitUntil([&] {
                DesignArtboardView* board = preview->artboardView();
                if (!board)
                    return false;
                // Grabs the view again on each try and samples every eighth pixel both ways. The
                // ground fills the page between its cards and text, so a coarse grid is bound to
                // meet it once the page is drawn.
                const QImage drawn = board->grab().toImage();
                for (int y = 0; y < drawn.height(); y += 8)
                    for (int x = 0; x < drawn.width(); x += 8)
                        if (drawn.pixelColor(x, y) == QColor(0xfd, 0xf2, 0xf8))
                            return true;
                return false;
            })) << where;
            // The names keep the four pictures apart, for example
            // design-studio-860x539-narrow-chat.
            saveWidgetPictures(*view, QStringLiteral("design-studio-%1x%2-%3")
                                          .arg(size.width())
                                          .arg(size.height())
                                          .arg(dx < 0 ? QStringLiteral("narrow-chat") : QStringLiteral("wide-chat")));
        }
    }
}

// At 860 wide, the bounds from the first test put the chat at 280 with the divider left and at 500
// with it right. The model chip must be whole in both; the brain chip may shrink to fit the first.
TEST_F(DesignSectionViewTest, AtTheNarrowestChatTheModelChipKeepsItsNameAndTheBrainChipGivesWay)
{
    auto view = studioAtTheLeastSize();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    for (const int dx : {-4000, 4000}) {
        dragDivider(*view, dx);
        const std::string where = dx < 0 ? "divider left" : "divider right";
        HarnessComposer* composer = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            composer = view->findChild<HarnessComposer*>();
            // The checks run left to right, so the chip is not asked for before a composer exists,
            // nor its visibility before there is a chip.
            return composer && composer->isVisible() && composer->modelChip() && composer->modelChip()->isVisible();
        })) << where;
        QApplication::processEvents();
        const HarnessChip* model = composer->modelChip();
        const HarnessChip* brain = nullptr;
        // Found by label in both rounds, so label() has to keep returning "Brain" even when the
        // chip is compact and does not draw it.
        for (const HarnessChip* chip : composer->findChildren<HarnessChip*>())
            if (chip->label() == QLatin1String("Brain"))
                brain = chip;
        ASSERT_NE(brain, nullptr) << where;
        // The whole label is drawn, inside what the strip shows.
        EXPECT_EQ(model->label(), QStringLiteral("Opus")) << where;
        // labelledWidth() is what the chip needs to draw its label in full, so a smaller width
        // would mean a cut name.
        EXPECT_GE(model->width(), model->labelledWidth()) << where;
        EXPECT_EQ(model->visibleRegion().boundingRect().size(), model->size()) << where;
        EXPECT_TRUE(brain->isVisible()) << where;
        EXPECT_EQ(brain->visibleRegion().boundingRect().size(), brain->size()) << where;
        EXPECT_FALSE(brain->geometry().intersects(model->geometry())) << where;
        // Only short of room does the brain chip drop its label.
        EXPECT_EQ(brain->isCompact(), dx < 0) << where;
        // With the label dropped, the tooltip is what still tells the person what the chip is.
        EXPECT_FALSE(brain->toolTip().isEmpty()) << where;
        saveWidgetPictures(*view, QStringLiteral("design-studio-chips-860x539-%1")
                                      .arg(dx < 0 ? QStringLiteral("narrow-chat") : QStringLiteral("wide-chat")));
    }
}

// Passes no panes, so the section uses its default ones, and works them with clicks and keys as a
// person would.
TEST_F(DesignSectionViewTest, ThePlainPanesOpenADesignAndCreateOne)
{
    auto view = std::make_unique<DesignSectionView>(*workspace, false, true, defaults, nullptr, nullptr, false);
    view->resize(1000, 700);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QPushButton* row = nullptr;
    // The design's row is recognised by its text, which must equal the store's name for the
    // current design.
    for (QPushButton* button : view->leftColumn()->findChildren<QPushButton*>())
        if (button->text() == workspace->store().current().name)
            row = button;
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view->showsDesign(); }));
    auto* studio = dynamic_cast<DesignPlainStudio*>(view->rightColumn());
    ASSERT_NE(studio, nullptr);
    ASSERT_NE(studio->preview(), nullptr);
    // The studio must preview the folder the workspace presents, not some path of its own.
    EXPECT_EQ(studio->preview()->root(), *workspace->presentationRoot());

    view->goBack();
    view->showNewProjectSheet();
    auto* sheet = dynamic_cast<DesignPlainNewProjectSheet*>(view->newProjectSheet());
    ASSERT_NE(sheet, nullptr);
    // The name is typed and Return pressed in the same field. Creating runs on after the key, so
    // both results are waited for: a design is shown and the sheet is gone.
    QTest::keyClicks(sheet->nameField(), QStringLiteral("Checkout"));
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return view->showsDesign() && !view->showingNewProjectSheet(); }));
    // A catalog names its design by its folder.
    EXPECT_EQ(workspace->store().current().name, QStringLiteral("checkout"));
    // The design from SetUp and the one just created.
    EXPECT_EQ(workspace->store().projects().size(), 2u);
}

// Starts a second session, which becomes the shown one, then removes it and checks that the chat
// follows the sessions' new current one.
TEST_F(DesignSectionViewTest, DeletingTheShownSessionMovesTheChatToTheNextOne)
{
    auto view = section();
    openDesign(*view);
    view->show();
    DesignAgentSessions& sessions = *workspace->selectedSessions();
    sessions.current()->appendItem(HarnessItem("r1", HarnessItem::Kind::assistant, "row"));
    HarnessSession& second = sessions.newSession();
    ASSERT_EQ(&view->chat()->session(), &second);
    // Copied before the removal, because the reference second may no longer be valid after it.
    const QUuid gone = second.id;
    sessions.remove(gone);
    ASSERT_NE(view->chat(), nullptr);
    EXPECT_NE(view->chat()->session().id, gone);
    EXPECT_EQ(&view->chat()->session(), sessions.current());
    // The old column and conversation go on the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // Objects released with deleteLater() are not deleted by processEvents() alone when no event
    // loop is running, so their deletion is sent first. Without it the old chat would still be a
    // child and the count would be 2.
    EXPECT_EQ(view->findChildren<DesignAgentChat*>().size(), 1);
}

// Checks the storage keys, a round trip through the defaults, and what happens to stored state
// that does not parse.
TEST_F(DesignSectionViewTest, TheNavigationStateIsKeptPerScopeAndUnreadableStateIsTheProjectsLevel)
{
    // A fixed id, so that the whole key can be written out below.
    const QUuid project = QUuid::fromString(QStringLiteral("{0F0E0D0C-0B0A-4908-8706-050403020100}"));
    DesignProjectNavigation work(QStringLiteral("mac mini"), project, defaults);
    // The key is made of a prefix, the host in an encoded form and the project id in upper case
    // without braces. Saved state is found by this text, so changing its form would lose what
    // people have stored.
    EXPECT_EQ(work.key(), QStringLiteral("workDesignNavigation:bWFjIG1pbmk=:0F0E0D0C-0B0A-4908-8706-050403020100"));
    DesignProjectNavigation folder(QStringLiteral("/tmp/designs/../store/"), defaults);
    // The path is normalised: the step through ".." is resolved and the last slash dropped, so
    // different spellings of one folder share one state.
    EXPECT_EQ(folder.key(), QStringLiteral("designProjectNavigation:/tmp/store"));

    // A fixed moment, so that the stored number can be compared exactly after referenceSeconds()
    // converts it.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    work.open(designID, when);
    DesignProjectNavigation reread(QStringLiteral("mac mini"), project, defaults);
    EXPECT_EQ(reread.level(), DesignProjectNavigation::Level::project);
    EXPECT_EQ(openedIn(defaults, reread)[uuidText(designID).toStdString()], referenceSeconds(when));
    // Another scope keeps its own level.
    EXPECT_EQ(DesignProjectNavigation(QStringLiteral("/tmp/store"), defaults).level(),
              DesignProjectNavigation::Level::projects);

    // In turn: no opened record, an unknown level, a record whose key is no id, and text that is
    // not JSON. Two of them name the project level and must still be refused as a whole.
    for (const char* stored : {R"({"level":"project"})", R"({"level":"somewhere","opened":{}})",
                               R"({"level":"project","opened":{"x":1}})", "not json"}) {
        defaults.setValue(work.key(), QByteArray(stored));
        EXPECT_EQ(DesignProjectNavigation(QStringLiteral("mac mini"), project, defaults).level(),
                  DesignProjectNavigation::Level::projects)
            << stored;
    }
    // reread was loaded before the bad values were written and still holds the design's entry in
    // memory. Saving replaces the unreadable text, so one entry is found afterwards; reading the
    // defaults again here would have lost it.
    reread.showProjects();
    const DesignProjectNavigation back(QStringLiteral("mac mini"), project, defaults);
    EXPECT_EQ(back.level(), DesignProjectNavigation::Level::projects);
    EXPECT_EQ(openedIn(defaults, back).size(), 1u);
}

// Runs three sheets at two sizes, each opened through the controls a person uses, typed into and
// cancelled with Escape. A last round confirms one sheet with Return, to show that the typing does
// take effect when it is meant to.
TEST_F(DesignSectionViewTest, TheStudiosSheetsAreCardsOverTheDimmedWindowWhereEscapeCancelsAndReturnSaves)
{
    DesignAgentSessions& sessions = *workspace->selectedSessions();
    // The designs' and the sessions' names: what a cancelled sheet leaves as it was.
    const auto names = [&] {
        // Reads the store and the sessions each time it is called, so calls before and after a
        // sheet can be compared.
        QStringList out;
        for (const DesignProject& project : workspace->store().projects())
            out << project.name;
        for (const DesignAgentSessions::Entry& entry : sessions.entries())
            out << entry.title;
        return out;
    };
    // A way to one sheet: open works the controls and returns the dialog, or null when a control
    // is absent. It returns a value, so it cannot use the fatal ASSERT macros and pairs EXPECT
    // with an early return.
    struct Case {
        const char* name;
        std::function<QDialog*(DesignSectionView&)> open;
    };
    const auto header = [](DesignSectionView& view) { return view.chat()->header(); };
    const std::vector<Case> cases {
        {"rename-project",
         [&](DesignSectionView& view) -> QDialog* {
             DesignAgentHeader* shown = header(view);
             // The menu runs its own loop while open: its entry is clicked from there.
             QTimer::singleShot(0, &view, [] {
                 auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                 ASSERT_NE(menu, nullptr);
                 // The click that opened the menu does not return until the menu closes. The guard
                 // closes it on every way out, so a missing entry fails the test and does not hang
                 // it.
                 const auto closing = qScopeGuard([menu] { menu->close(); });
                 for (QAction* each : menu->actions())
                     if (each->text() == QStringLiteral("Rename…"))
                         QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(each).center());
             });
             QTest::mouseClick(shown->actionsButton(), Qt::LeftButton);
             // The sheet may come up after the menu's loop has ended, so it is waited for.
             EXPECT_TRUE(waitUntil([&] { return shown->projectActions().sheet() != nullptr; }));
             return shown->projectActions().sheet();
         }},
        {"rename-session",
         [&](DesignSectionView& view) -> QDialog* {
             DesignAgentHeader* shown = header(view);
             QTest::mouseClick(shown->sessionsChip(), Qt::LeftButton);
             EXPECT_NE(shown->picker(), nullptr);
             if (!shown->picker())
                 return nullptr;
             auto* more = qobject_cast<QToolButton*>(shown->picker()->rows()[0]->trailingView());
             EXPECT_TRUE(more && more->menu());
             if (!more || !more->menu())
                 return nullptr;
             // The action is triggered directly, without opening the menu, so no nested loop has
             // to be handled here.
             for (QAction* each : more->menu()->actions())
                 if (each->text() == QStringLiteral("Rename…"))
                     each->trigger();
             EXPECT_TRUE(waitUntil([&] { return shown->renameSheet() != nullptr; }));
             return shown->renameSheet();
         }},
        {"new-project",
         [&](DesignSectionView& view) -> QDialog* {
             // This sheet belongs to the section and not to the chat's header, and its button is
             // in the projects list, so the design is left first.
             view.goBack();
             QWidget* button = nullptr;
             EXPECT_TRUE(waitUntil([&] {
                 auto* projects = dynamic_cast<DesignProjectsView*>(view.leftColumn());
                 button = projects ? projects->newProjectButton() : nullptr;
                 return button && button->isVisible();
             }));
             if (!button)
                 return nullptr;
             QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
             return view.newProjectSheet();
         }},
    };
    for (const QSize size : {QSize(1200, 800), QSize(860, 539)}) {
        for (const Case& each : cases) {
            const std::string where = std::string(each.name) + " at " + std::to_string(size.width());
            // A new section for each round, so no sheet or focus carries over. openDesign() below
            // also sets the level back after the new-project case has left it at the projects.
            auto view = std::make_unique<DesignSectionView>(*workspace, false, true, defaults, nullptr, nullptr, false,
                                                            designStudioPanes(defaults, {}));
            view->resize(size);
            openDesign(*view);
            view->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get())) << where;
            ASSERT_TRUE(waitUntil([&] { return view->chat() && view->chat()->header()->isVisible(); })) << where;
            const QStringList before = names();
            // The window without a sheet, taken first because the card check compares the dimmed
            // window with it.
            const QImage plain = view->grab().toImage();

            // A QPointer turns null when the dialog is deleted, and the wait after Escape uses
            // that to tell a deleted sheet from a hidden one.
            QPointer<QDialog> sheet = each.open(*view);
            ASSERT_NE(sheet, nullptr) << where;
            EXPECT_TRUE(showsAsCardIn(*sheet, *view, plain)) << where;
            // Its first field takes what is typed.
            QWidget* field = view->focusWidget();
            ASSERT_NE(qobject_cast<QLineEdit*>(field), nullptr) << where;
            saveWidgetPictures(*view, QStringLiteral("design-sheet-%1-%2x%3")
                                          .arg(QLatin1String(each.name)).arg(size.width()).arg(size.height()));
            // Something is typed before Escape, so the cancel has a change to throw away; an
            // untouched field would prove nothing.
            QTest::keyClicks(field, QStringLiteral("Zed"));
            QTest::keyClick(field, Qt::Key_Escape);
            EXPECT_TRUE(waitUntil([&] { return !sheet && shownSurfaces(*view) == 0; })) << where;
            EXPECT_EQ(names(), before) << where;
        }
    }

    // Return is the card's default action: the session takes the name typed.
    auto view = std::make_unique<DesignSectionView>(*workspace, false, true, defaults, nullptr, nullptr, false,
                                                    designStudioPanes(defaults, {}));
    view->resize(860, 539);
    openDesign(*view);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return view->chat() && view->chat()->header()->isVisible(); }));
    // The rename-session case, taken by its position, so moving the entries of cases would run
    // another sheet here.
    QPointer<QDialog> sheet = cases[1].open(*view);
    ASSERT_NE(sheet, nullptr);
    QWidget* field = view->focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit*>(field), nullptr);
    // Selects the present name, so that the typing replaces it and is not added to it.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("Hero"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !sheet && shownSurfaces(*view) == 0; }));
    // Entry 0 is the session whose menu the case used, as it took the first row of the picker.
    EXPECT_EQ(sessions.entries()[0].title, QStringLiteral("Hero"));
}
