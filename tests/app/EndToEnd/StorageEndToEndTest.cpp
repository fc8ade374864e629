// The Storage section in the built program, as a new user meets it: opened
// from the launcher under the rail's brand mark, the storage agent's chat in
// the sidebar, a scan of a home holding a 60 MB download and a 70 MB pip
// cache, the home folder browsed down to the download, and the download
// moved to the Trash after the sheet's confirmation. Pictured light and,
// after a restart, dark.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QImage>
#include <fcntl.h>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Drives the Storage section from outside with xdotool commands and follows it through the notes
// the program writes. Each helper waits for a note to reach an expected value before the next step
// relies on it, since a click sent too early lands on nothing. The helpers build on each other:
// open the section, scan, browse to a folder, then ask for the Trash sheet from a row. Most of
// them stop with an ASSERT, which returns from the helper alone, so the test wraps such calls in
// ASSERT_NO_FATAL_FAILURE to stop as well.
class StorageEndToEnd : public test::EndToEndFixture {
protected:
    // A file whose blocks are allocated: the scan counts allocated blocks.
    void allocate(const QString& relative, off_t bytes)
    {
        // The path is relative to the temporary home. The parent folder is made first because open
        // with O_CREAT creates the file but no folders.
        const QString path = home.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // Setting the length alone would leave a sparse file with no blocks, which the scan would
        // count as empty. posix_fallocate returns the error number itself instead of setting
        // errno, so 0 is success.
        ASSERT_EQ(posix_fallocate(fd, 0, bytes), 0);
        ::close(fd);
    }

    ::testing::AssertionResult shows(const QString& key, const std::function<bool(const QString&)>& holds)
    {
        // The note is read afresh on each poll, for up to 60 seconds, so a value that arrives late
        // still passes.
        if (test::waitUntil([&] { return holds(note(key)); }, 60000))
            return ::testing::AssertionSuccess();
        // The message reads the note again after the wait has run out, so it shows the value at
        // the time of failure along with the whole log.
        return ::testing::AssertionFailure() << key.toStdString() << " is \"" << note(key).toStdString()
                                             << "\"; notes:\n" << contextLog().toStdString();
    }

    // Takes a place noted as "x,y" in screen coordinates: "640,480" becomes "mousemove 640 480
    // click 1". No window is named, so the pointer moves relative to the screen. Button 1 is the
    // left one.
    void clickOnScreen(const QString& at, const char* button = "1")
    {
        tool({ QStringLiteral("mousemove"), at.section(u',', 0, 0), at.section(u',', 1, 1), QStringLiteral("click"),
            QLatin1String(button) });
    }

    // Where a row of the drill-down was drawn ("x y"), clicked in the window.
    void clickRow(const QString& name, const QStringList& click)
    {
        // The row must already be drawn, so callers first wait for its note to hold a space.
        const QString at = note(QStringLiteral("storageRow ") + name);
        // Rows are noted with a space between the numbers, where controls use a comma. An empty
        // note splits into one piece, not two, and fails here before a click goes astray.
        ASSERT_EQ(at.split(u' ').size(), 2) << name.toStdString() << ": " << contextLog().toStdString();
        findWindow();
        // Row places are relative to the window, hence --window. The move and the caller's click
        // go out as one xdotool command, so { "click", "3" } right-clicks exactly where the
        // pointer was just put.
        tool(QStringList { QStringLiteral("mousemove"), QStringLiteral("--window"), window, at.section(u' ', 0, 0),
                 at.section(u' ', 1, 1) }
            + click);
    }

