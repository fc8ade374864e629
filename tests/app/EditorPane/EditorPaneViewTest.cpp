/*
 * Tests the editor pane from the outside: clicks, keys and menu items go in, and the checks read
 * the store's list of open files, the documents in the shared registry, the files on disk and what
 * the widgets show. A local test puts its files, opens them in the store and then shows the pane,
 * which brings their documents to life. Tree changes, saves and server reads are answered later,
 * so a check on their result waits first. The registry, the settings and the unsaved question
 * outlive a test, so what a test changes there has to be put back.
 */
#include "app/PanelChat/AgentChat.h"
#include "tests/support/ScriptedPanelChat.h"
#include "app/Style/SystemStyle.h"
#include "app/Views/PanelChat/AgentChatView.h"
#include "app/Editor/CodeTextView.h"
#include "app/Editor/EditorAgentContext.h"
#include "app/Editor/EditorPaneSettings.h"
#include "app/Editor/FileIndex.h"
#include "app/Host/HostRegistry.h"
#include "app/System/AppActions.h"
#include "app/Views/EditorHost/CodeEditorHost.h"
#include "app/Views/EditorPane/EditorPaneParts.h"
#include "app/Views/EditorPane/EditorPaneView.h"
#include "app/Views/EditorPane/EditorPlaceholders.h"
#include "app/Views/EditorPane/EditorStatusBar.h"
#include "app/Views/EditorPane/EditorTabBar.h"
#include "app/Views/Sheets/QuickOpenSheet.h"
#include "app/Views/Sheets/RenameSheet.h"
#include "app/Widgets/ResizeHandle.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Widgets/SymbolButton.h"
#include "tests/app/EditorPane/EditorPaneFixture.h"
#include "tests/support/FakeRemoteHost.h"
#include "core/Host/HostError.h"
#include "core/Host/HostFiles.h"
#include "tests/support/QueuedWork.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <sys/time.h>

using namespace mirovanti;

namespace {

// Lists the temporary folder as a local project and holds at most one pane. The unsaved question
// is shared by the whole program, so its handler is kept in SetUp and put back in TearDown; a
// test's own handler may refer to that test's locals and must not outlive them.
class Pane : public test::EditorPaneFixture {
protected:
    void SetUp() override
    {
        // The base goes first: it clears the stored defaults and lets the registry follow the
        // store before a project is added to it.
        EditorPaneFixture::SetUp();
        project = store.addProject(root());
        askPerson = AppActions::unsavedQuestion();
    }

    void TearDown() override
    {
        AppActions::unsavedQuestion() = askPerson;
        // The pane goes before the base closes the documents, since it hosts their views and works
        // on the store.
        pane.reset();
        EditorPaneFixture::TearDown();
    }

    // Shows a pane on the local project and returns once it is visible and the open files have
    // been read. Files must be opened in the store before this call to be waited for; one opened
    // later needs a wait of its own. Server projects build their pane by hand, since this one uses
    // current().
    EditorPaneView& showPane(QSize size = {1100, 700})
    {
        pane = std::make_unique<EditorPaneView>(store, current(), QStringLiteral("token"));
        pane->resize(size);
        pane->show();
        EXPECT_TRUE(test::waitUntil([&] { return pane->isVisible(); }));
        // A pointer an earlier test left over the tab bar would show a tab's close button for its dot.
        QTest::mouseMove(pane->statusBar());
        waitForOpenDocuments(current());
        return *pane;
    }

    // The project member is the copy made in SetUp and does not follow later changes, so the tests
    // read the open files and the selection through this fresh copy. The project must still be
    // listed, as the result is dereferenced unchecked.
    Project current() const { return *store.project(project.id); }
    void openInStore(const QString& path) { store.openEditorFile(path, project.id); }
    // Looks up by path alone, which finds files on this machine; a server's document is found by
    // its host id and path.
    EditorDocument* document(const QString& path) const { return EditorRegistry::shared().document(path); }

    // The hosted text widget, or null while a placeholder stands in its place. Comparing it with a
    // document's contentView() tells which file is really on screen, apart from what the store
    // says is selected.
    QWidget* shownText() const
    {
        auto* host = qobject_cast<CodeEditorHost*>(pane->shownEditorView());
        return host ? host->hosted() : nullptr;
    }

    // A file changed on disk after the buffer read it.
    void rewriteLater(const QString& path, const QByteArray& bytes, int seconds)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // The bytes must reach the file before its time is set: a write left for the close would
        // stamp it with the current time again. Callers that rewrite a file twice pass growing
        // offsets, such as 30, 90 and 120, so each version is later than the last.
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(seconds), QFileDevice::FileModificationTime));
    }

    // The tree's changes are made on the host layer's pool and shown once the host has answered: until that
    // work has ended and what it handed back has run.
    static void treeChangesLanded()
    {
        // The pool comes first and the queue second. The work posts its answer to this thread when
        // it ends, so draining the queue first could miss an answer still to come.
        ASSERT_TRUE(HostFiles::waitingPool().waitForDone(test::eventTimeoutMs));
        ASSERT_TRUE(test::waitForQueuedCalls());
    }

    // Types into the name sheet and presses Return, as a person does.
    void typeIntoNameSheet(const QString& name)
    {
        ASSERT_NE(pane->nameSheet(), nullptr);
        QLineEdit* field = pane->nameSheet()->field();
        // Rename fills the field with the old name; selecting it lets the typed text replace it,
        // so "src" becomes "lib" and not a mix of the two.
        field->selectAll();
        QTest::keyClicks(field, name);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Answers the name sheet and waits until the change shows.
    void answerNameSheet(const QString& name)
    {
        typeIntoNameSheet(name);
        treeChangesLanded();
    }

    // Answers the trash question with its button of that text.
    void answerTrashQuestion(const QString& answer)
    {
        // The question does not block: the menu item has returned while it is still open, so it
        // can be fetched and clicked from here.
        QMessageBox* question = pane->trashQuestion();
        ASSERT_NE(question, nullptr);
        for (QAbstractButton* button : question->buttons())
            if (button->text() == answer) {
                QTest::mouseClick(button, Qt::LeftButton);
                // Leaves at once, since the click answers the question and its buttons should not
                // be touched afterwards.
                return;
            }
        ADD_FAILURE() << "no button " << answer.toStdString();
    }

    // Presses in the middle of the handle, moves halfway, then the whole way, and releases; a
    // negative distance goes left. The callers drag far past a column's limit, so they check the
    // clamping and not an exact sum.
    void drag(QWidget* handle, int dx)
    {
        const QPoint middle = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, middle);
        QTest::mouseMove(handle, middle + QPoint(dx / 2, 0));
        QTest::mouseMove(handle, middle + QPoint(dx, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + QPoint(dx, 0));
    }

    Project project;
    std::unique_ptr<EditorPaneView> pane;
    std::function<AppActions::UnsavedAnswer(const QStringList&)> askPerson;
};

} // namespace

