// The design chat's header over a real workspace and its sessions: the name,
// the chips, the session picker's rows and accounts, renaming and deleting a
// session from it, the way back, and pictures.
#include "app/Views/DesignStudio/DesignAgentHeader.h"

#include "app/Design/DesignProjectStore.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Views/DesignStudio/DesignProjectActions.h"
#include "app/Views/DesignStudio/DesignSessionPicker.h"
#include "app/Views/Sheets/RenameSheet.h"
#include "app/Views/Sheets/SessionPickerRows.h"
#include "app/Widgets/PaneChip.h"
#include "core/Host/LocalHost.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QScopeGuard>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Each test has a workspace in a temporary folder with one project selected, and works on that
// project's sessions through the header. header() shows it at a width where the chips have their
// labels and counts the way back in backs. second() adds a newer session, which becomes the
// current one and the picker's first row. Tests click through the header, its popover and its
// sheets, then check the session list as well as the widgets, so that a change has to reach both.
class DesignAgentHeaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString work = QDir(folder.path()).canonicalPath();
        workspace = &DesignWorkspace::workspace(
            work, LocalHost::sharedHost(), QUuid::createUuid());
        QFuture<DesignProject> made = workspace->store().createWorkProject("Landing page", std::nullopt, QUuid::createUuid());
        // The project's id is known only once the making has finished, and the sessions are asked
        // for only after the selection has, so the two waits cannot be swapped or dropped.
        ASSERT_TRUE(waitUntil([&] { return made.isFinished(); }));
        QFuture<void> selected = workspace->selectWorkProject(made.result().id);
        ASSERT_TRUE(waitUntil([&] { return selected.isFinished(); }));
        ASSERT_NE(workspace->selectedSessions(), nullptr);
        sessions = workspace->selectedSessions();
    }

    std::unique_ptr<DesignAgentHeader> header()
    {
        auto made = std::make_unique<DesignAgentHeader>(*workspace, *sessions, [this] { ++backs; });
        // The height follows the header's own hint, so only the width is chosen here; the tests
        // about room change that later.
        made->resize(420, made->sizeHint().height());
        made->show();
        return made;
    }
    // A second session, with a row so that "New" makes it.
    HarnessSession& second()
    {
        // The row goes to the session that is current now. On a blank one newSession() would keep
        // it, and no second session would appear.
        sessions->current()->appendItem(HarnessItem("r1", HarnessItem::Kind::assistant, "row"));
        HarnessSession& made = sessions->newSession();
        made.setName(QStringLiteral("Pricing ideas"));
        return made;
    }
    // Finds an entry by its exact text in the menu of a row's trailing button. It gives null when
    // the widget is no tool button, has no menu or lacks that entry.
    static QAction* action(QWidget* trailing, const QString& text)
    {
        auto* button = qobject_cast<QToolButton*>(trailing);
        if (!button || !button->menu())
            return nullptr;
        for (QAction* action : button->menu()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    static qreal opacity(const SessionPickerRow* row)
    {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row->trailingView()->graphicsEffect());
        // -1 is no possible opacity, so a row without the effect fails the comparison instead of
        // crashing the test.
        return effect ? effect->opacity() : -1;
    }

    QTemporaryDir folder;
    DesignWorkspace* workspace = nullptr;
    DesignAgentSessions* sessions = nullptr;
    int backs = 0;
};

} // namespace

