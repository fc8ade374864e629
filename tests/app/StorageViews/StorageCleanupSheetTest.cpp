// The cleanup sheet: its titles, texts and chips, Cancel as the default, a
// run that cannot be closed, and what it shows when it is done or refused.

#include "app/Views/Storage/StorageCleanupSheet.h"
#include "app/Views/Storage/StorageSafetyChip.h"
#include "tests/app/StorageViews/StorageViewsFixture.h"
#include "tests/support/BrokerTestSupport.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QSemaphore>
#include <QStandardPaths>
#include <QScrollArea>
#include <QLabel>
#include <QTest>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Action = CleanupAction;

// Adds to the shared fixture what the sheet tests need: a ready cleanup, a sheet on screen, a file
// to trash and a way to run to a failure. The sheet's phase is a variant, so the tests read how
// far it has come from the alternative it holds and use the texts to check what the person sees.
struct StorageCleanupSheetTest : StorageViewsFixture {
    // Each call makes a fresh id. The 1'500'000'000 bytes are what the sheet shows as "1.5 GB",
    // counted in thousands and not in 1024s. Without a proposal id, a finished run has no card to
    // retire, so tests about proposals must pass the id that propose() gave them.
    PendingCleanup pending(Action action, std::optional<QUuid> proposal = std::nullopt)
    {
        return { QUuid::createUuid(), QStringLiteral("Clear the pip cache"), StorageSafety::regenerates,
            QStringLiteral("Pip keeps every wheel it ever built."), true, std::move(action), 1'500'000'000, proposal };
    }

    // An empty perform goes to the sheet as it is; a test that must hold the run passes a gate's
    // function instead. Waiting for the window to be exposed comes before any click or isVisible()
    // check. It is an EXPECT because gtest's ASSERT macros can't be used in a function that
    // returns a value.
    std::unique_ptr<StorageCleanupSheet> shown(const PendingCleanup& cleanup, StorageCleanupSheet::Perform perform = {})
    {
        auto sheet = std::make_unique<StorageCleanupSheet>(cleanup, *store, nullptr, std::move(perform));
        sheet->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        return sheet;
    }

    // The folder is made first, since QFile doesn't create missing folders. The file is closed
    // when the local QFile goes out of scope, so its three bytes are on disk before a caller uses
    // the path. Its size has nothing to do with the estimate in pending().
    QString makeFile(const QString& name)
    {
        QDir().mkpath(home + QStringLiteral("/Downloads"));
        const QString path = home + QStringLiteral("/Downloads/") + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("iso");
        return path;
    }

    // Confirming and Running both count as not finished, so a wait on this covers the whole run.
    // Done and Failed are both accepted, which lets a test see at once which way a run ended
    // instead of waiting until the timeout for the one it hoped for.
    static bool finished(const StorageCleanupSheet& sheet)
    {
        return std::holds_alternative<StorageCleanupSheet::Done>(sheet.phase())
            || std::holds_alternative<StorageCleanupSheet::Failed>(sheet.phase());
    }

    // Confirmed with a click, as the person does, and waited for to its end.
    static QString failureOf(StorageCleanupSheet& sheet)
    {
        QTest::mouseClick(sheet.confirmButton(), Qt::LeftButton);
        // The click only starts the run, so its result has to be waited for before the phase is
        // read.
        EXPECT_TRUE(waitUntil([&] { return finished(sheet); }));
        const auto* failed = std::get_if<StorageCleanupSheet::Failed>(&sheet.phase());
        // A run that ended in Done records a failure here, and the early return below keeps the
        // null pointer from being read. The caller then gets an empty string, and its own
        // comparison fails too.
        EXPECT_NE(failed, nullptr);
        if (!failed)
            return {};
        EXPECT_TRUE(sheet.texts().contains(QStringLiteral("It didn't finish")));
        EXPECT_TRUE(sheet.texts().contains(failed->message));
        return failed->message;
    }
};

// Holds a cleanup until the test opens it, and opens it at the end whatever
// happened, so no run outlives the test.
struct CleanupGate {
    // Starts with no permits, so the first acquire() blocks until somebody releases one.
    QSemaphore opened;
    // Needed when a failed ASSERT leaves the test before its own release: the run would otherwise
    // wait in acquire() for good. After a normal test this is a second release, which only leaves
    // an unused permit behind.
    ~CleanupGate() { opened.release(); }
    StorageCleanupSheet::Perform perform()
    {
        // The function keeps a pointer to the gate, so the gate has to live longer than the sheet;
        // the test declares it first for that reason. It blocks whichever thread calls it, so the
        // run has to happen off the GUI thread, or the click that starts it would not return.
        return [this](const CleanupAction& action, int64_t bytes) {
            opened.acquire();
            return StorageCleanup::perform(action, bytes);
        };
    }
};

// The home Trash made a plain file, so nothing can be moved into it.
struct BlockedTrash {
    QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash");
    // Built from trash, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    QString aside = trash + QStringLiteral(".aside");
    BlockedTrash()
    {
        // The folder has to be out of the way before a file can take its name. The result is not
        // checked, because there may be no Trash folder yet, and then there is nothing to set
        // aside.
        QDir().rename(trash, aside);
        QFile file(trash);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Undoes the constructor in reverse. The plain file goes first, because QDir::rename doesn't
    // replace something that already has the target name. If no folder was set aside, the rename
    // does nothing and the path is simply left free.
    ~BlockedTrash()
    {
        QFile::remove(trash);
        QDir().rename(aside, trash);
    }
};

} // namespace

// The cases fix how a title is chosen. A sequence that runs one and the same tool throughout is
// named after it, even through nesting: { { xcrun }, xcrun } gives "Run xcrun". A mix is counted,
// so xcrun with brew gives "Run 2 steps". A Trash move inside a sequence is counted as a step too
// and doesn't get the title of a bare move.
TEST_F(StorageCleanupSheetTest, TheConfirmButtonSaysWhatRuns)
{
    const Action xcrun = Action::command(QStringLiteral("/usr/bin/xcrun"), { QStringLiteral("simctl") }, {});
    const Action brew = Action::command(QStringLiteral("/opt/homebrew/bin/brew"), { QStringLiteral("cleanup") }, {});
    const Action trash = Action::moveToTrash({ QStringLiteral("/tmp/x") });
    const std::pair<Action, const char*> cases[] = {
        { trash, "Move to Trash" },
        { xcrun, "Run xcrun" },
        { Action::sequence({ xcrun, xcrun }), "Run xcrun" },
        { Action::sequence({ xcrun, brew }), "Run 2 steps" },
        { Action::sequence({ xcrun, trash }), "Run 2 steps" },
        { Action::sequence({ trash }), "Run 1 steps" },
        { Action::sequence({ Action::sequence({ xcrun }), xcrun }), "Run xcrun" },
    };
    // The title is streamed into the message so a failure tells which row of the table it came
    // from.
    for (const auto& [action, title] : cases)
        EXPECT_EQ(StorageCleanupSheet::confirmTitle(action), QString::fromUtf8(title)) << title;
    // The Trash move sits two sequences deep, so looking only at the outer action's direct steps
    // would miss it.
    EXPECT_TRUE(StorageCleanupSheet::touchesTrash(Action::sequence({ Action::sequence({ trash }) })));
    EXPECT_FALSE(StorageCleanupSheet::touchesTrash(xcrun));
}

TEST_F(StorageCleanupSheetTest, TheFourChips)
{
    const std::tuple<StorageSafety, const char*, TintColor> chips[] = {
        { StorageSafety::safe, "Safe", TintColor::green },
        { StorageSafety::regenerates, "Regenerates", TintColor::blue },
        { StorageSafety::risky, "Risky", TintColor::orange },
        { StorageSafety::readOnly, "Read-only", TintColor::gray },
    };
    for (const auto& [safety, label, tint] : chips) {
        StorageSafetyChip chip(safety);
        EXPECT_EQ(StorageSafetyChip::label(safety), QString::fromUtf8(label));
        EXPECT_EQ(StorageSafetyChip::tint(safety), tint);
        EXPECT_EQ(chip.toolTip(), StorageSafetyChip::explanation(safety));
        // The comparison above would also hold if both strings were empty, so this makes sure
        // there is something to read.
        EXPECT_FALSE(chip.toolTip().isEmpty());
    }
    EXPECT_EQ(StorageSafetyChip::explanation(StorageSafety::safe),
        QStringLiteral("A cache the owning app rebuilds on its own; removing it costs nothing you would notice."));
}

TEST_F(StorageCleanupSheetTest, ReturnClosesWithoutRunning)
{
    const QString iso = makeFile(QStringLiteral("keep.iso"));
    auto sheet = shown(pending(Action::moveToTrash({ iso })));
    // Which button is the default decides what Return does further down, so a swap here would turn
    // a stray key press into a removal.
    EXPECT_TRUE(sheet->cancelButton()->isDefault());
    EXPECT_FALSE(sheet->confirmButton()->isDefault());
    // 1'500'000'000 bytes from pending(), divided by 1'000'000'000.
    EXPECT_TRUE(sheet->texts().contains(QStringLiteral("1.5 GB")));
    EXPECT_TRUE(sheet->texts().contains(QStringLiteral("The agent's reasoning")));
    EXPECT_TRUE(sheet->texts().contains(StorageSafetyChip::explanation(StorageSafety::regenerates)));
    EXPECT_TRUE(sheet->texts().contains(
        QStringLiteral("Trashed items keep using space until the Trash is emptied — and can be put back until then.")));
    // Each button's title keeps room from its edges.
    for (QPushButton* button : { sheet->cancelButton(), sheet->confirmButton() }) {
        // What is left of the button's width beside its text. With a title 50 pixels wide, the
        // button must be at least 78 wide, which leaves 14 on each side when the title is centred.
        const int room = button->width() - button->fontMetrics().horizontalAdvance(button->text());
        EXPECT_GE(room, 28) << button->text().toStdString() << " is " << button->width() << " wide";
    }
    saveWidgetPictures(*sheet, QStringLiteral("storage-cleanup-sheet"));
    // The key goes to the sheet and not to a button, so it is the dialog's default button that
    // answers.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_FALSE(sheet->isVisible());
    // Closing alone would not prove that nothing ran. The phase shows that no run began, and the
    // file still in its place shows the same from outside.
    EXPECT_TRUE(std::holds_alternative<StorageCleanupSheet::Confirming>(sheet->phase()));
    EXPECT_TRUE(QFile::exists(iso));
}

TEST_F(StorageCleanupSheetTest, ARunCannotBeClosedAndEndsDoneWithTheProposalRetired)
{
    const QString iso = makeFile(QStringLiteral("big.iso"));
    // The id links the cleanup to the stored proposal, which is how the store's list can be
    // checked after the run.
    const QUuid proposal = propose(QStringLiteral("Old download"), iso);
    CleanupGate gate;
    auto sheet = shown(pending(Action::moveToTrash({ iso }), proposal), gate.perform());
    // The gate is still closed, so the run can't end between this click and the checks below,
    // however slow or fast the machine is.
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    // While it runs: only a disabled Cancel, and nothing closes the sheet.
    ASSERT_TRUE(std::holds_alternative<StorageCleanupSheet::Running>(sheet->phase()));
    EXPECT_TRUE(sheet->cancelButton()->isVisible());
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    EXPECT_FALSE(sheet->confirmButton()->isVisible());
    // Four ways of leaving are tried in turn: the dialog's own reject, a window close, Escape and
    // Return. Each takes its own path through Qt, so blocking one of them would not block the
    // others.
    sheet->reject();
    sheet->close();
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->texts().contains(QStringLiteral("Moving to the Trash…")));
    EXPECT_TRUE(QFile::exists(iso));
    // From here the real cleanup goes on. The earlier check that the file exists had to come
    // before this line, since the file may be moved at any moment after it.
    gate.opened.release();
    ASSERT_TRUE(waitUntil([&] { return finished(*sheet); }));
    ASSERT_TRUE(std::holds_alternative<StorageCleanupSheet::Done>(sheet->phase()));
    EXPECT_TRUE(sheet->texts().contains(QStringLiteral("Done. Rescan to see the new sizes.")));
    EXPECT_TRUE(sheet->texts().contains(QStringLiteral("1 item moved to the Trash.")));
    EXPECT_FALSE(QFile::exists(iso));
    EXPECT_TRUE(store->proposals().empty()) << "its file is gone with the card";
    // Once the run is over, Close takes the place of Cancel as the default, so Return again does
    // something harmless.
    EXPECT_TRUE(sheet->closeButton()->isDefault());
    saveWidgetPictures(*sheet, QStringLiteral("storage-cleanup-sheet-done"));
    sheet->closeButton()->click();
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(StorageCleanupSheetTest, ARefusalIsShownInFullAndKeepsTheProposal)
{
    // Validated again when it runs: a protected path is refused there.
    const QString key = home + QStringLiteral("/.ssh/id_ed25519");
    // The proposal names a different path from the one the cleanup moves. The refusal therefore
    // concerns the cleanup's own path, and the count at the end shows that the linked proposal
    // outlives it.
    const QUuid proposal = propose(QStringLiteral("Keys"), home + QStringLiteral("/.cache/pip"));
    auto sheet = shown(pending(Action::moveToTrash({ key }), proposal));
    sheet->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return finished(*sheet); }));
    const auto* failed = std::get_if<StorageCleanupSheet::Failed>(&sheet->phase());
    ASSERT_NE(failed, nullptr);
    EXPECT_FALSE(failed->message.isEmpty());
    EXPECT_TRUE(sheet->texts().contains(QStringLiteral("It didn't finish")));
    EXPECT_TRUE(sheet->texts().contains(failed->message));
    // The opposite of the finished run, where the list ended up empty: a proposal is retired by
    // success and not by the attempt.
    EXPECT_EQ(store->proposals().size(), 1u);
    saveWidgetPictures(*sheet, QStringLiteral("storage-cleanup-sheet-failed"));
}