// Walks the rule down its cases: the selection is open, the selection is not among the open files,
// and nothing is open.
TEST_F(Pane, TheShownFileIsTheStoredSelectionWhileOpenElseTheFirst)
{
    const QString a = put(QStringLiteral("a.txt"), "alpha\n");
    const QString b = put(QStringLiteral("b.txt"), "beta\n");
    openInStore(a);
    openInStore(b);
    showPane();
    // Opening b after a also selected it, so b is the shown file although a is first in the list.
    ASSERT_NE(document(b), nullptr);
    EXPECT_EQ(shownText(), document(b)->contentView());
    EXPECT_EQ(pane->statusBar()->shownTexts().first(), QStringLiteral("b.txt"));

    // A selection no longer among the open files shows the first one.
    Project stale = current();
    // This path is not in the list {a, b}, so the pane falls back to a. Setting the projects
    // replaces the whole list, which here holds this one project.
    stale.selectedEditorFile = at(QStringLiteral("gone.txt"));
    store.setProjects({stale});
    ASSERT_TRUE(test::waitUntil([&] { return shownText() == document(a)->contentView(); }));
    EXPECT_EQ(pane->tabBar()->state().selectedPath, a);

    // No open file: the placeholder, and the status bar has no document.
    store.closeEditorFile(a, project.id);
    store.closeEditorFile(b, project.id);
    auto* placeholder = qobject_cast<NoFileOpenView*>(pane->shownEditorView());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(pane->statusBar()->shownTexts(), QStringList {"No file open"});
    // The button sets the store's flag and the pane answers it with the sheet; the two checks
    // below look at each half.
    QTest::mouseClick(placeholder->openButton(), Qt::LeftButton);
    EXPECT_TRUE(store.isPresentingQuickOpen());
    EXPECT_NE(pane->quickOpen(), nullptr);
}

// The length 5 keeps the zero byte and the two letters after it. Taken as a plain C string the
// file would hold just "ab" and would open as text.
TEST_F(Pane, AnUnreadableFileShowsItsNameTheReasonAndTheFileManager)
{
    const QString binary = put(QStringLiteral("blob.bin"), QByteArray("ab\0cd", 5));
    openInStore(binary);
    showPane();
    auto* unreadable = qobject_cast<UnreadableFileView*>(pane->shownEditorView());
    ASSERT_NE(unreadable, nullptr);
    EXPECT_EQ(unreadable->shownTexts(), (QStringList {"blob.bin", "Binary file."}));
    ASSERT_NE(unreadable->revealButton(), nullptr);
    EXPECT_EQ(unreadable->revealButton()->text(), QStringLiteral("Show in File Manager"));
}

