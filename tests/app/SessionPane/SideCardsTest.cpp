// The editor and changes cards as the session pane places them.

#include "tests/app/SessionPane/SessionPaneFixture.h"
#include "tests/app/Editor/EditorDocumentWaits.h"
#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Views/Composer/HarnessChip.h"
#include "app/Views/EditorCard/HarnessEditorPanel.h"
#include "app/Views/EditorPane/EditorAreaFrame.h"
#include "app/Views/EditorPane/EditorTabBar.h"
#include "app/Views/EditorPane/FileTreeView.h"
#include "app/Widgets/SymbolButton.h"
#include "app/Views/SessionPane/HarnessPanelColumn.h"
#include "app/Views/SessionPane/PanelCard.h"

#include "app/Changes/ChangesModel.h"
#include "app/Views/ChangesCard/HarnessChangesPanel.h"
#include "app/Views/Changes/ChangesPanel.h"

#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QHBoxLayout>
#include <QProcess>
#include <QFile>

using namespace mirovanti;
using namespace mirovanti::test;
using SideCardPanel = HarnessPanels::Panel;

namespace {

// Adds helpers to the pane fixture for finding and clicking cards by ID, and for building small
// git repositories whose edits the Changes card can count.
class SideCards : public SessionPaneFixture {
protected:
    // Takes the result of a qobject_cast directly, so a column whose top is not a pile arrives as
    // null and fails here. That failure ends only this helper; a caller that must stop wraps the
    // call in ASSERT_NO_FATAL_FAILURE. A missing card is recorded without being fatal.
    static void clickCard(PanelPile* pile, const QString& id)
    {
        ASSERT_TRUE(pile);
        for (PanelCard* card : pile->cards())
            if (card->face().id == id) {
                QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
                // Returns straight after the click, since opening a card can change the pile this
                // loop is walking through.
                return;
            }
        ADD_FAILURE() << "no card " << id.toStdString();
    }

    static void runGit(const QString& folder, const QStringList& arguments)
    {
        QProcess git;
        git.setWorkingDirectory(folder);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Names and addresses come from the environment, so commits work on a machine where git
        // has no identity configured.
        for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"})
            environment.insert(QString::fromLatin1(name), QStringLiteral("Test"));
        for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"})
            environment.insert(QString::fromLatin1(name), QStringLiteral("t@example.com"));
        git.setProcessEnvironment(environment);
        git.start(QStringLiteral("/usr/bin/git"), arguments);
        // Also false when git could not be started, so the exit code below is read only from a run
        // that finished.
        ASSERT_TRUE(git.waitForFinished(30000));
        ASSERT_EQ(git.exitCode(), 0) << arguments.join(u' ').toStdString() << git.readAllStandardError().toStdString();
    }

    // Opening for writing empties an existing file first, so a shorter text leaves no remains of
    // the old one. The file is closed on return, before git or an editor looks at it.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // The composer's model chip shows the model's name whole, not cut to its first letter.
    static ::testing::AssertionResult modelNameWhole(HarnessPaneView& view)
    {
        const HarnessChip* chip = view.threadView()->composer()->modelChip();
        if (!chip)
            return ::testing::AssertionFailure() << "no model chip";
        // Either sign is enough to fail: the chip has switched to its compact form, or it is laid
        // out narrower than its label needs.
        if (chip->isCompact() || chip->width() < chip->labelledWidth())
            return ::testing::AssertionFailure() << "the model chip is " << chip->width() << " wide, its name needs "
                                                 << chip->labelledWidth();
        return ::testing::AssertionSuccess();
    }

    // Searches the whole pane, so it finds the card wherever the current width puts it. Visibility
    // is judged relative to the view, which skips cards inside hidden parts of the pane. Returns
    // null when none is in sight.
    static PanelCard* visibleCard(HarnessPaneView& view, const QString& id)
    {
        for (PanelCard* card : view.findChildren<PanelCard*>())
            if (card->face().id == id && card->isVisibleTo(&view))
                return card;
        return nullptr;
    }
};

} // namespace