TEST_F(StorageCleanupSheetTest, AFailureBelowALongReasoningIsScrolledIntoViewWhole)
{
    PendingCleanup cleanup = pending(Action::moveToTrash({ home + QStringLiteral("/.ssh/id_ed25519") }));
    QStringList lines;
    // Forty lines make the content taller than the scroller may grow, so a failure placed below
    // them starts out of sight.
    for (int line = 1; line <= 40; ++line)
        lines << QStringLiteral("Reason %1 why this is worth a look.").arg(line);
    cleanup.reasoning = lines.join(QLatin1Char('\n'));
    auto sheet = shown(cleanup);
    const QString message = failureOf(*sheet);
    auto* scroll = sheet->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QLabel* block = nullptr;
    // The failure's label has no name to look it up by, so it is found by its exact text.
    for (QLabel* label : sheet->findChildren<QLabel*>())
        if (label->text() == message)
            block = label;
    ASSERT_NE(block, nullptr);
    // The label's rectangle is moved into the viewport's coordinates and must lie in it entirely;
    // one with its last line cut off doesn't count. mapTo needs the viewport to be an ancestor of
    // the label.
    const auto whollyShown = [&] {
        const QRect where(block->mapTo(scroll->viewport(), QPoint(0, 0)), block->size());
        return scroll->viewport()->rect().contains(where);
    };
    EXPECT_TRUE(waitUntil(whollyShown)) << "the failure is in view, not below the fold";
    // Shows that the page really had to scroll. If the scroller could grow past 420, the failure
    // would be in view without any scrolling and the check above would prove nothing.
    EXPECT_EQ(scroll->height(), 420) << "the scroller grew to its limit";
    saveWidgetPictures(*sheet, QStringLiteral("storage-cleanup-sheet-failed-long"));
}