TEST_F(Pane, AConflictOffersReloadAndKeepMine)
{
    const QString path = put(QStringLiteral("a.txt"), "disk one\n");
    openInStore(path);
    showPane();
    EditorDocument* doc = document(path);
    ASSERT_NE(doc, nullptr);
    // The caret is at the start after loading, so the typed text goes in front and the buffer
    // reads "mine disk one". An unsaved edit together with a newer file is what makes the
    // conflict; a clean buffer would have nothing to lose.
    QTest::keyClicks(doc->textView(), QStringLiteral("mine "));
    rewriteLater(path, "disk two\n", 30);
    // Asks for the check directly, so the test does not depend on when the pane would look at the
    // file by itself.
    doc->checkForExternalChange();
    ASSERT_TRUE(doc->conflictsWithDisk());
    ASSERT_NE(pane->conflictBanner(), nullptr);
    EXPECT_TRUE(pane->conflictBanner()->isVisible());
    EXPECT_TRUE(pane->tabBar()->tab(path)->hasConflict());
    // The banner has its own row above the text at any width: the sentence gives way at its end, the
    // buttons keep their size.
    ConflictBanner* banner = pane->conflictBanner();
    QWidget* frame = banner->parentWidget();
    auto* sentence = banner->findChild<PaneText*>("conflictSentence");
    ASSERT_NE(sentence, nullptr);
    // Starts at the frame's own width and ends close to the least width the banner asks for, where
    // the sentence has the least room. The frame is resized itself, not the window, and the events
    // are turned so that the layout has run before anything is measured.
    for (const int width : {frame->width(), 420, 300, banner->minimumSizeHint().width() + 16}) {
        SCOPED_TRACE(width);
        frame->resize(width, frame->height());
        QApplication::processEvents();
        // A rectangle's bottom() is its last row inside, so a banner that ends directly above the
        // text still passes.
        EXPECT_LE(banner->geometry().bottom(), pane->shownEditorView()->geometry().top()) << "line 1 stays in view";
        EXPECT_LE(banner->geometry().right(), frame->rect().right());
        for (QAbstractButton* button : {banner->reloadButton(), banner->keepButton()}) {
            EXPECT_EQ(button->size(), button->sizeHint()) << button->text().toStdString();
            EXPECT_TRUE(banner->rect().contains(button->geometry())) << button->text().toStdString();
        }
        // When the banner is stacked the sentence stands above the buttons, otherwise to their
        // left; in either case the two must not overlap.
        if (banner->isStacked())
            EXPECT_LE(sentence->geometry().bottom(), banner->reloadButton()->geometry().top());
        else
            EXPECT_LE(sentence->geometry().right(), banner->reloadButton()->geometry().left());
        EXPECT_LE(banner->reloadButton()->geometry().right(), banner->keepButton()->geometry().left());
        const QString shown = sentence->shownText();
        // The sentence is shown whole, or as its own beginning followed by an ellipsis. A cut one
        // must be longer than seven characters, the ellipsis included, so a banner that shows
        // little but dots fails.
        EXPECT_TRUE(shown == sentence->text()
                    || (shown.size() > 7 && shown.endsWith(QChar(0x2026)) && sentence->text().startsWith(shown.chopped(1))))
            << shown.toStdString();
    }

    // Written again before Keep Mine is clicked: Keep Mine takes the version on disk at the click, so the save
    // writes the buffer; only a change after the click raises the banner again.
    rewriteLater(path, "disk three\n", 90);
    QTest::mouseClick(pane->conflictBanner()->keepButton(), Qt::LeftButton);
    EXPECT_FALSE(doc->conflictsWithDisk());
    // Keep Mine leaves the buffer alone: neither "disk two" nor "disk three" has come into it.
    EXPECT_EQ(doc->text(), QStringLiteral("mine disk one\n"));
    EXPECT_EQ(pane->conflictBanner(), nullptr);
    QFuture<bool> saved = doc->saveFinished();
    // The save is finished with the help of this thread's event loop, so the loop is turned until
    // the future is done, and its result is read after that.
    ASSERT_TRUE(test::waitUntil([&] { return saved.isFinished(); }));
    EXPECT_TRUE(awaitHostResult(saved)) << "Keep Mine needed a second click";
    EXPECT_EQ(pane->conflictBanner(), nullptr);
    QTest::keyClicks(doc->textView(), QStringLiteral("more "));
    rewriteLater(path, "disk four\n", 120);
    doc->checkForExternalChange();
    ASSERT_NE(pane->conflictBanner(), nullptr) << "a change after the click went unseen";
    QTest::mouseClick(pane->conflictBanner()->reloadButton(), Qt::LeftButton);
    // Reload reads the file again and the text arrives later, so the checks wait for the load.
    ASSERT_TRUE(test::waitForLoad(*doc));
    EXPECT_EQ(doc->text(), QStringLiteral("disk four\n"));
    EXPECT_FALSE(doc->isDirty());
    EXPECT_EQ(pane->conflictBanner(), nullptr);
}

TEST_F(Pane, AFailedSaveNamesTheFailureOverTextThatStaysEditableAndRetrySaves)
{
    const QString path = put(QStringLiteral("a.txt"), "one\n");
    openInStore(path);
    showPane();
    EditorDocument* doc = document(path);
    ASSERT_NE(doc, nullptr);
    QTest::keyClicks(doc->textView(), QStringLiteral("edit "));
    // A folder stands where the file was, dated before the buffer read it: the write fails.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    // The array holds the access time and then the modification time. Without it the new folder
    // would carry the current time, which is later than the buffer's read.
    const timeval old[2] {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), old), 0);
    EXPECT_FALSE(test::saveAndWait(*doc));
    ASSERT_TRUE(doc->saveError());
    EXPECT_TRUE(doc->saveBanner()->isVisible());
    auto* retry = doc->saveBanner()->findChild<QPushButton*>(QStringLiteral("retrySave"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
    EXPECT_TRUE(retry->isVisible());
    // The banner stands over the text and does not replace it: the document's own view is still
    // hosted and takes the next keys.
    EXPECT_EQ(shownText(), doc->contentView());
    QTest::keyClicks(doc->textView(), QStringLiteral("more "));
    // The caret stood after "edit ", so "more " follows it and the old line comes last.
    EXPECT_EQ(doc->text(), QStringLiteral("edit more one\n"));

    // The folder is empty and can be removed, which frees the path; Retry then writes the file
    // anew with the edits typed after the failure as well.
    ASSERT_TRUE(QDir().rmdir(path));
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !doc->isDirty(); }));
    EXPECT_FALSE(doc->saveError());
    EXPECT_FALSE(doc->saveBanner()->isVisible());
    EXPECT_EQ(read(path), QByteArray("edit more one\n"));
    EXPECT_FALSE(doc->isDirty());
}