TEST_F(SideCards, ClickingTheEditorCardOpensTheEditorWithItsFilesAndFoldingPutsItBack)
{
    QDir().mkpath(projectPath());
    const QString file = projectPath() + QStringLiteral("/notes.txt");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("hello\n");
    // Closed by hand because the QFile lives until the end of the test, and its buffered bytes
    // must be on disk before the editor loads the file.
    out.close();

    HarnessPaneView& view = pane({1320, 780});
    settle(view);
    // The top of the right column tells the state: a pile while the cards are folded, the editor
    // panel once it is open. The casts in this test rely on that.
    clickCard(qobject_cast<PanelPile*>(view.rightColumn()->top()), QStringLiteral("editor"));
    settle(view);
    EXPECT_TRUE(layout().open.contains(SideCardPanel::editor));
    auto* card = qobject_cast<HarnessEditorPanel*>(view.rightColumn()->top());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->shownEditorView()->objectName(), QStringLiteral("editorCardEmpty"));

    // A file opened elsewhere for the project shows here.
    store.openEditorFile(file, project.id);
    // Two waits, because the document becomes the selected one before its text has finished
    // loading.
    ASSERT_TRUE(waitUntil([&] { return card->selectedDocument() != nullptr; }));
    ASSERT_TRUE(test::waitForLoad(*card->selectedDocument()));
    EXPECT_EQ(card->selectedDocument()->text(), QStringLiteral("hello\n"));

    // Widened, the card is made again in its wide form with the tree beside the editor.
    card->wideButton()->click();
    settle(view);
    EXPECT_EQ(layout().wide, SideCardPanel::editor);
    // Fetched again because the pointer taken before the widening belongs to the card that was
    // replaced.
    card = qobject_cast<HarnessEditorPanel*>(view.rightColumn()->top());
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->fileTree()->isVisible());

    card->foldButton()->click();
    settle(view);
    EXPECT_FALSE(layout().open.contains(SideCardPanel::editor));
    EXPECT_TRUE(qobject_cast<PanelPile*>(view.rightColumn()->top()));
    // The registry is shared by the whole process, so a document left open would still be there
    // for the next test.
    EditorRegistry::shared().close(file);
}

TEST_F(SideCards, TheChangesCardCountsTheWorkingFoldersEditedFilesAndOpensOnChanges)
{
    const QString folder = projectPath();
    QDir().mkpath(folder);
    // Naming the branch keeps the repository independent of the default branch set on the machine.
    runGit(folder, {"init", "--quiet", "-b", "main"});
    writeFile(folder + "/a.txt", "a\n");
    writeFile(folder + "/b.txt", "b\n");
    runGit(folder, {"add", "."});
    runGit(folder, {"commit", "--quiet", "-m", "base"});
    // Both files differ from the commit now, which is where the count of 2 below comes from.
    writeFile(folder + "/a.txt", "a2\n");
    writeFile(folder + "/b.txt", "b2\n");

    // The model is shared by project and folder: the card opened further down must hold this same
    // object, so refreshing it here also feeds the card and its tile.
    ChangesModel& model = ChangesModel::model(project, folder);
    for (const QSize size : {QSize(1320, 780), QSize(900, 700)}) {
        HarnessPaneView& view = pane(size);
        settle(view);
        PanelCard* folded = visibleCard(view, QStringLiteral("changes"));
        ASSERT_TRUE(folded) << size.width();
        // Asks for a reading at once instead of waiting for the next automatic one. The generous
        // limit leaves time for git to run.
        model.refresh();
        ASSERT_TRUE(waitUntil([&] { return folded->countText() == "2"; }, 20000)) << size.width();
        EXPECT_EQ(folded->values().help, "Open Changes");
        QTest::mouseClick(folded, Qt::LeftButton, {}, folded->rect().center());
        settle(view);
        // Looked up in the whole view, so the test need not know which part of the pane holds the
        // card at this size.
        auto* card = view.findChild<HarnessChangesPanel*>();
        ASSERT_TRUE(card) << size.width();
        EXPECT_EQ(card->model(), &model);
        EXPECT_EQ(card->content()->tab(), ChangesTab::changes);
        EXPECT_TRUE(model.isAutoRefreshing());
        // Taken while the card is open, as the figure to compare with after folding. Only the drop
        // matters, not the exact number of onlookers.
        const int lookingWithCard = model.visibleCount();
        card->foldButton()->click();
        settle(view);
        // The card no longer looks; the tile, still on screen, keeps its count fresh.
        EXPECT_LT(model.visibleCount(), lookingWithCard) << size.width();
        EXPECT_TRUE(model.isAutoRefreshing()) << size.width();
        // The open state is kept in the shared panels object under the conversation's ID, not in
        // the view, so it is cleared before the next size starts.
        HarnessPanels::shared().setOpen(SideCardPanel::changes, false, current().id);
        settle(view);
    }

    // Restores both files to the commit, leaving nothing to count.
    runGit(folder, {"checkout", "--quiet", "--", "."});
    HarnessPaneView& view = pane({1320, 780});
    settle(view);
    model.refresh();
    // Both conditions are needed: the list must have been emptied and the refresh that did so must
    // be over.
    ASSERT_TRUE(waitUntil([&] { return !model.isRefreshing() && model.files().empty(); }, 20000));
    PanelCard* folded = visibleCard(view, QStringLiteral("changes"));
    ASSERT_TRUE(folded);
    // With no edited files the tile shows no count at all, rather than a zero.
    EXPECT_EQ(folded->countText(), "");
}