    // At the window's first size and at its smallest.
    void pictureBothSizes(const QString& name)
    {
        // The pictures are named after the size they show, and the window goes back to 1200 by 800
        // at the end so that the steps that follow find it at its first size.
        findWindow();
        tool({ QStringLiteral("windowsize"), window, QStringLiteral("1200"), QStringLiteral("800") });
        ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(name + QStringLiteral("-default")));
        tool({ QStringLiteral("windowsize"), window, QStringLiteral("860"), QStringLiteral("520") });
        ASSERT_NO_FATAL_FAILURE(saveSettledWindowPicture(name + QStringLiteral("-smallest")));
        tool({ QStringLiteral("windowsize"), window, QStringLiteral("1200"), QStringLiteral("800") });
        // QImage has width 0 when a file is absent or can't be read, so this waits until a
        // readable picture 860 pixels wide is on disk.
        ASSERT_TRUE(test::waitUntil([&] { return QImage(picturePath(name + QStringLiteral("-smallest"))).width() == 860; }));
    }

    // The binary directory is a string literal macro, joined to "/pictures/" by the preprocessor's
    // literal concatenation, so it must stay a literal and not become a variable.
    static QString picturePath(const QString& name)
    {
        return QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/") + name + QStringLiteral(".png");
    }

    void openStorageFromTheLauncher()
    {
        // The launcher is reached from the rail, so the sidebar is hidden first. A comma in the
        // launcher button's note means that the button has been given a place.
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.hideSidebar"),
            [&] { return note(QStringLiteral("control.rail.launcher")).contains(u','); }))
            << contextLog().toStdString();
        // The note is checked before each click, so a launcher that is already open is not clicked
        // again. Each of the four tries gets 5 seconds. The loop reports no failure itself: the
        // wait for the Storage entry below does.
        for (int attempt = 0; attempt < 4 && note(QStringLiteral("launcher")) != QLatin1String("open"); ++attempt) {
            clickPlace(QStringLiteral("control.rail.launcher"));
            test::waitUntil([&] { return note(QStringLiteral("launcher")) == QLatin1String("open"); }, 5000);
        }
        ASSERT_TRUE(shows(QStringLiteral("launcher.storage"), [](const QString& at) { return at.contains(u','); }));
        clickOnScreen(note(QStringLiteral("launcher.storage")));
        // The section note confirms that the click on the entry took effect before the title and
        // the sidebar are looked at.
        ASSERT_TRUE(shows(QStringLiteral("section"), [](const QString& value) { return value == "storage"; }));
        // The window takes the section's name.
        EXPECT_TRUE(test::waitUntil(
            [&] {
                // The pattern is anchored at both ends, so only a title of exactly "Storage"
                // matches, and empty output means that no visible window has it yet.
                return !tool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                 QStringLiteral("^Storage$") })
                            .isEmpty();
            },
            20000));
        // The sidebar again: the storage agent's chat, and no placeholder.
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.rail.sidebar"),
            [&] { return note(QStringLiteral("sidebarColumn")) == QLatin1String("storage agent"); }))
            << contextLog().toStdString();
    }

    void scan()
    {
        // "scanned" marks the end of the scan. The categories are checked after it, and must name
        // the pip cache that the test allocated in the home.
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.storage.scan"),
            [&] { return note(QStringLiteral("storageOverview")) == QLatin1String("scanned"); }))
            << contextLog().toStdString();
        ASSERT_TRUE(shows(QStringLiteral("storageCategories"), [](const QString& value) { return value.contains("pip cache"); }));
    }

    void browseToDownloads()
    {
        // Browsing may start at the home folder or below it, so only the start of the path is
        // checked.
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.storage.browse"),
            [&] { return note(QStringLiteral("storageDrillDown")).startsWith(home.path()); }))
            << contextLog().toStdString();
        ASSERT_TRUE(shows(QStringLiteral("storageRow Downloads"), [](const QString& at) { return at.contains(u' '); }));
        // Two clicks of button 1 in one command make the double click that opens the folder.
        // Separate commands could fall too far apart to count as one.
        ASSERT_NO_FATAL_FAILURE(clickRow(QStringLiteral("Downloads"),
            { QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1") }));
        ASSERT_TRUE(shows(QStringLiteral("storageDrillDown"), [&](const QString& value) {
            return value.endsWith(home.filePath(QStringLiteral("Downloads")));
        }));
        // Leaves with the row of big.iso drawn, which clickRow needs when the test goes on to that
        // file.
        ASSERT_TRUE(shows(QStringLiteral("storageRow big.iso"), [](const QString& at) { return at.contains(u' '); }));
    }

    // "Move to Trash…" from the row's menu: the sheet for that file.
    void askToTrash(const QString& name)
    {
        // Stops as soon as the sheet is confirming, so a sheet that is already up gets no further
        // right click or keys.
        for (int attempt = 0; attempt < 4 && note(QStringLiteral("storageSheet")) != QLatin1String("confirming"); ++attempt) {
            ASSERT_NO_FATAL_FAILURE(clickRow(name, { QStringLiteral("click"), QStringLiteral("3") }));
            // The menu entry is chosen by its position: two presses of Down and then Return.
            // Putting another entry above it would make these keys choose something else.
            keys(QStringLiteral("Down"));
            keys(QStringLiteral("Down"));
            keys(QStringLiteral("Return"));
            test::waitUntil([&] { return note(QStringLiteral("storageSheet")) == QLatin1String("confirming"); }, 5000);
        }
        // The loop can run out of tries without failing, so the outcome is checked here.
        ASSERT_EQ(note(QStringLiteral("storageSheet")), QStringLiteral("confirming")) << contextLog().toStdString();
    }
};

} // namespace