// The name srcfile.txt begins with the folder's name but lies outside it, so it shows that files
// are matched by whole path parts and not by a bare prefix. The file c is opened last and is
// therefore the selection to keep.
TEST_F(Pane, RenamingAFolderMovesItsOpenFilesWithTheirEditsAndKeepsTheSelection)
{
    const QString a = put(QStringLiteral("src/a.txt"), "a\n");
    const QString b = put(QStringLiteral("src/x/b.txt"), "b\n");
    const QString srcfile = put(QStringLiteral("srcfile.txt"), "s\n");
    const QString c = put(QStringLiteral("c.txt"), "c\n");
    for (const QString& path : {a, b, srcfile, c})
        openInStore(path);
    showPane();
    ASSERT_NE(document(a), nullptr);
    document(a)->setText(QStringLiteral("unsaved a\n"));
    ASSERT_TRUE(document(a)->isDirty());

    // A tree row built by hand from path, name and whether it is a folder, so the tree need not
    // have listed it yet.
    const FileNode src {at(QStringLiteral("src")), QStringLiteral("src"), true};
    std::unique_ptr<QMenu> menu(pane->fileTree()->rowMenu(src));
    test::triggerMenuItem(*menu, QStringLiteral("Rename…"));
    ASSERT_NE(pane->nameSheet(), nullptr);
    EXPECT_EQ(pane->nameSheet()->field()->text(), QStringLiteral("src"));
    answerNameSheet(QStringLiteral("lib"));

    const QString movedA = at(QStringLiteral("lib/a.txt"));
    const QString movedB = at(QStringLiteral("lib/x/b.txt"));
    // The moved files leave their places and join at the end: {a, b, srcfile, c} becomes {srcfile,
    // c, lib/a, lib/x/b}. Opening them again must not take the selection from c.
    EXPECT_EQ(current().editorFiles, (QStringList {srcfile, c, movedA, movedB}));
    EXPECT_EQ(current().selectedEditorFile, c);
    EXPECT_EQ(document(a), nullptr);
    ASSERT_NE(document(movedA), nullptr);
    // The edits land once the moved file's read has.
    EXPECT_EQ(test::loaded(*document(movedA)).text(), QStringLiteral("unsaved a\n"));
    EXPECT_TRUE(document(movedA)->isDirty());
    // The rename moves the file as it was on disk; the unsaved text travels in the document and is
    // written by the save below.
    EXPECT_EQ(read(movedA), QByteArray("a\n"));
    // An empty scanned root means the file list was dropped, so Quick Open cannot offer the old
    // paths.
    EXPECT_FALSE(pane->index().scannedRoot().has_value());
    // Saved at its new path.
    EXPECT_TRUE(test::saveAndWait(*document(movedA)));
    EXPECT_EQ(read(movedA), QByteArray("unsaved a\n"));
}

// The counterpart to the folder case: here the moved file is itself the selection, so the
// selection has to change to the new path.
TEST_F(Pane, RenamingTheShownFileFollowsIt)
{
    const QString a = put(QStringLiteral("a.txt"), "a\n");
    openInStore(a);
    showPane();
    std::unique_ptr<QMenu> menu(pane->fileTree()->rowMenu({a, QStringLiteral("a.txt"), false}));
    test::triggerMenuItem(*menu, QStringLiteral("Rename…"));
    answerNameSheet(QStringLiteral("z.txt"));
    EXPECT_EQ(current().editorFiles, QStringList {at(QStringLiteral("z.txt"))});
    EXPECT_EQ(pane->selectedPath(), at(QStringLiteral("z.txt")));
}

TEST_F(Pane, TrashingAFolderAsksFirstAndClosesExactlyTheFilesInsideIt)
{
    const QString a = put(QStringLiteral("src/a.txt"), "a\n");
    const QString b = put(QStringLiteral("src/x/b.txt"), "b\n");
    const QString srcfile = put(QStringLiteral("srcfile.txt"), "s\n");
    for (const QString& path : {a, b, srcfile})
        openInStore(path);
    showPane();
    const FileNode src {at(QStringLiteral("src")), QStringLiteral("src"), true};

    // Cancel comes first, on the same folder, so the second round also proves that the first one
    // changed nothing.
    for (const char* answer : {"Cancel", "Move to Trash"}) {
        std::unique_ptr<QMenu> menu(pane->fileTree()->rowMenu(src));
        test::triggerMenuItem(*menu, QStringLiteral("Move to Trash"));
        QMessageBox* question = pane->trashQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->text(), QStringLiteral("Move “src” to the Trash?"));
        // Plain text keeps a folder name that holds markup from being rendered as such in the
        // question.
        EXPECT_EQ(question->textFormat(), Qt::PlainText);
        QAbstractButton* chosen = nullptr;
        QStringList buttons;
        for (QAbstractButton* button : question->buttons()) {
            buttons << button->text();
            if (button->text() == QLatin1String(answer))
                chosen = button;
        }
        EXPECT_TRUE(buttons.contains(QStringLiteral("Move to Trash")) && buttons.contains(QStringLiteral("Cancel")));
        // The button is picked in the loop and clicked after it, so the list of buttons is not
        // walked while the question closes.
        ASSERT_NE(chosen, nullptr);
        QTest::mouseClick(chosen, Qt::LeftButton);
        treeChangesLanded();
        if (QLatin1String(answer) == QLatin1String("Cancel")) {
            EXPECT_EQ(current().editorFiles, (QStringList {a, b, srcfile}));
            EXPECT_TRUE(QFileInfo::exists(a));
        }
    }
    // The file srcfile.txt shares only the letters of the folder's name and stays open.
    EXPECT_EQ(current().editorFiles, QStringList {srcfile});
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("src"))));
    EXPECT_EQ(document(a), nullptr);
    EXPECT_FALSE(pane->index().scannedRoot().has_value());
}