// A local project's session that no terminal was opened for is no terminal to count.
TEST_F(SideCards, TheTerminalCardCountsOnlyTerminalsThatRun)
{
    ASSERT_TRUE(store.addSession(SessionSpec::Kind::claude(), std::nullopt, std::nullopt, project.id));
    // The project is read again from the store so that it includes the session just added; the
    // size check below confirms it. Without that session the blank count would prove nothing.
    project = *store.project(project.id);
    ASSERT_EQ(project.sessions.size(), 1u);
    HarnessPaneView& view = pane({1320, 780});
    settle(view);
    PanelCard* folded = visibleCard(view, QStringLiteral("terminal"));
    ASSERT_TRUE(folded);
    EXPECT_EQ(folded->countText(), "");
}

TEST_F(SideCards, PictureOfTheWideEditorCardBesideTheChangesCard)
{
    const QString folder = projectPath();
    QDir().mkpath(folder + "/src");
    runGit(folder, {"init", "--quiet", "-b", "main"});
    writeFile(folder + "/README.md", "# Atlas\n");
    writeFile(folder + "/src/main.cpp", "int main()\n{\n    return 0;\n}\n");
    runGit(folder, {"add", "."});
    runGit(folder, {"commit", "--quiet", "-m", "base"});
    // This is the first of the two edited files; the second comes later, when main.cpp is
    // rewritten on disk.
    writeFile(folder + "/README.md", "# Atlas\n\nA small project.\n");
    const QString main = folder + "/src/main.cpp";
    store.openEditorFile(folder + "/README.md", project.id);
    store.openEditorFile(main, project.id);

    QWidget pair;
    auto* row = new QHBoxLayout(&pair);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    // Bindings with a constant answer and a setter that does nothing, so the panels keep their
    // form for the pictures whatever they try to set.
    const auto fixed = [](bool value) { return PanelBinding {[value] { return value; }, [](bool) {}}; };
    auto* changes = new HarnessChangesPanel(store, *store.project(project.id), folder, fixed(true), fixed(false));
    changes->setFixedWidth(340);
    row->addWidget(changes);
    auto* editor = new HarnessEditorPanel(store, *store.project(project.id), fixed(true), fixed(true));
    // The stretch factor gives the editor all the width that the fixed 340 of the Changes card
    // leaves over.
    row->addWidget(editor, 1);
    pair.resize(1180, 520);
    pair.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pair));

    EditorDocument* doc = EditorRegistry::shared().document(main);
    ASSERT_TRUE(doc);
    // The conflict needs both sides: an unsaved edit in the document here, and different text
    // written to the same file next.
    doc->setText("// mine\n" + doc->text());
    writeFile(main, "int main() {}\n");
    QFile stamp(main);
    ASSERT_TRUE(stamp.open(QIODevice::ReadWrite));
    // Moves the file's time 30 seconds ahead, so the change is seen even if the write falls within
    // the same clock step as the earlier one. Opening for reading and writing keeps the contents,
    // which a plain write would empty.
    ASSERT_TRUE(stamp.setFileTime(QDateTime::currentDateTimeUtc().addSecs(30), QFileDevice::FileModificationTime));
    stamp.close();
    // Runs the check directly, so the test does not hang on a file watcher's timing.
    doc->checkForExternalChange();
    ASSERT_TRUE(waitUntil([&] { return editor->conflictBanner() != nullptr; }));
    // The two are README.md and main.cpp. Waiting for the refresh to end as well keeps the list
    // from changing between the pictures.
    ASSERT_TRUE(waitUntil([&] { return changes->model()->files().size() == 2 && !changes->model()->isRefreshing(); },
                          20000));
    // The file sits in the src folder, so it has a row only once the tree has listed and opened
    // that folder.
    ASSERT_TRUE(waitUntil([&] { return editor->fileTree()->list()->rowIndex(main) >= 0; }));
    // The documents take each scheme's colours, as a change of the appearance setting gives them.
    for (const auto& [scheme, suffix] : {std::pair {ColorScheme::light, "-light"}, {ColorScheme::dark, "-dark"}}) {
        applyColorScheme(scheme);
        // Lets the widgets take in the new scheme before the documents are recoloured and the
        // picture is taken.
        QApplication::processEvents();
        EditorRegistry::shared().applyAppearanceToAll();
        saveWidgetPicture(pair, QStringLiteral("side-cards-editor-wide-beside-changes") + QLatin1String(suffix));
        // Short of room the banner's sentence gives way, not its buttons nor the first line.
        pair.resize(pair.minimumSizeHint().width(), 520);
        saveWidgetPicture(pair, QStringLiteral("side-cards-editor-narrow-beside-changes") + QLatin1String(suffix));
        // Back to full width, so the dark round starts from the same size as the light one.
        pair.resize(1180, 520);
    }
    // The scheme applies to the whole application and would otherwise stay dark for the tests that
    // follow.
    applyColorScheme(ColorScheme::light);
    EditorRegistry::shared().applyAppearanceToAll();
    // The panels go first, so neither is still showing a document when the registry closes it.
    // Deleting them also takes them out of the parent on the stack, which therefore does not
    // delete them again.
    delete changes;
    delete editor;
    EditorRegistry::shared().close(main);
    EditorRegistry::shared().close(folder + "/README.md");
}