TEST_F(DesignAgentHeaderTest, TheNameAndTheChips)
{
    auto view = header();
    EXPECT_EQ(view->nameLabel()->text(), QStringLiteral("landing-page"));
    EXPECT_EQ(view->nameLabel()->toolTip(), QStringLiteral("landing-page"));
    EXPECT_EQ(view->sessionsChip()->chip()->label(), QStringLiteral("Sessions"));
    EXPECT_EQ(view->sessionsChip()->toolTip(), QStringLiteral("Design sessions"));
    EXPECT_EQ(view->newChip()->chip()->label(), QStringLiteral("New"));
    EXPECT_EQ(view->newChip()->toolTip(), QStringLiteral("New design session"));
    // The shortcut's text is built in the platform's own notation, so the expected tooltip fits
    // wherever the test runs.
    EXPECT_EQ(view->backButton()->toolTip(),
              QStringLiteral("Back to Projects (") + QKeySequence(Qt::CTRL | Qt::Key_BracketLeft).toString(QKeySequence::NativeText)
                  + QLatin1Char(')'));
    EXPECT_EQ(view->actionsButton()->accessibleName(), QStringLiteral("Project actions"));

    // "New" on a blank session keeps it; after a row it makes another.
    HarnessSession* first = sessions->current();
    QTest::mouseClick(view->newChip(), Qt::LeftButton);
    EXPECT_EQ(sessions->current(), first);
    first->appendItem(HarnessItem("r1", HarnessItem::Kind::assistant, "row"));
    QTest::mouseClick(view->newChip(), Qt::LeftButton);
    EXPECT_NE(sessions->current(), first);
    // The first click kept the blank session and the second made one, so there are two entries and
    // not three.
    EXPECT_EQ(sessions->entries().size(), 2u);

    QTest::mouseClick(view->backButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
    view->activateWindow();
    // A shortcut only reaches an active window, so the key press waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::keyClick(view.get(), Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(backs, 2);
}

TEST_F(DesignAgentHeaderTest, TheActionsMenuOffersTheDesignsActionsAndRenamesIt)
{
    auto view = header();
    // The menu runs its own loop while open: read and click it from there.
    QStringList entries;
    // Queued before the click, because the click does not return while the menu is open. The timer
    // then fires inside the menu's own loop.
    QTimer::singleShot(0, view.get(), [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failed ASSERT leaves only this lambda; the test goes on after the click and fails
        // again on what it missed.
        ASSERT_NE(menu, nullptr);
        // Closed whatever it holds, so a missing entry fails the test rather than holding it open.
        const auto closing = qScopeGuard([menu] { menu->close(); });
        QAction* rename = nullptr;
        for (QAction* each : menu->actions())
            if (!each->isSeparator()) {
                entries << each->text();
                if (each->text() == QStringLiteral("Rename…"))
                    rename = each;
            }
        ASSERT_NE(rename, nullptr);
        // A real click at the middle of the entry triggers it and closes the menu, so the blocked
        // click on the button can return.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(rename).center());
    });
    QTest::mouseClick(view->actionsButton(), Qt::LeftButton);
    EXPECT_EQ(entries, (QStringList {"Rename…", "Export…", "Show in File Manager", "Delete…"}));

    // The sheet is waited for, since it need not be open yet when the menu's loop ends.
    ASSERT_TRUE(waitUntil([&] { return view->projectActions().sheet() != nullptr; }));
    auto* sheet = qobject_cast<RenameSheet*>(view->projectActions().sheet());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("landing-page"));
    sheet->field()->selectAll();
    QTest::keyClicks(sheet->field(), QStringLiteral("Pricing"));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    // "Pricing" is typed and "pricing" comes back, so the name is normalised on the way. The label
    // is waited for because the rename need not be finished when Return is pressed.
    ASSERT_TRUE(waitUntil([&] { return view->nameLabel()->text() == QStringLiteral("pricing"); }))
        << view->nameLabel()->text().toStdString();
}

TEST_F(DesignAgentHeaderTest, ALongNameIsCutWithAnEllipsisToItsRoom)
{
    auto view = header();
    // Narrower than the chips' symbols and the whole name take together.
    view->resize(200, view->height());
    QApplication::processEvents();
    const QLabel* name = view->nameLabel();
    EXPECT_TRUE(view->chipsFolded());
    EXPECT_TRUE(name->text().endsWith(QStringLiteral("…"))) << name->text().toStdString();
    // Measures the shortened text in the label's own font, so an ellipsis on a text still too wide
    // would fail.
    EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width());
    // The tooltip keeps the whole name, the only place to read it while the label is cut.
    EXPECT_EQ(name->toolTip(), QStringLiteral("landing-page"));
    view->resize(520, view->height());
    QApplication::processEvents();
    // Widening brings back the whole text, so the cut must be made from the full name and not from
    // what the label showed last.
    EXPECT_EQ(name->text(), QStringLiteral("landing-page"));
}