TEST_F(Pane, ANewFileIsCreatedOpenedSelectedAndRevealedAndQuickOpenListsAgain)
{
    put(QStringLiteral("old.ts"));
    showPane();
    // The pane lists the project's files by itself; this first list must be there, or its being
    // dropped later would prove nothing.
    ASSERT_TRUE(test::waitUntil([&] { return !pane->index().files().empty(); }));
    EXPECT_EQ(pane->index().scannedRoot(), root());

    // A new folder opens nothing.
    std::unique_ptr<QMenu> header(pane->fileTree()->headerMenu());
    test::triggerMenuItem(*header, QStringLiteral("New Folder…"));
    EXPECT_TRUE(pane->nameSheet()->field()->text().isEmpty());
    answerNameSheet(QStringLiteral("lib"));
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("lib"))).isDir());
    EXPECT_TRUE(current().editorFiles.isEmpty());

    QTest::mouseClick(pane->fileTree()->newFileButton(), Qt::LeftButton);
    ASSERT_NE(pane->nameSheet(), nullptr);
    EXPECT_TRUE(pane->nameSheet()->field()->text().isEmpty());
    answerNameSheet(QStringLiteral("n.ts"));
    const QString created = at(QStringLiteral("n.ts"));
    EXPECT_TRUE(QFileInfo::exists(created));
    EXPECT_EQ(current().editorFiles, QStringList {created});
    EXPECT_EQ(pane->selectedPath(), created);
    EXPECT_EQ(shownText(), document(created)->contentView());
    EXPECT_TRUE(test::waitUntil([&] { return pane->fileTree()->list()->rowIndex(created) >= 0; }));
    // Creating the file dropped the list, which now lacks n.ts.
    EXPECT_FALSE(pane->index().scannedRoot().has_value());

    store.setPresentingQuickOpen(true);
    ASSERT_NE(pane->quickOpen(), nullptr);
    auto* sheet = static_cast<QuickOpenSheet*>(pane->quickOpen()->content());
    // The two results are old.ts and n.ts, so the list was made again after the change; the empty
    // folder adds none.
    ASSERT_TRUE(test::waitUntil([&] { return sheet->results().size() == 2; }));
    EXPECT_EQ(pane->index().scannedRoot(), root());
}

TEST_F(Pane, TheTreesChangesRunOffTheWindowsThreadAndShowOnceTheyAreMade)
{
    const QString a = put(QStringLiteral("a.txt"), "a\n");
    put(QStringLiteral("doomed.txt"));
    openInStore(a);
    showPane();
    // Each change waits for the pool while the window's thread turns: nothing is made, opened or closed yet.
    auto held = std::make_unique<test::ThreadPoolHold>(HostFiles::waitingPool());
    QTest::mouseClick(pane->fileTree()->newFileButton(), Qt::LeftButton);
    // Only types the name: answerNameSheet would wait for the pool, which cannot finish while it
    // is held.
    typeIntoNameSheet(QStringLiteral("n.ts"));
    // Runs what is already queued for this thread, so the checks below would see a change made too
    // early.
    ASSERT_TRUE(test::waitForQueuedCalls());
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("n.ts"))));
    EXPECT_EQ(current().editorFiles, QStringList {a});
    held.reset();
    // The store lists the file after the host has answered, so once it is listed the file must
    // exist as well.
    ASSERT_TRUE(test::waitUntil([&] { return current().editorFiles.contains(at(QStringLiteral("n.ts"))); }));
    EXPECT_TRUE(QFileInfo::exists(at(QStringLiteral("n.ts"))));
    EXPECT_EQ(pane->selectedPath(), at(QStringLiteral("n.ts")));

    // The same three steps for a rename: held, the old file still stands and is still open;
    // released, the new path takes its place.
    held = std::make_unique<test::ThreadPoolHold>(HostFiles::waitingPool());
    std::unique_ptr<QMenu> menu(pane->fileTree()->rowMenu({a, QStringLiteral("a.txt"), false}));
    test::triggerMenuItem(*menu, QStringLiteral("Rename…"));
    typeIntoNameSheet(QStringLiteral("z.txt"));
    ASSERT_TRUE(test::waitForQueuedCalls());
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(current().editorFiles.contains(a));
    held.reset();
    ASSERT_TRUE(test::waitUntil([&] { return current().editorFiles.contains(at(QStringLiteral("z.txt"))); }));
    EXPECT_FALSE(current().editorFiles.contains(a));
    EXPECT_FALSE(QFileInfo::exists(a));

    held = std::make_unique<test::ThreadPoolHold>(HostFiles::waitingPool());
    // Replaces the last menu, which the test owns, with one for the file's new name.
    menu.reset(pane->fileTree()->rowMenu({at(QStringLiteral("z.txt")), QStringLiteral("z.txt"), false}));
    test::triggerMenuItem(*menu, QStringLiteral("Move to Trash"));
    answerTrashQuestion(QStringLiteral("Move to Trash"));
    ASSERT_TRUE(test::waitForQueuedCalls());
    EXPECT_TRUE(QFileInfo::exists(at(QStringLiteral("z.txt"))));
    EXPECT_TRUE(current().editorFiles.contains(at(QStringLiteral("z.txt"))));
    held.reset();
    ASSERT_TRUE(test::waitUntil([&] { return !current().editorFiles.contains(at(QStringLiteral("z.txt"))); }));
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("z.txt"))));

    // A pane closed while its change waits: the change is made, and its answer acts on nothing.
    held = std::make_unique<test::ThreadPoolHold>(HostFiles::waitingPool());
    QTest::mouseClick(pane->fileTree()->newFileButton(), Qt::LeftButton);
    typeIntoNameSheet(QStringLiteral("late.ts"));
    ASSERT_TRUE(test::waitForQueuedCalls());
    // The order is the point: the pane goes while its change still waits, and the pool is let go
    // afterwards, so the answer comes back with no pane to receive it.
    pane.reset();
    held.reset();
    treeChangesLanded();
    EXPECT_TRUE(QFileInfo::exists(at(QStringLiteral("late.ts"))));
    EXPECT_FALSE(current().editorFiles.contains(at(QStringLiteral("late.ts"))));
}

