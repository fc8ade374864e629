// The canvas project's brief and reference codebase: the two files and the
// sheet in which a person edits them.
#include "app/Brisenta/BrisentaBrief.h"

#include "app/Views/Canvas/BrisentaBriefPanel.h"
#include "app/Views/CanvasHome/CanvasHomeParts.h"
#include "app/Widgets/FolderPanel.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/StoredFile.h"
#include "core/Brisenta/BrisentaFiles.h"
#include "core/Host/HostFileTurns.h"
#include "core/Host/LocalHost.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The fixture gives each test a fresh temporary folder as its canvas project and swaps the folder
// panel for a stub, so that choosing a codebase needs no real dialog. The sheet does its file work
// on a pool, which is why the helpers that look at files first wait for that work to finish.
class BriefTest : public ::testing::Test {
protected:
    // Declared before the project and the host files, because members are initialised in
    // declaration order and both take this folder's path.
    QTemporaryDir folder;
    BrisentaProject project {QStringLiteral("p1"), QStringLiteral("Shop"), folder.path()};
    QList<FolderPanel::Options> asked;
    // What the stubbed panel returns: nullopt stands for a cancelled panel, which is the state a
    // test starts in, and a list holds the chosen paths.
    std::optional<QStringList> answer;
    // Taken while the fixture is constructed, before SetUp replaces the presenter.
    FolderPanel::Presenter kept = FolderPanel::presenter();

    void SetUp() override
    {
        // The stub captures this fixture, so it must not outlive the test; TearDown puts the
        // earlier presenter back.
        FolderPanel::presenter() = [this](const FolderPanel::Options& options) {
            asked.append(options);
            return answer;
        };
    }
    void TearDown() override { FolderPanel::presenter() = kept; }

    // For direct calls to BrisentaBrief, which do their work before they return, unlike the
    // sheet's.
    HostFiles files {LocalHost::shared(), folder.path()};

    QString path(const QString& rel) const { return folder.path() + QLatin1Char('/') + rel; }
    // The sheet reads and writes off the window's thread: the files are looked at once what it asked has landed.
    static void landed() { EXPECT_TRUE(test::waitUntil([] { return BrisentaFiles::turns().ahead().isFinished(); })); }
    // Waits for the turns already asked for, so a write started by the click just before is
    // counted. It is no use while a test holds the pool, since the wait could not end until the
    // hold is released.
    bool exists(const QString& rel) const
    {
        landed();
        return QFile::exists(path(rel));
    }
    // A file that cannot be opened gives "<missing>", so a test can tell an absent file from an
    // empty one.
    QByteArray bytes(const QString& rel) const
    {
        landed();
        QFile file(path(rel));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Makes the parent folders first, as a new project has none. The data is on disk when this
    // returns, because the local QFile closes as it goes out of scope.
    void put(const QString& rel, const QByteArray& data) const
    {
        QDir().mkpath(QFileInfo(path(rel)).path());
        QFile file(path(rel));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    // Returns a sheet that is ready for typing. Without the last wait, keys sent by a test would
    // reach an editor that is still read-only and be dropped.
    std::unique_ptr<BrisentaBriefPanel> panel()
    {
        auto made = std::make_unique<BrisentaBriefPanel>(project);
        made->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(made.get()));
        // The brief is read off the window's thread: the editor takes typing once it is in.
        EXPECT_TRUE(test::waitUntil([&] { return !made->editor()->isReadOnly(); }));
        return made;
    }
    // The names of old briefs kept beside the new one. It does not wait for pending writes, so
    // callers read the brief through bytes() first. A link counts as a file here as long as its
    // target exists.
    QStringList setAside() const
    {
        return QDir(path(QStringLiteral(".mirovanti/design/_design")))
            .entryList({QStringLiteral("PROJECT.md.unreadable-*")}, QDir::Files);
    }
};

} // namespace