// Widening the header: the chips have their labels from one width on, and at every width
// with labels the name shows whole, with the actions menu just after it.
TEST_F(DesignAgentHeaderTest, TheChipsHaveTheirLabelsOnlyWhereTheWholeNameFitsBesideThem)
{
    auto view = header();
    std::optional<int> labelledFrom;
    // Every width from 200 to 420 is tried one pixel at a time, so flicker around the turning
    // point cannot slip between two samples.
    for (int width = 200; width <= 420; ++width) {
        view->resize(width, view->height());
        QApplication::processEvents();
        const bool labelled = !view->chipsFolded();
        if (labelled && !labelledFrom)
            labelledFrom = width;
        // Before the first labelled width both sides are false, from it on both must be true. If
        // labels came at 300 and went again at 310, the left side would be false against true and
        // fail at 310.
        EXPECT_EQ(labelled, labelledFrom.has_value()) << width << ": the labels come once, and stay";
        EXPECT_EQ(view->sessionsChip()->chip()->label(), labelled ? QStringLiteral("Sessions") : QString()) << width;
        if (!labelled)
            continue;
        EXPECT_EQ(view->nameLabel()->text(), QStringLiteral("landing-page")) << width;
        EXPECT_LE(view->newChip()->geometry().right(), view->rect().right()) << width;
        // QRect::right() is the last pixel inside, so the difference is one more than the free
        // space. A name at 40 with width 60 ends at 99; a button at 107 gives 8, with 7 free
        // pixels between them.
        EXPECT_LE(view->actionsButton()->x() - view->nameLabel()->geometry().right(), 8) << width;
    }
    // A header that never unfolds would pass the whole loop, so the turning point must exist, and
    // below the widest size tried.
    ASSERT_TRUE(labelledFrom);
    EXPECT_LT(*labelledFrom, 420);
}

TEST_F(DesignAgentHeaderTest, ThePickerListsTheSessionsAndChoosesOne)
{
    auto view = header();
    QTest::mouseClick(view->sessionsChip(), Qt::LeftButton);
    ASSERT_TRUE(view->showingSessions());
    DesignSessionPicker* picker = view->picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->title()->detail(), QStringLiteral("1 session"));
    // Kept as an id, to recognise the first session again after the second has taken its place as
    // current.
    const QUuid firstID = sessions->current()->id;
    HarnessSession& other = second();
    // The picker was already open when the session was made, so it has to follow the list while it
    // is showing.
    EXPECT_EQ(picker->title()->detail(), QStringLiteral("2 sessions"));
    ASSERT_EQ(picker->rows().size(), 2u);
    // The newest first; the current row's menu in full view, the other's faded.
    EXPECT_EQ(opacity(picker->rows()[0]), 1.0);
    EXPECT_EQ(opacity(picker->rows()[1]), 0.35);
    EXPECT_EQ(sessions->current(), &other);

    // Newest first, so row 1 is the older session.
    QTest::mouseClick(picker->rows()[1]->mainButton(), Qt::LeftButton);
    EXPECT_EQ(sessions->current()->id, firstID);
    EXPECT_FALSE(view->showingSessions()) << "a choice closes the popover";

    QTest::mouseClick(view->sessionsChip(), Qt::LeftButton);
    // The picker is asked for anew after reopening, rather than using the pointer from the popover
    // that closed.
    ASSERT_NE(view->picker(), nullptr);
    QTest::mouseClick(view->picker()->newSessionRow(), Qt::LeftButton);
    EXPECT_FALSE(view->showingSessions());
    // Two sessions and one new make three. The current one got a row in second(), so it is not
    // blank and "New" does not simply keep it.
    EXPECT_EQ(sessions->entries().size(), 3u);
}

TEST_F(DesignAgentHeaderTest, AccountsNameTheEngineAndTheStoredOrCurrentProfile)
{
    DesignAgentSessions::Entry entry;
    entry.provider = HarnessProvider::claude;
    entry.profileName = QStringLiteral("Work");
    // A stored name is used as it stands, and "Default" appears only where the optional holds
    // none, whether or not there is a profile ID.
    const struct {
        HarnessProvider provider;
        std::optional<QString> profileName;
        std::optional<QUuid> profileID;
        QString account;
    } cases[] = {
        {HarnessProvider::claude, QStringLiteral("Work"), QUuid::createUuid(), QStringLiteral("Claude · Work")},
        {HarnessProvider::codex, QString(), std::nullopt, QStringLiteral("Codex · ")},
        {HarnessProvider::gemini, std::nullopt, QUuid::createUuid(), QStringLiteral("Gemini · Default")},
        {HarnessProvider::claude, std::nullopt, std::nullopt, QStringLiteral("Claude · Default")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.account.toStdString());
        entry.provider = row.provider;
        entry.profileName = row.profileName;
        entry.profileID = row.profileID;
        EXPECT_EQ(DesignSessionPicker::account(entry), row.account);
    }
    entry.profileName = QStringLiteral("Work");
    entry.provider = HarnessProvider::claude;
    entry.updated = QDateTime(QDate(2025, 3, 4), QTime(10, 0), Qt::UTC);
    // The present is passed in, here three hours after the update, so the result does not hang on
    // the real clock. Only the end is compared, leaving the wording of the time open.
    EXPECT_TRUE(DesignSessionPicker::detail(entry, entry.updated.addSecs(3 * 3600)).endsWith(" · Claude · Work"));
}