TEST_F(Pane, QuickOpenOpensTheChosenFileInThePaneAndRevealsIt)
{
    const QString deep = put(QStringLiteral("src/app/store.ts"));
    put(QStringLiteral("README.md"));
    showPane();
    store.setPresentingQuickOpen(true);
    ASSERT_NE(pane->quickOpen(), nullptr);
    auto* sheet = static_cast<QuickOpenSheet*>(pane->quickOpen()->content());
    ASSERT_TRUE(test::waitUntil([&] { return sheet->results().size() == 2; }));
    // The letters match in order with gaps: "s" from src, "ap" from app and "st" from store.
    // README.md holds no "s", so one result is left.
    QTest::keyClicks(sheet->field(), QStringLiteral("sapst"));
    ASSERT_TRUE(test::waitUntil([&] { return sheet->results().size() == 1; }));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    EXPECT_FALSE(store.isPresentingQuickOpen());
    EXPECT_EQ(current().editorFiles, QStringList {deep});
    // The folders src and src/app are opened and listed before the row exists, so the reveal shows
    // up later than the open file.
    ASSERT_TRUE(test::waitUntil([&] { return pane->fileTree()->list()->rowIndex(deep) >= 0; }));
    QApplication::processEvents();
    EXPECT_EQ(pane->quickOpen(), nullptr);
}

TEST_F(Pane, SelectingATabChecksItsFileAndRevealsItInTheTree)
{
    const QString b = put(QStringLiteral("src/x/b.txt"), "b\n");
    const QString c = put(QStringLiteral("c.txt"), "c\n");
    openInStore(b);
    openInStore(c);
    showPane();
    // A negative row means the tree does not show the file: c is selected and the folder src is
    // still closed.
    EXPECT_LT(pane->fileTree()->list()->rowIndex(b), 0);
    EditorTab* tab = pane->tabBar()->tab(b);
    QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(15, tab->height() / 2));
    EXPECT_EQ(current().selectedEditorFile, b);
    ASSERT_TRUE(test::waitUntil([&] { return pane->fileTree()->list()->rowIndex(b) >= 0; }));
    // Revealing opens the folders on the way as well, down to the one that holds the file.
    EXPECT_TRUE(pane->tree().expanded().contains(at(QStringLiteral("src/x"))));
}

TEST_F(Pane, ClosingADirtyTabAsksAndCancelKeepsIt)
{
    const QString a = put(QStringLiteral("a.txt"), "a\n");
    const QString b = put(QStringLiteral("b.txt"), "b\n");
    openInStore(a);
    openInStore(b);
    // Opening b selected it, so a is selected again to have the edited file on screen.
    store.selectEditorFile(a, project.id);
    showPane();
    document(a)->setText(QStringLiteral("edited\n"));
    QStringList asked;
    auto answer = AppActions::UnsavedAnswer::cancel;
    // The handler holds its locals by reference: it notes each question in asked, and changing
    // answer later changes what the next question gets.
    AppActions::unsavedQuestion() = [&](const QStringList& names) {
        asked << names;
        return answer;
    };
    // Under the pointer the unsaved dot gives way to the close button.
    EditorTab* tab = pane->tabBar()->tab(a);
    EXPECT_FALSE(tab->closeButton()->isVisible());
    QTest::mouseMove(tab, tab->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return tab->closeButton()->isVisible(); }));
    QTest::mouseClick(tab->closeButton(), Qt::LeftButton);
    EXPECT_EQ(asked, QStringList {"a.txt"});
    EXPECT_EQ(current().editorFiles, (QStringList {a, b}));
    EXPECT_TRUE(document(a)->isDirty());

    // "Close Others" from b asks the same.
    std::unique_ptr<QMenu> menu(pane->tabBar()->tabMenu(b));
    test::triggerMenuItem(*menu, QStringLiteral("Close Others"));
    // A second entry for the same file shows that the menu's way of closing asks too, and Cancel
    // again keeps both tabs.
    EXPECT_EQ(asked, (QStringList {"a.txt", "a.txt"}));
    EXPECT_EQ(current().editorFiles, (QStringList {a, b}));

    answer = AppActions::UnsavedAnswer::dontSave;
    pane->closeTab(a);
    EXPECT_EQ(current().editorFiles, QStringList {b});
    // The edits are given up with the tab, and the file keeps what it held before.
    EXPECT_EQ(read(a), QByteArray("a\n"));
}

// Closing the tab loses nothing while another project still lists the file: the document stays
// open with its edits, so there is nothing to ask.
TEST_F(Pane, ADirtyFileAnotherProjectListsClosesWithoutAsking)
{
    const QString a = put(QStringLiteral("a.txt"), "a\n");
    const QDir other(at(QStringLiteral("sub")));
    QDir().mkpath(other.path());
    const Project second = store.addProject(other.path());
    openInStore(a);
    store.openEditorFile(a, second.id);
    showPane();
    document(a)->setText(QStringLiteral("edited\n"));
    bool asked = false;
    AppActions::unsavedQuestion() = [&](const QStringList&) {
        asked = true;
        // If the question did come, this answer would also keep the tab, so the list check below
        // would fail too.
        return AppActions::UnsavedAnswer::cancel;
    };
    pane->closeTab(a);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(current().editorFiles.isEmpty());
    ASSERT_NE(document(a), nullptr);
    EXPECT_TRUE(document(a)->isDirty());
}