TEST_F(StorageCleanupSheetTest, ATrashThatFailsShowsTheCleanupsOwnSentenceWithTheItem)
{
    const QString iso = makeFile(QStringLiteral("stuck.iso"));
    const QUuid proposal = propose(QStringLiteral("Stuck download"), iso);
    // Declared before the sheet, so it is destroyed after it and the Trash stays blocked for the
    // whole run.
    const BlockedTrash blocked;
    auto sheet = shown(pending(Action::moveToTrash({ iso }), proposal));
    const QString message = failureOf(*sheet);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Some items could not be moved to the Trash:\n"))) << message.toStdString();
    // The system's text for a path that leads through a plain file as if it were a folder, which
    // is what BlockedTrash sets up. The message has a heading line first and the item with its own
    // reason below it.
    EXPECT_TRUE(message.contains(QStringLiteral("stuck.iso: Not a directory"))) << message.toStdString();
    EXPECT_TRUE(QFile::exists(iso));
    EXPECT_EQ(store->proposals().size(), 1u) << "a cleanup that did not finish keeps its card";
    saveWidgetPictures(*sheet, QStringLiteral("storage-cleanup-sheet-trash-failed"));
}

TEST_F(StorageCleanupSheetTest, AToolThatIsNotInstalledIsRefusedBeforeAnythingStarts)
{
    const QString xcrun = QStringLiteral("/usr/bin/xcrun");
    // With the tool present, the confirmed cleanup would really run it with these arguments, so
    // the test must not go on there.
    if (QFileInfo::exists(xcrun))
        GTEST_SKIP() << "this computer has xcrun";
    auto sheet = shown(pending(Action::command(xcrun, { QStringLiteral("simctl"), QStringLiteral("delete"),
        QStringLiteral("unavailable") }, QStringLiteral("Simulators"))));
    EXPECT_EQ(
        failureOf(*sheet), QStringLiteral("Refused to run /usr/bin/xcrun: xcrun is not installed on this computer."));
}