TEST_F(BriefTest, TheBriefAndTheCodebaseAreStoredAsTypedAndReadTrimmed)
{
    // The trailing newline and two spaces are part of the check: writing trims nothing.
    BrisentaBrief::write(folder.path(), QStringLiteral("Ein Café für Åsa — 日本\n  "), files);
    EXPECT_EQ(bytes(BrisentaBrief::projectFile), QStringLiteral("Ein Café für Åsa — 日本\n  ").toUtf8());

    BrisentaBrief::setCodebase(folder.path(), QStringLiteral("/src/shop"), files);
    EXPECT_EQ(bytes(BrisentaBrief::codebaseFile), "/src/shop");
    EXPECT_EQ(BrisentaBrief::codebase(folder.path(), files), QStringLiteral("/src/shop"));
    // Trimming takes the outer blanks and leaves the inner one: " /src/by hand\n" is read as
    // "/src/by hand".
    put(BrisentaBrief::codebaseFile, " /src/by hand\n");
    EXPECT_EQ(BrisentaBrief::codebase(folder.path(), files), QStringLiteral("/src/by hand"));
    // A file of nothing but blanks reads as no codebase, not as an empty path.
    put(BrisentaBrief::codebaseFile, "  \n\t\n");
    EXPECT_EQ(BrisentaBrief::codebase(folder.path(), files), std::nullopt);
    // A project's file: a link in its place is not followed out of the project.
    QTemporaryDir outside;
    QFile theirs(outside.filePath(QStringLiteral("CODEBASE.md")));
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.write("/src/theirs");
    theirs.close();
    // QFile::link does not replace an existing file, so the regular one has to go first.
    ASSERT_TRUE(QFile::remove(path(BrisentaBrief::codebaseFile)));
    ASSERT_TRUE(QFile::link(theirs.fileName(), path(BrisentaBrief::codebaseFile)));
    EXPECT_EQ(BrisentaBrief::codebase(folder.path(), files), std::nullopt);
    // The link must be gone before the loop below, or put() would open it and write into the
    // outside file.
    ASSERT_TRUE(QFile::remove(path(BrisentaBrief::codebaseFile)));

    // No codebase can come as an empty optional or as an optional holding a null string. Both have
    // to delete the file, which is put back at the start of each round so that there is something
    // to delete.
    for (const std::optional<QString>& none : {std::optional<QString>(), std::optional(QString())}) {
        put(BrisentaBrief::codebaseFile, "/src/shop");
        BrisentaBrief::setCodebase(folder.path(), none, files);
        EXPECT_FALSE(exists(BrisentaBrief::codebaseFile));
    }
    // Removing what is gone is no failure.
    EXPECT_NO_THROW(BrisentaBrief::setCodebase(folder.path(), std::nullopt, files));
}

TEST_F(BriefTest, AFolderInTheWayOfTheBriefIsReportedAndNothingIsWritten)
{
    // "_design" is a file: its folder cannot be made.
    put(QStringLiteral(".mirovanti/design/_design"), "not a folder");
    EXPECT_THROW(BrisentaBrief::write(folder.path(), QStringLiteral("text"), files), Error);
    EXPECT_THROW(BrisentaBrief::setCodebase(folder.path(), QStringLiteral("/src"), files), Error);
    // The file in the way keeps its bytes: neither failed write replaced it with a folder.
    EXPECT_EQ(bytes(QStringLiteral(".mirovanti/design/_design")), "not a folder");
}

TEST_F(BriefTest, DoneWritesTheBriefAsUtf8AndItReopensUnchanged)
{
    {
        auto sheet = panel();
        EXPECT_TRUE(sheet->editor()->toPlainText().isEmpty());
        EXPECT_FALSE(sheet->savedLabel()->isVisible());
        sheet->editor()->setFocus();
        QTest::keyClicks(sheet->editor(), QStringLiteral("Cafe"));
        // Return starts a new block in the editor, which toPlainText and the stored file give as
        // "\n".
        QTest::keyClick(sheet->editor(), Qt::Key_Return);
        // Typed text that no key carries in this test's keyboard arrives as input.
        sheet->editor()->insertPlainText(QStringLiteral("für Åsa — 日本"));
        EXPECT_FALSE(exists(BrisentaBrief::projectFile)) << "never written while typing";
        // Done hides the sheet at once, while the write is still to come.
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet->isVisible());
        // Said once the brief is written, off the window's thread.
        EXPECT_TRUE(test::waitUntil([&] { return sheet->savedLabel()->isVisibleTo(sheet.get()); }));
    }
    // No newline is added at the end: the file holds just what the editor held.
    EXPECT_EQ(bytes(BrisentaBrief::projectFile), QStringLiteral("Cafe\nfür Åsa — 日本").toUtf8());
    auto again = panel();
    EXPECT_EQ(again->editor()->toPlainText(), QStringLiteral("Cafe\nfür Åsa — 日本"));
}