TEST_F(Pane, ColumnsResizeWithinTheirBoundsAndAreRemembered)
{
    // Wide enough for the columns at their largest: 420 and 560 leave 420 of the 1400 for the
    // text.
    showPane({1400, 700});
    EditorPaneSettings& settings = EditorPaneSettings::shared();
    EXPECT_EQ(pane->fileTree()->width(), 220);
    // The sidebar starts at 220, so 400 to the left would be below zero and stops at 150; 600 to
    // the right from there would be 750 and stops at 420.
    drag(pane->sidebarHandle(), -400);
    EXPECT_EQ(settings.sidebarWidth(), 150);
    EXPECT_EQ(Defaults::standard().storedDouble(QStringLiteral("editorSidebarWidth")), 150);
    drag(pane->sidebarHandle(), 600);
    EXPECT_EQ(settings.sidebarWidth(), 420);
    // The setting changes with the drag and the column follows with the next layout, so the width
    // is waited for.
    EXPECT_TRUE(test::waitUntil([&] { return pane->fileTree()->width() == 420; }));

    // The agent column opens from its button; dragging right narrows it.
    EXPECT_FALSE(pane->agentColumn()->isVisible());
    QTest::mouseClick(pane->tabBar()->agentButton(), Qt::LeftButton);
    EXPECT_EQ(Defaults::standard().storedBool(QStringLiteral("editorShowsAgent")), true);
    ASSERT_TRUE(test::waitUntil([&] { return pane->agentColumn()->width() == 320; }));
    // The handle lies on the column's left side, which turns the sign around: 320 less 500 stops
    // at 260, and 260 plus 600 stops at 560.
    drag(pane->agentHandle(), 500);
    EXPECT_EQ(settings.agentWidth(), 260);
    drag(pane->agentHandle(), -600);
    EXPECT_EQ(settings.agentWidth(), 560);
    EXPECT_EQ(Defaults::standard().storedDouble(QStringLiteral("editorAgentWidth")), 560);
    EXPECT_TRUE(test::waitUntil([&] { return pane->agentColumn()->width() == 560; }));

    QTest::mouseClick(pane->tabBar()->sidebarButton(), Qt::LeftButton);
    EXPECT_EQ(Defaults::standard().storedBool(QStringLiteral("editorShowsSidebar")), false);
    EXPECT_FALSE(pane->fileTree()->isVisible());
    // The menu's command flips the same value.
    settings.setShowsAgent(!settings.showsAgent());
    ASSERT_TRUE(test::waitUntil([&] { return !pane->agentColumn()->isVisible(); }));
}

TEST_F(Pane, TheAgentIsToldTheShownDocumentsSituation)
{
    const QString a = put(QStringLiteral("src/a.txt"), "one\ntwo\n");
    EditorAgentContext context(project.id, root());
    // An id the store does not know gives no note, whatever the folder.
    EXPECT_EQ(EditorAgentContext(QUuid::createUuid(), root()).note(), std::nullopt);
    EXPECT_EQ(context.note(), std::nullopt); // no open file
    openInStore(a);
    EXPECT_EQ(context.note(), std::nullopt); // its document is not open
    showPane();
    ASSERT_NE(document(a), nullptr);
    EXPECT_EQ(context.note(), document(a)->situationNote(root()));
    EXPECT_TRUE(context.note()->startsWith(QStringLiteral("Open file: src/a.txt")));
    // The pane hands the same provider to the project's editor chat.
    AgentChat& chat = AgentChat::chat(AgentChat::Context::editor(project.id));
    // The chat holds a function and not a finished note, so it tells the situation at the time it
    // is asked.
    ASSERT_TRUE(chat.situation);
    EXPECT_EQ(chat.situation(), context.note());
    EXPECT_TRUE(AgentChat::compose(chat.situation(), QStringLiteral("Go"), AgentChat::Context::Kind::editor)
                    .startsWith(QStringLiteral("<editor-context>\n")));
    // Without a live store there is no note.
    pane.reset();
    {
        // The second store becomes the current one when it is built and leaves none when it ends,
        // although the fixture's own store still lives.
        ProjectStore other(m_dir.filePath(QStringLiteral(".other.json")));
    }
    EXPECT_EQ(ProjectStore::current(), nullptr);
    EXPECT_EQ(context.note(), std::nullopt);
}

TEST_F(Pane, TheStatusBarFollowsTheCaretAndTheUnsavedState)
{
    const QString a = put(QStringLiteral("a.json"), "ab\ncd\n");
    openInStore(a);
    showPane();
    EditorDocument* doc = document(a);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(pane->statusBar()->shownTexts(), (QStringList {"a.json", "Ln 1, Col 1", "Spaces: 2", "JSON"}));
    QTest::keyClick(doc->textView(), Qt::Key_Down);
    QTest::keyClick(doc->textView(), Qt::Key_End);
    // Columns count from 1, so the end of "cd" is column 3, and the "!" typed there moves the
    // caret to column 4.
    EXPECT_EQ(pane->statusBar()->shownTexts()[1], QStringLiteral("Ln 2, Col 3"));
    EXPECT_FALSE(pane->statusBar()->unsavedDot()->isVisible());
    QTest::keyClicks(doc->textView(), QStringLiteral("!"));
    EXPECT_EQ(pane->statusBar()->shownTexts()[1], QStringLiteral("Ln 2, Col 4"));
    EXPECT_TRUE(pane->statusBar()->unsavedDot()->isVisible());
    // The tab and the status bar show the unsaved state each in its own dot; this is the tab's.
    EXPECT_EQ(pane->tabBar()->tab(a)->trailing(), EditorTab::Trailing::dot);
    ASSERT_TRUE(test::saveAndWait(*doc));
    EXPECT_FALSE(pane->statusBar()->unsavedDot()->isVisible());
    EXPECT_EQ(read(a), QByteArray("ab\ncd!\n"));
}