TEST_F(StorageCleanupSheetTest, ACommandThatCannotStartShowsTheSystemsText)
{
    // Installed, but its interpreter is gone: the start itself fails.
    const QString brew = test::writeExecutable(home + QStringLiteral("/.linuxbrew/bin"), QStringLiteral("brew"),
                                               "#!/nonexistent/interpreter\n");
    // The script file exists and can be executed, so it passes as installed. Starting it fails
    // because the system can't find the interpreter named in its first line, and it reports that
    // with the same words as for a missing file.
    auto sheet = shown(pending(Action::command(
        brew, { QStringLiteral("cleanup"), QStringLiteral("--prune=all") }, QStringLiteral("Homebrew"))));
    const QString message = failureOf(*sheet);
    // Removed before the comparison, so the script is gone whichever way that turns out.
    QFile::remove(brew);
    EXPECT_EQ(message, QStringLiteral("Could not start %1: No such file or directory").arg(brew));
}

TEST_F(StorageCleanupSheetTest, ACommandsArgumentsShowOnOneLineQuoted)
{
    PendingCleanup cleanup = pending(Action::command(
        QStringLiteral("/usr/bin/xcrun"), { QStringLiteral("simctl"), QStringLiteral("a\nb") }, QStringLiteral("Simulators")));
    // Without a safety level there is no explanation to show, and with the flag below turned off
    // the reasoning loses its heading. Both are checked as absent, against the same cleanup that
    // shows them in the Return test.
    cleanup.safety.reset();
    cleanup.reasoningIsAgent = false;
    auto sheet = shown(cleanup);
    EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("Run xcrun"));
    EXPECT_FALSE(sheet->texts().contains(QStringLiteral("The agent's reasoning")));
    EXPECT_FALSE(sheet->texts().contains(StorageSafetyChip::explanation(StorageSafety::regenerates)));
    const QString summary = cleanup.action.summary();
    EXPECT_TRUE(sheet->texts().contains(summary));
    EXPECT_FALSE(summary.contains(u'\n') && summary.contains(QStringLiteral("a\nb")));
    // The argument is a, a line break and b. The summary writes the break as a backslash and an n
    // and puts quotes around the whole, so three characters become six and the command stays on
    // one line.
    EXPECT_TRUE(summary.contains(QStringLiteral("'a\\nb'")));
    saveWidgetPictures(*sheet, QStringLiteral("storage-cleanup-sheet-command"));
}