// Escape saves as Done does. There was no brief before, so the expected result is an existing file
// of zero bytes, not "<missing>".
TEST_F(BriefTest, ClosingWithoutABriefLeavesAnEmptyOne)
{
    auto sheet = panel();
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(bytes(BrisentaBrief::projectFile), "");
}

TEST_F(BriefTest, ABriefThatIsNotUtf8StaysUntouchedUnlessThePersonTypes)
{
    // In UTF-8 the byte 0xE9 opens a three-byte sequence, and the space after it cannot continue
    // one, so decoding fails.
    const QByteArray latin1("Caf\xe9 au lait\n", 14);
    put(BrisentaBrief::projectFile, latin1);
    {
        auto sheet = panel();
        EXPECT_TRUE(sheet->editor()->toPlainText().isEmpty());
        EXPECT_TRUE(sheet->notice()->isVisible());
        EXPECT_EQ(sheet->notice()->text(),
                  QStringLiteral("The brief could not be read, so the sheet started empty. The file is left at %1; "
                                 "if you type a new brief, the old file is kept beside it first.")
                      .arg(path(BrisentaBrief::projectFile)));
        test::saveWidgetPictures(*sheet, QStringLiteral("canvas-brief-sheet-unreadable"));
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    }
    // Done without typing must not store the editor's empty text over a brief that could not be
    // read, nor make a copy of it.
    EXPECT_EQ(bytes(BrisentaBrief::projectFile), latin1);
    EXPECT_TRUE(setAside().isEmpty());

    {
        auto sheet = panel();
        sheet->editor()->setFocus();
        QTest::keyClicks(sheet->editor(), QStringLiteral("Fresh"));
        // Now that something was typed, closing moves the old bytes aside and stores the new text.
        QTest::keyClick(sheet.get(), Qt::Key_Escape);
    }
    EXPECT_EQ(bytes(BrisentaBrief::projectFile), "Fresh");
    // Counted after bytes() has waited for the write. One copy is expected: the earlier visit
    // without typing left none.
    ASSERT_EQ(setAside().size(), 1);
    EXPECT_EQ(bytes(QStringLiteral(".mirovanti/design/_design/") + setAside().first()), latin1);
}

TEST_F(BriefTest, TheSheetOpensBeforeTheBriefIsReadAndClosedMeanwhileLeavesItAlone)
{
    put(BrisentaBrief::projectFile, "# Shop\n");
    put(BrisentaBrief::codebaseFile, "/src/shop");
    // Both rounds use the same files. The first closes the sheet before the read is answered and
    // must leave them unchanged, since the second expects to load "# Shop\n" from them.
    for (const bool closedEarly : {true, false}) {
        // Holding the pool keeps the read from finishing, so the sheet can be examined in between.
        // The pointer lets the test release the hold midway.
        auto held = std::make_unique<test::ThreadPoolHold>(HostFiles::waitingPool());
        BrisentaBriefPanel sheet(project);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        EXPECT_TRUE(sheet.editor()->toPlainText().isEmpty());
        // Until the read is answered the line shows the text for no codebase, though the file
        // names one.
        EXPECT_EQ(sheet.codebaseLine()->fullText(), QStringLiteral("None — the agent designs from the brief alone"));
        // The editor is still read-only and drops these keys; the text loaded later is "# Shop\n"
        // without them.
        QTest::keyClicks(sheet.editor(), QStringLiteral("lost"));
        if (closedEarly) {
            QTest::keyClick(&sheet, Qt::Key_Escape);
            held.reset();
            // Lets the late answer reach the closed sheet, so a write caused by it would show in
            // the next check.
            ASSERT_TRUE(test::waitForQueuedCalls());
            EXPECT_EQ(bytes(BrisentaBrief::projectFile), "# Shop\n");
            continue;
        }
        held.reset();
        ASSERT_TRUE(test::waitUntil([&] { return !sheet.editor()->isReadOnly(); }));
        EXPECT_EQ(sheet.editor()->toPlainText(), QStringLiteral("# Shop\n"));
        EXPECT_EQ(sheet.codebaseLine()->fullText(), QStringLiteral("/src/shop"));
        EXPECT_TRUE(sheet.clearButton()->isVisible());
    }
}