// From a wide window down to a narrow one, a docked Editor or Changes card, narrow and widened, is never
// narrower than it can be, its open file's tab in sight, and the thread beside it keeps its composer's
// model name whole; where both do not fit the pane turns to its strips.
TEST_F(SideCards, ADockedCardAndTheComposerBesideItEachKeepTheirLeastWidth)
{
    QDir().mkpath(projectPath());
    const QString file = projectPath() + QStringLiteral("/notes.txt");
    writeFile(file, "a line of notes that is long enough to wrap where the editor is narrow\n");
    store.openEditorFile(file, project.id);
    // Refreshes the fixture's project after the file was opened, before any pane is built.
    project = *store.project(project.id);

    struct Case {
        SideCardPanel panel;
        bool wide;
    };
    for (const Case c : {Case {SideCardPanel::editor, false}, Case {SideCardPanel::editor, true},
                         Case {SideCardPanel::changes, false}, Case {SideCardPanel::changes, true}}) {
        // The panel's name is also the ID on its card's face, so one string serves the click, the
        // trace and the picture names.
        const QString id = toString(c.panel);
        SCOPED_TRACE(id.toStdString() + (c.wide ? " wide" : ""));
        // Starts at the widest size, where both columns hold their piles and the card can be
        // opened and widened while docked.
        HarnessPaneView& view = pane({1600, 780});
        settle(view);
        // The Editor card lives in the right column and the Changes card in the left one.
        HarnessPanelColumn* column = c.panel == SideCardPanel::editor ? view.rightColumn() : view.leftColumn();
        ASSERT_NO_FATAL_FAILURE(clickCard(qobject_cast<PanelPile*>(column->top()), id));
        settle(view);
        if (c.wide) {
            auto* wide = c.panel == SideCardPanel::editor
                ? qobject_cast<HarnessEditorPanel*>(view.rightColumn()->top())->wideButton()
                : view.findChild<HarnessChangesPanel*>()->wideButton();
            QTest::mouseClick(wide, Qt::LeftButton);
            settle(view);
            ASSERT_EQ(layout().wide, c.panel);
        }
        // The same view is narrowed step by step, so each width also tests the change from the
        // layout before it.
        for (const int width : {1600, 1306, 1203, 1100, 1047, 1000, 944, 900, 860, 800, 761, 740, 700}) {
            SCOPED_TRACE(width);
            resizePane(view, width);
            settle(view);
            // Checked before the compact case is skipped, since the model's name must stay whole
            // beside the strips too.
            EXPECT_TRUE(modelNameWhole(view));
            if (view.isCompact())
                continue;
            // From here on the pane is docked, so the thread and the card share its width and each
            // has a least width to keep.
            EXPECT_GE(view.threadView()->width(), 420);
            // Looked up at every width, because a new layout may have made the card again.
            QWidget* card = c.panel == SideCardPanel::editor
                ? static_cast<QWidget*>(view.rightColumn()->top())
                : static_cast<QWidget*>(view.findChild<HarnessChangesPanel*>());
            ASSERT_TRUE(card);
            EXPECT_GE(card->width(), card->minimumSizeHint().width());
            if (auto* editor = qobject_cast<HarnessEditorPanel*>(card)) {
                EXPECT_GE(editor->findChild<EditorAreaFrame*>()->width(), EditorAreaFrame::leastWidth);
                // The tab can turn up after the resize has settled, so it is awaited before being
                // measured.
                ASSERT_TRUE(waitUntil([&] { return editor->tabBar()->tab(file) != nullptr; }));
                const QWidget* tab = editor->tabBar()->tab(file);
                // The visible region is clipped by the widgets around the tab, so equal widths
                // mean that neither side is scrolled or cut away.
                EXPECT_EQ(tab->visibleRegion().boundingRect().width(), tab->width()) << "the open file's tab in sight";
            }
            // Widened in a window of the default size, and at the narrowest pane that docks it.
            if (c.wide && (width == 860 || width == 944))
                saveWidgetPictures(view, QStringLiteral("side-cards-docked-%1-wide-%2").arg(id).arg(width));
        }
        // Width and open state belong to the conversation and outlast the view. Both are reset and
        // the panes dropped, so the next case starts folded and narrow.
        HarnessPanels::shared().setWide(c.panel, false, current().id);
        HarnessPanels::shared().setOpen(c.panel, false, current().id);
        panes.clear();
    }
    EditorRegistry::shared().close(file);
}