// Two runs on one home. The first scans, takes the agent's proposal and moves big.iso to the
// Trash; the second starts from what the first stored, and cancels the sheet for the pip cache.
// The stages depend on each other, so most checks are ASSERTs.
TEST_F(StorageEndToEnd, ADownloadFoundByTheScanGoesToTheTrashOnConfirmation)
{
    skipEngineSetup();
    // The agent runs its tool from its own search path, as the real one would, then answers.
    const Json propose = Json::array({ "storage", "propose", "--title", "Clear the pip cache", "--rationale",
        "Pip keeps every wheel it ever built.", "--bytes", "70000000", "--category", "pip-cache", "--trash",
        home.filePath(QStringLiteral(".cache/pip")).toStdString() });
    const Json scenario = { { "claude",
                                { { "onUser",
                                      Json::array({ { { "stdout",
                                                        { { "type", "user" },
                                                            { "message", { { "role", "user" }, { "content", "{content}" } } } } } },
                                          { { "spawn", propose } },
                                          { { "stdout",
                                              { { "type", "assistant" },
                                                  { "message",
                                                      { { "id", "m1" }, { "role", "assistant" },
                                                          { "content",
                                                              Json::array({ { { "type", "text" },
                                                                  { "text", "The pip cache holds 70 MB; I proposed clearing it." } } }) } } } } } },
                                          { { "stdout",
                                              { { "type", "result" }, { "subtype", "success" }, { "is_error", false },
                                                  { "result", "The pip cache holds 70 MB; I proposed clearing it." }, { "num_turns", 1 } } } } }) },
                                    { "commands",
                                        { { "auth status",
                                            Json::array({ { { "stdout", "{\"loggedIn\":true,\"email\":\"e2e@example.com\"}" } } }) } } } } },
        { "codex", { { "commands", { { "login status", Json::array({ { { "stdout", "Logged in using ChatGPT" } } }) } } } } } };
    // Written and closed before the program starts, so the whole scenario is on disk by the time
    // the agent is first run.
    QFile scenarioFile(home.filePath(QStringLiteral("scenario.json")));
    ASSERT_TRUE(scenarioFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    scenarioFile.write(QByteArray::fromStdString(scenario.dump()));
    scenarioFile.close();
    ASSERT_NO_FATAL_FAILURE(allocate(QStringLiteral("Downloads/big.iso"), 60'000'000));
    ASSERT_NO_FATAL_FAILURE(allocate(QStringLiteral(".cache/pip/wheels.bin"), 70'000'000));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(openStorageFromTheLauncher());
    ASSERT_NO_FATAL_FAILURE(scan());
    // Asked what takes the most space, the agent answers and files a proposal.
    ASSERT_TRUE(clickDrawnUntil(QStringLiteral("storageSuggestion What is taking the most space?"),
        [&] { return note(QStringLiteral("storageAgentLast")).contains(QStringLiteral("I proposed clearing it")); }));
    ASSERT_TRUE(shows(QStringLiteral("storageProposals"), [](const QString& value) { return value == "Clear the pip cache"; }));
    ASSERT_NO_FATAL_FAILURE(pictureBothSizes(QStringLiteral("end-to-end-storage-overview-light")));
    ASSERT_NO_FATAL_FAILURE(browseToDownloads());
    ASSERT_NO_FATAL_FAILURE(pictureBothSizes(QStringLiteral("end-to-end-storage-drill-down-light")));
    ASSERT_NO_FATAL_FAILURE(askToTrash(QStringLiteral("big.iso")));
    // The sheet can be confirming before its button has a noted place, so the place is awaited
    // before it is read for the click.
    ASSERT_TRUE(shows(QStringLiteral("storageSheet.confirm"), [](const QString& at) { return at.contains(u','); }));
    clickOnScreen(note(QStringLiteral("storageSheet.confirm")));
    ASSERT_TRUE(shows(QStringLiteral("storageSheet"), [](const QString& value) { return value == "done"; }));
    // Both ends are checked: the file is in the Trash folder of the home's data directory and gone
    // from Downloads, so it was moved and not copied.
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral(".local/share/Trash/files/big.iso"))));
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("Downloads/big.iso"))));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(shows(QStringLiteral("storageSheet"), [](const QString& value) { return value == "closed"; }));

    // After a restart, dark: the last scan is there, and the sheet of another item.
    program->sendSignal(SIGKILL);
    // The first copy must be gone before the next start, because a second copy beside a running
    // one only hands over its request and exits. SIGKILL leaves no time to save on the way out, so
    // whatever the second run shows was stored earlier.
    ASSERT_TRUE(program->waitForFinished(20000));
    program.reset();
    ASSERT_NO_FATAL_FAILURE(setDefault("appAppearance", "dark"));
    // Notes left by the first run, such as "scanned", would satisfy the waits below before the new
    // copy had drawn anything.
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    // No scan is started in this run, so "scanned" can only come from the stored result.
    ASSERT_TRUE(shows(QStringLiteral("storageOverview"), [](const QString& value) { return value == "scanned"; }));
    // The launcher isn't used either: the program comes back in the Storage section by itself.
    ASSERT_TRUE(shows(QStringLiteral("sidebarColumn"), [](const QString& value) { return value == "storage agent"; }));
    ASSERT_NO_FATAL_FAILURE(pictureBothSizes(QStringLiteral("end-to-end-storage-overview-dark")));
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("control.storage.browse"),
        [&] { return note(QStringLiteral("storageDrillDown")).startsWith(home.path()); }))
        << contextLog().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("storageRow .cache"), [](const QString& at) { return at.contains(u' '); }));
    ASSERT_NO_FATAL_FAILURE(clickRow(QStringLiteral(".cache"),
        { QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1") }));
    ASSERT_TRUE(shows(QStringLiteral("storageRow pip"), [](const QString& at) { return at.contains(u' '); }));
    ASSERT_NO_FATAL_FAILURE(pictureBothSizes(QStringLiteral("end-to-end-storage-drill-down-dark")));
    ASSERT_NO_FATAL_FAILURE(askToTrash(QStringLiteral("pip")));
    // Return is Cancel: nothing moves. A click on the sheet's empty button row gives it the keys.
    ASSERT_TRUE(shows(QStringLiteral("storageSheet.confirm"), [](const QString& at) { return at.contains(u','); }));
    const QString confirm = note(QStringLiteral("storageSheet.confirm"));
    // The click lands 260 pixels to the left of the confirm button at the same height: a button at
    // "900,600" gives "640,600". A button row laid out differently may need another distance.
    clickOnScreen(QStringLiteral("%1,%2").arg(confirm.section(u',', 0, 0).toInt() - 260).arg(confirm.section(u',', 1, 1)));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(shows(QStringLiteral("storageSheet"), [](const QString& value) { return value == "closed"; }));
    // The sheet also ends as "closed" after a finished move, so the file itself has to show that
    // this one was cancelled.
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral(".cache/pip/wheels.bin"))));
}