TEST_F(BriefTest, DoneWritesOffTheWindowsThreadAndASheetOpenedMeanwhileReadsWhatItWrote)
{
    put(BrisentaBrief::projectFile, "# Shop\n");
    auto sheet = panel();
    // The cursor goes behind the final newline, so that typing gives "# Shop\nMore".
    sheet->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(sheet->editor(), QStringLiteral("More"));
    // Held only after panel() has returned, because panel() waits for a read that needs the pool.
    auto held = std::make_unique<test::ThreadPoolHold>(HostFiles::waitingPool());
    // A codebase chosen shows at once; its file is written in turn, before the brief.
    answer = QStringList {QStringLiteral("/src/shop")};
    QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->codebaseLine()->fullText(), QStringLiteral("/src/shop"));
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    // The window's thread turns while the write waits for the pool: nothing is written or said yet.
    ASSERT_TRUE(test::waitForQueuedCalls());
    // Opened directly and not through bytes(), which would wait for turns that the held pool
    // cannot finish.
    QFile onDisk(path(BrisentaBrief::projectFile));
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    EXPECT_EQ(onDisk.readAll(), "# Shop\n");
    EXPECT_FALSE(QFile::exists(path(BrisentaBrief::codebaseFile)));
    EXPECT_FALSE(sheet->savedLabel()->isVisibleTo(sheet.get()));
    // This sheet asks for its read while the first sheet's two writes are still waiting. Turns run
    // in the order asked, so it must load the new text and not the old.
    BrisentaBriefPanel again(project);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    held.reset();
    ASSERT_TRUE(test::waitUntil([&] { return !again.editor()->isReadOnly(); }));
    EXPECT_EQ(again.editor()->toPlainText(), QStringLiteral("# Shop\nMore"));
    EXPECT_EQ(again.codebaseLine()->fullText(), QStringLiteral("/src/shop"));
    // The write's answer may come back after the read behind it has answered.
    EXPECT_TRUE(test::waitUntil([&] { return sheet->savedLabel()->isVisibleTo(sheet.get()); }));
    EXPECT_EQ(bytes(BrisentaBrief::projectFile), "# Shop\nMore");
    QTest::keyClick(&again, Qt::Key_Escape);
}

TEST_F(BriefTest, AFolderLinkedOutOfTheProjectIsNotWrittenThroughAndNothingSaysSaved)
{
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral(".mirovanti/design"))));
    // Here the folder itself is the link, so a plain write to the brief's path would land in the
    // outside folder.
    ASSERT_TRUE(QFile::link(outside.path(), path(QStringLiteral(".mirovanti/design/_design"))));
    QFile theirs(outside.path() + QStringLiteral("/PROJECT.md"));
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.write("theirs\n");
    theirs.close();
    auto sheet = panel();
    EXPECT_EQ(sheet->editor()->toPlainText(), QString()) << "the brief was read through the link";
    EXPECT_TRUE(sheet->notice()->isVisible());
    sheet->editor()->selectAll();
    QTest::keyClicks(sheet->editor(), QStringLiteral("mine"));
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    // The write's turn and then its queued answer are both let through before the label is
    // checked; otherwise its absence could just mean that the answer was still on its way.
    landed();
    ASSERT_TRUE(test::waitForQueuedCalls());
    EXPECT_FALSE(sheet->savedLabel()->isVisibleTo(sheet.get()));
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), "theirs\n");

    // The codebase's write refuses the link as well.
    answer = QStringList {QStringLiteral("/src/shop")};
    auto again = panel();
    QTest::mouseClick(again->chooseButton(), Qt::LeftButton);
    // Waited for explicitly, since the check below looks outside the project and so cannot use
    // exists().
    landed();
    EXPECT_FALSE(QFile::exists(outside.path() + QStringLiteral("/CODEBASE.md")));
}