TEST_F(DesignAgentHeaderTest, RenamingAndDeletingFromThePicker)
{
    auto view = header();
    HarnessSession& other = second();
    QTest::mouseClick(view->sessionsChip(), Qt::LeftButton);
    ASSERT_NE(view->picker(), nullptr);
    // Row 0 is the newest session, the one second() returned, so the new title is looked for on
    // `other`.
    QAction* rename = action(view->picker()->rows()[0]->trailingView(), QStringLiteral("Rename…"));
    ASSERT_NE(rename, nullptr);
    rename->trigger();
    EXPECT_FALSE(view->showingSessions()) << "closed before the sheet opens";
    // The sheet comes after the popover has closed, not within the trigger, so it has to be waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return view->renameSheet() != nullptr; }));
    RenameSheet* sheet = view->renameSheet();
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Rename Session"));
    EXPECT_EQ(sheet->field()->text(), sessions->entries()[0].title);
    sheet->field()->setText(QStringLiteral("  Hero  "));
    sheet->save();
    // The spaces around the typed name are trimmed.
    EXPECT_EQ(other.title(), QStringLiteral("Hero"));

    QTest::mouseClick(view->sessionsChip(), Qt::LeftButton);
    ASSERT_NE(view->picker(), nullptr);
    QAction* remove = action(view->picker()->rows()[0]->trailingView(), QStringLiteral("Delete…"));
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    ASSERT_TRUE(waitUntil([&] { return view->deleteAlert() != nullptr; }));
    QMessageBox* alert = view->deleteAlert();
    EXPECT_EQ(alert->text(), QStringLiteral("Delete this session?"));
    // The title is read from the session list, so the alert must already show the new name, in
    // curly quotes.
    EXPECT_EQ(alert->informativeText(), QString(u'\u201C') + sessions->entries()[0].title
                                            + QStringLiteral("\u201D and its conversation will be removed. Project files stay."));
    QAbstractButton* cancel = nullptr;
    for (QAbstractButton* button : alert->buttons())
        if (button->text() == QStringLiteral("Cancel"))
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(sessions->entries().size(), 2u) << "Cancel keeps it";
    // The alert must be gone before the next round, or the later wait would be met by the old one.
    ASSERT_TRUE(waitUntil([&] { return view->deleteAlert() == nullptr; }));

    QTest::mouseClick(view->sessionsChip(), Qt::LeftButton);
    action(view->picker()->rows()[0]->trailingView(), QStringLiteral("Delete…"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return view->deleteAlert() != nullptr; }));
    // buttons() returns a list by value, so the loop runs over its own copy while the click closes
    // the alert.
    for (QAbstractButton* button : view->deleteAlert()->buttons())
        if (button->text() == QStringLiteral("Delete"))
            QTest::mouseClick(button, Qt::LeftButton);
    // Checked without waiting: the session leaves the list during the click.
    EXPECT_EQ(sessions->entries().size(), 1u);
}

TEST_F(DesignAgentHeaderTest, ReturnOnTheDeleteAlertTakesCancelAndKeepsTheSession)
{
    auto view = header();
    // With two sessions, a wrong deletion shows as a count of one.
    second();
    QTest::mouseClick(view->sessionsChip(), Qt::LeftButton);
    ASSERT_NE(view->picker(), nullptr);
    action(view->picker()->rows()[0]->trailingView(), QStringLiteral("Delete…"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return view->deleteAlert() != nullptr; }));
    QMessageBox* alert = view->deleteAlert();
    ASSERT_NE(alert->defaultButton(), nullptr);
    EXPECT_EQ(alert->defaultButton()->text(), QStringLiteral("Cancel"));
    // The key goes to the alert and not to a button, and a dialog passes Return on to its default
    // button. This tests the default itself, not where the focus is.
    QTest::keyClick(alert, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return view->deleteAlert() == nullptr; }));
    EXPECT_EQ(sessions->entries().size(), 2u);
}

TEST_F(DesignAgentHeaderTest, Pictures)
{
    auto view = header();
    second();
    saveWidgetPictures(*view, QStringLiteral("design-agent-header"));
    // The picker is built on its own here, outside the header's popover, with callbacks that do
    // nothing since no row is clicked.
    DesignSessionPicker picker(*sessions, [](const auto&) {}, [](const auto&) {}, [] {});
    // No popover gives it a size, so it takes its own hint before the picture is made.
    picker.resize(picker.sizeHint());
    picker.show();
    saveWidgetPictures(picker, QStringLiteral("design-session-picker"));
}