// In a window narrower than the default the Editor card opens in the sheet, and widened it would stay there:
// its widen toggle is off and says why. Where the wide card docks beside the thread (from a window of the
// default size up), the toggle docks it.
TEST_F(SideCards, TheEditorsWidenToggleSaysWhyWhereWideningWouldChangeNothing)
{
    const QString why = QStringLiteral("The window is too narrow to give Editor most of the pane beside the "
                                       "conversation: widen the window or fold the sidebar.");
    // At 800 the wide card cannot dock, while at 860 and 944 it can; the branches below follow
    // that split.
    for (const int width : {800, 860, 944}) {
        SCOPED_TRACE(width);
        HarnessPaneView& view = pane({width, 780});
        settle(view);
        // Depending on the width the folded cards sit either in the right strip or in the pile on
        // top of the right column.
        ASSERT_NO_FATAL_FAILURE(clickCard(view.isCompact() ? view.rightStrip()
                                                           : qobject_cast<PanelPile*>(view.rightColumn()->top()),
                                          QStringLiteral("editor")));
        settle(view);
        ASSERT_TRUE(view.isCompact()) << "narrow, the Editor card needs more than the pane has";
        ASSERT_TRUE(view.compactSheet());
        auto* card = view.compactSheet()->findChild<HarnessEditorPanel*>();
        ASSERT_TRUE(card);
        SymbolButton* toggle = card->wideButton();
        if (width == 800)
            saveWidgetPictures(view, QStringLiteral("side-cards-editor-sheet-widen-refused"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        settle(view);
        if (width == 800) {
            // The first press finds the wide card too wide to dock: the sheet keeps it narrow, made again.
            EXPECT_FALSE(layout().wide) << "the press changes nothing";
            EXPECT_TRUE(view.isCompact());
            ASSERT_TRUE(view.compactSheet());
            // The sheet was built again after the press, so both the card and its toggle have to
            // be fetched anew.
            card = view.compactSheet()->findChild<HarnessEditorPanel*>();
            ASSERT_TRUE(card);
            toggle = card->wideButton();
            EXPECT_FALSE(toggle->isEnabled());
            EXPECT_EQ(toggle->toolTip(), why);
            // A press on the disabled toggle must leave the layout as it was.
            QTest::mouseClick(toggle, Qt::LeftButton);
            settle(view);
            EXPECT_FALSE(layout().wide);
            saveWidgetPictures(view, QStringLiteral("side-cards-editor-sheet-widen-refused-clicked"));
        } else {
            // The same press that is refused at 800 takes the pane out of its compact form here,
            // moving the editor from the sheet to the right column.
            EXPECT_EQ(layout().wide, SideCardPanel::editor);
            EXPECT_FALSE(view.isCompact()) << "docked wide beside the thread";
            auto* docked = qobject_cast<HarnessEditorPanel*>(view.rightColumn()->top());
            ASSERT_TRUE(docked);
            // The wide column, less its padding, beside the thread at its 420 points.
            EXPECT_EQ(docked->width(), width - 420 - 10);
            EXPECT_EQ(view.threadView()->width(), 420);
            saveWidgetPictures(view, QStringLiteral("side-cards-editor-sheet-widened-docks"));
        }
        // Clears the state kept for the conversation, so the next width begins with a folded card
        // that is not widened.
        HarnessPanels::shared().setWide(SideCardPanel::editor, false, current().id);
        HarnessPanels::shared().setOpen(SideCardPanel::editor, false, current().id);
        panes.clear();
    }
}