TEST_F(BriefTest, ABriefLinkedOutOfTheProjectIsNotReadAndIsKeptAsideForANewOne)
{
    QTemporaryDir outside;
    QFile theirs(outside.path() + QStringLiteral("/notes.md"));
    ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
    theirs.write("theirs\n");
    theirs.close();
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral(".mirovanti/design/_design"))));
    // Only the brief is a link this time and its folder is real, so there is room to keep the link
    // aside and store a new file.
    ASSERT_TRUE(QFile::link(theirs.fileName(), path(BrisentaBrief::projectFile)));
    {
        auto sheet = panel();
        EXPECT_EQ(sheet->editor()->toPlainText(), QString()) << "the brief was read through the link";
        EXPECT_TRUE(sheet->notice()->isVisible());
        sheet->editor()->setFocus();
        QTest::keyClicks(sheet->editor(), QStringLiteral("Fresh"));
        QTest::keyClick(sheet.get(), Qt::Key_Escape);
    }
    EXPECT_EQ(bytes(BrisentaBrief::projectFile), "Fresh");
    // The new brief is a regular file in the link's place, not text written through the link.
    EXPECT_FALSE(QFileInfo(path(BrisentaBrief::projectFile)).isSymLink());
    ASSERT_EQ(setAside().size(), 1);
    // The link itself was moved, and still points at the outside file, whose content stays as it
    // was.
    EXPECT_EQ(QFileInfo(path(QStringLiteral(".mirovanti/design/_design/") + setAside().first())).symLinkTarget(),
              theirs.fileName());
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), "theirs\n");
}

TEST_F(BriefTest, ABlankCodebaseReadsAsNoneAndOffersNoClear)
{
    // Blanks alone count as no codebase in the sheet too, so there is nothing for a clear button
    // to remove.
    put(BrisentaBrief::codebaseFile, "   \n  ");
    auto sheet = panel();
    EXPECT_EQ(sheet->codebaseLine()->fullText(), QStringLiteral("None — the agent designs from the brief alone"));
    EXPECT_FALSE(sheet->clearButton()->isVisible());
    EXPECT_TRUE(sheet->chooseButton()->isVisible());
}

TEST_F(BriefTest, ChoosingWritesTheCodebaseAtOnceCancellingLeavesItAndClearRemovesIt)
{
    put(BrisentaBrief::codebaseFile, "/src/old");
    auto sheet = panel();
    EXPECT_EQ(sheet->codebaseLine()->fullText(), QStringLiteral("/src/old"));
    ASSERT_TRUE(sheet->clearButton()->isVisible());

    // A cancelled panel: it is asked, but neither the file nor the line changes.
    answer = std::nullopt;
    QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].prompt, QStringLiteral("Use as reference"));
    EXPECT_EQ(bytes(BrisentaBrief::codebaseFile), "/src/old");
    EXPECT_EQ(sheet->codebaseLine()->fullText(), QStringLiteral("/src/old"));

    answer = QStringList {QStringLiteral("/src/a rather long path/to the/reference app")};
    QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
    // Written on choosing, without waiting for Done, and with its spaces unquoted.
    EXPECT_EQ(bytes(BrisentaBrief::codebaseFile), "/src/a rather long path/to the/reference app");
    EXPECT_EQ(sheet->codebaseLine()->fullText(), QStringLiteral("/src/a rather long path/to the/reference app"));
    EXPECT_FALSE(exists(BrisentaBrief::projectFile)) << "the brief waits for Done";

    QTest::mouseClick(sheet->clearButton(), Qt::LeftButton);
    // Clearing deletes the file at once instead of leaving an empty one.
    EXPECT_FALSE(exists(BrisentaBrief::codebaseFile));
    EXPECT_EQ(sheet->codebaseLine()->fullText(), QStringLiteral("None — the agent designs from the brief alone"));
    EXPECT_FALSE(sheet->clearButton()->isVisible());
}

TEST_F(BriefTest, PictureOfTheSheet)
{
    put(BrisentaBrief::projectFile, "# Shop\n\nA small shop for handmade ceramics.\nCalm, warm, lots of white space.\n");
    put(BrisentaBrief::codebaseFile, "/home/ana/code/ceramics-shop/web");
    auto sheet = panel();
    EXPECT_FALSE(sheet->notice()->isVisible());
    QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton); // cancelled: nothing changes
    test::saveWidgetPictures(*sheet, QStringLiteral("canvas-brief-sheet"));
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
}