TEST_F(Pane, ATabClosesOnlyOnceItsSaveAnswersWritten)
{
    // A server's write answers after the close asked for it: a failed one keeps the tab and its edits.
    const QString id = QStringLiteral("pane-saving-server");
    const QString path = QStringLiteral("/srv/app/a.txt");
    // The fake server keeps its files under the test's folder, so its path /srv/app/a.txt is this
    // file and can be read back directly.
    put(QStringLiteral("srv/app/a.txt"), "a\n");
    auto server = std::make_shared<test::FakeRemoteHost>(id, root());
    const Project remote = addServerProject(id, server, ProjectViewMode::editor);
    store.openEditorFile(path, remote.id);
    // Built by hand, since showPane would show the local project.
    pane = std::make_unique<EditorPaneView>(store, *store.project(remote.id), QStringLiteral("token"));
    pane->resize(1000, 600);
    pane->show();
    ASSERT_TRUE(test::waitUntil([&] {
        EditorDocument* opened = EditorRegistry::shared().find(id, path);
        return opened && opened->text() == QStringLiteral("a\n");
    }));
    // Becomes null if the registry closes the document, so the test can tell a lost document from
    // a kept one without touching freed memory.
    QPointer<EditorDocument> doc = EditorRegistry::shared().find(id, path);
    doc->setText(QStringLiteral("edited\n"));
    AppActions::unsavedQuestion() = [](const QStringList&) { return AppActions::UnsavedAnswer::save; };
    // Atomic, as the server's write may run on another thread while the test changes the value.
    std::atomic<bool> refuse = true;
    server->beforeWrite = [&](const QString& written) {
        if (refuse)
            throw HostError::permissionDenied(written);
    };

    pane->closeTab(path);
    // Ends on either outcome, a closed document or a reported failure; the checks below then tell
    // which one it was.
    ASSERT_TRUE(test::waitUntil([&] { return !doc || doc->saveError().has_value(); }));
    EXPECT_EQ(store.project(remote.id)->editorFiles, QStringList {path}) << "a failed save is not reported done";
    ASSERT_TRUE(doc) << "the document was closed";
    EXPECT_EQ(EditorRegistry::shared().find(id, path), doc.data());
    EXPECT_TRUE(doc->isDirty());
    EXPECT_EQ(read(at(QStringLiteral("srv/app/a.txt"))), QByteArray("a\n"));

    refuse = false;
    pane->closeTab(path);
    // The same close succeeds once the write is let through, and only then does the tab leave the
    // list.
    EXPECT_TRUE(test::waitUntil([&] { return store.project(remote.id)->editorFiles.isEmpty(); }));
    EXPECT_EQ(read(at(QStringLiteral("srv/app/a.txt"))), QByteArray("edited\n"));
    // The hook refers to the local refuse, so it is taken off before that goes out of scope.
    server->beforeWrite = {};
    pane.reset();
    // The closed file is no longer in the store's list, which TearDown goes by, so its document is
    // closed by name. The connection is shared by the whole program and is ended last.
    EditorRegistry::shared().close(id, path);
    HostRegistry::shared().setConnection(id, {HostConnectionState::Kind::disconnected});
}

TEST_F(Pane, AServersProjectOffersTheFileManagerNowhereButCopiesPaths)
{
    const QString id = QStringLiteral("pane-server");
    put(QStringLiteral("srv/app/src/a.ts"), "a\n");
    put(QStringLiteral("srv/app/blob.bin"), QByteArray("x\0y", 3));
    auto server = std::make_shared<test::FakeRemoteHost>(id, root());
    const Project remote = addServerProject(id, server, ProjectViewMode::editor);
    store.openEditorFile(QStringLiteral("/srv/app/blob.bin"), remote.id);

    pane = std::make_unique<EditorPaneView>(store, *store.project(remote.id), QStringLiteral("token"));
    pane->resize(1000, 600);
    pane->show();
    ASSERT_TRUE(test::waitUntil([&] { return !pane->fileTree()->list()->rows().empty(); }));
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<UnreadableFileView*>(pane->shownEditorView()); }));
    // On this machine the same view has the button; a server's file has no place in the local file
    // manager.
    EXPECT_EQ(qobject_cast<UnreadableFileView*>(pane->shownEditorView())->revealButton(), nullptr);

    // Gathers the menus of the tree's header, each listed row and the tab. The tab's menu is added
    // last, so back() finds it below.
    std::vector<std::unique_ptr<QMenu>> menus;
    menus.emplace_back(pane->fileTree()->headerMenu());
    for (const FileTreeList::Row& row : pane->fileTree()->list()->rows())
        menus.emplace_back(pane->fileTree()->rowMenu(row.node));
    menus.emplace_back(pane->tabBar()->tabMenu(QStringLiteral("/srv/app/blob.bin")));
    for (const auto& menu : menus)
        EXPECT_FALSE(test::menuTexts(*menu).contains(QStringLiteral("Show in File Manager")));
    test::triggerMenuItem(*menus.back(), QStringLiteral("Copy Relative Path"));
    // Relative to the project's folder /srv/app, which leaves just the name.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("blob.bin"));
    pane.reset();
    EditorRegistry::shared().close(id, QStringLiteral("/srv/app/blob.bin"));
    HostRegistry::shared().setConnection(id, {HostConnectionState::Kind::disconnected});
}

TEST_F(Pane, TheAgentButtonShowsTheEditorAgentAtWork)
{
    showPane();
    EXPECT_FALSE(pane->tabBar()->state().agentIsRunning);
    AgentChat& chat = AgentChat::chat(AgentChat::Context::editor(project.id));
    // The chat outlives the test (the pane holds it): so does what records its starts.
    static test::ScriptedTurns turns;
    // Being static, the record may hold turns from an earlier run of this test, and the count
    // below must start at zero.
    turns.started.clear();
    turns.attach(chat);
    ASSERT_TRUE(pane->agentView());
    EXPECT_EQ(&pane->agentView()->chat(), &chat) << "the agent column shows the project's editor chat";
    EXPECT_EQ(pane->agentView()->shownTint(), systemColor(project.tint, pane->agentView()->palette()))
        << "in the project's tint";
    chat.ask(QStringLiteral("What does this file do?"));
    ASSERT_EQ(turns.started.size(), 1u);
    EXPECT_TRUE(pane->tabBar()->state().agentIsRunning);
    // Running and open are separate: the button shows the work although the column is closed.
    EXPECT_FALSE(pane->tabBar()->state().agentIsOpen);
    // Text alone does not end the turn; the closing line after it does, and the button comes to
    // rest.
    turns.feed(test::ClaudeLines::says(QStringLiteral("m1"), QStringLiteral("It keeps the blob.")));
    turns.feed(test::ClaudeLines::done());
    EXPECT_FALSE(pane->tabBar()->state().agentIsRunning);
}
