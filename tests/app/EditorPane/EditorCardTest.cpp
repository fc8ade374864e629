/*
 * Drives the session's editor card as a user would, with clicks and keys on a shown window, and
 * checks the outcome in three places: the widgets, the project in the store, and the bytes on
 * disk. Tests put files in the fixture's folder, open them in the store and then show a card.
 * Documents come from the shared registry and outlive a card, so several tests drop the card and
 * look at the document afterwards. Loading, saving and indexing finish later, which is why results
 * are waited for before they are compared.
 */
#include "app/Editor/CodeTextView.h"
#include "app/Editor/FileIndex.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Host/HostRegistry.h"
#include "app/Models/AppSettings.h"
#include "app/System/AppActions.h"
#include "app/Views/EditorCard/HarnessEditorPanel.h"
#include "app/Views/EditorHost/CodeEditorHost.h"
#include "app/Views/EditorPane/EditorPaneParts.h"
#include "app/Views/EditorPane/EditorPlaceholders.h"
#include "app/Views/EditorPane/EditorStatusBar.h"
#include "app/Views/EditorPane/EditorTabBar.h"
#include "app/Views/EditorPane/FileTreeView.h"
#include "app/Views/Sheets/QuickOpenSheet.h"
#include "app/Views/TerminalCard/SideCardFrame.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Widgets/SymbolButton.h"
#include "tests/app/EditorPane/EditorPaneFixture.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <sys/time.h>

using namespace mirovanti;

namespace {

// Owns the cards and the two flags they are bound to. A card reads and writes expanded and wide
// through closures over this fixture, so a test can set a flag beforehand, flip it under a living
// card, or see what a button wrote.
class EditorCard : public test::EditorPaneFixture {
protected:
    void SetUp() override
    {
        EditorPaneFixture::SetUp();
        project = store.addProject(root());
    }

    void TearDown() override
    {
        // The cards hold on to the store and may show registry documents, so they go before the
        // base fixture takes its own state down.
        cards.clear();
        EditorPaneFixture::TearDown();
    }

    // Makes one more card and returns it ready for input: exposed, with the open documents waited
    // for and pending events handled. The fixture keeps ownership, and the reference lasts until
    // the card is erased from cards. Earlier cards stay alive, so two can show the same project at
    // once.
    HarnessEditorPanel& showCard(QSize size = {420, 520})
    {
        auto card = std::make_unique<HarnessEditorPanel>(
            store, current(), PanelBinding {[this] { return expanded; }, [this](bool open) { expanded = open; }},
            PanelBinding {[this] { return wide; }, [this](bool value) { wide = value; }});
        card->resize(size);
        card->show();
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a
        // function that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(card.get()));
        cards.push_back(std::move(card));
        waitForOpenDocuments(current());
        QApplication::processEvents();
        return *cards.back();
    }

    // Fetches the project afresh from the store. The project member is a copy from the time it was
    // added, so its file list and selection do not follow later changes; its id is what counts.
    // The project must still exist, as the result is dereferenced unchecked.
    Project current() const { return *store.project(project.id); }
    // Looks a document up by path alone, and gives null while the registry has none for it, hence
    // the null checks in the tests.
    EditorDocument* document(const QString& path) const { return EditorRegistry::shared().document(path); }

    // The text widget the card currently hosts, or null when a placeholder is shown instead.
    // Comparing it with a document's contentView() tells which document is on screen.
    static QWidget* cardText(HarnessEditorPanel& card)
    {
        auto* host = qobject_cast<CodeEditorHost*>(card.shownEditorView());
        return host ? host->hosted() : nullptr;
    }

    // Texts of the "no file" placeholder, labels first and then buttons, whatever their place on
    // screen. The list is empty when something else is shown, so comparing it also proves that the
    // placeholder is up.
    static QStringList emptyTexts(HarnessEditorPanel& card)
    {
        QStringList texts;
        QWidget* shown = card.shownEditorView();
        if (!shown || shown->objectName() != QStringLiteral("editorCardEmpty"))
            return texts;
        for (QWidget* child : shown->findChildren<QWidget*>())
            if (auto* text = dynamic_cast<PaneText*>(child))
                texts << text->text();
        for (QAbstractButton* button : shown->findChildren<QAbstractButton*>())
            texts << button->text();
        return texts;
    }

    // Tooltips of the header's symbol buttons in child order. The test compares the whole list, so
    // a button that is added, removed or moved among the children shows up.
    static QStringList headerTips(HarnessEditorPanel& card)
    {
        QStringList tips;
        for (QWidget* child : card.frame()->headerWidget()->findChildren<QWidget*>())
            if (dynamic_cast<SymbolButton*>(child))
                tips << child->toolTip();
        return tips;
    }

    Project project;
    bool expanded = true;
    bool wide = false;
    // Held by pointer, so references from showCard() stay valid when the vector grows.
    std::vector<std::unique_ptr<HarnessEditorPanel>> cards;
};

} // namespace

TEST_F(EditorCard, WithoutOpenFilesItShowsNoFileOpenAndOpenAFileOpensQuickOpen)
{
    // The file exists but is not opened, so the card starts empty while Quick Open still has one
    // file to find.
    put(QStringLiteral("src/main.cpp"), "int main() {}\n");
    HarnessEditorPanel& card = showCard();
    EXPECT_EQ(emptyTexts(card), (QStringList {"No file open", "Open a file"}));
    EXPECT_FALSE(card.saveButton()->isEnabled());
    EXPECT_EQ(card.saveButton()->text(), QStringLiteral("Save"));
    EXPECT_EQ(headerTips(card), (QStringList {"Toggle file tree", "Open file…", "Give Editor most of the pane",
                                              "Fold away"}));
    EXPECT_FALSE(card.statusBar()->isVisible());
    EXPECT_FALSE(card.fileTree()->isVisible());

    auto* open = card.shownEditorView()->findChild<QAbstractButton*>(QStringLiteral("openFile"));
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_NE(card.quickOpen(), nullptr);
    auto* sheet = static_cast<QuickOpenSheet*>(card.quickOpen()->content());
    // The results arrive after the sheet is up. Typing before they are there could leave Return
    // with nothing to open.
    ASSERT_TRUE(test::waitUntil([&] { return sheet->results().size() == 1; }));
    QTest::keyClicks(sheet->field(), QStringLiteral("main"));
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    // Choosing a result records the full path in the project, not the name that was typed.
    EXPECT_EQ(current().editorFiles, QStringList {at(QStringLiteral("src/main.cpp"))});
    ASSERT_TRUE(test::waitUntil([&] { return cardText(card) != nullptr; }));
    EXPECT_TRUE(test::waitUntil(
        [&] { return document(at(QStringLiteral("src/main.cpp")))->text() == QStringLiteral("int main() {}\n"); }));
    // The sheet is let go after the choice rather than within the key press, so its end is waited
    // for too.
    ASSERT_TRUE(test::waitUntil([&] { return card.quickOpen() == nullptr; }));
}

TEST_F(EditorCard, SaveAndCtrlSWorkOnlyWhileTheBufferIsDirtyAndKeepCRLF)
{
    const QString path = put(QStringLiteral("a.txt"), "one\r\ntwo\r\n");
    store.openEditorFile(path, project.id);
    HarnessEditorPanel& card = showCard();
    EditorDocument* doc = document(path);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(cardText(card), doc->contentView());
    EXPECT_FALSE(card.saveButton()->isEnabled());

    // Shortcuts and focus depend on an active window, so the card is activated before Ctrl+S is
    // sent.
    QApplication::setActiveWindow(&card);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    doc->textView()->setFocus();
    // The cursor starts at the beginning of the text, so "zero " lands before "one". It then stays
    // behind what was typed, which is why the later "again " comes between the two words.
    QTest::keyClicks(doc->textView(), QStringLiteral("zero "));
    EXPECT_TRUE(doc->isDirty());
    EXPECT_TRUE(card.saveButton()->isEnabled());
    QTest::keyClick(doc->textView(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([&] { return !doc->isDirty(); }));
    // The bytes are read from disk, where both line ends must still be CRLF after an edit that
    // touched the first line alone.
    EXPECT_EQ(read(path), QByteArray("zero one\r\ntwo\r\n"));
    EXPECT_FALSE(card.saveButton()->isEnabled());

    QTest::keyClicks(doc->textView(), QStringLiteral("again "));
    QTest::mouseClick(card.saveButton(), Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !doc->isDirty(); }));
    EXPECT_EQ(read(path), QByteArray("zero again one\r\ntwo\r\n"));
}

TEST_F(EditorCard, AFoldedCardHasNoSaveKey)
{
    const QString path = put(QStringLiteral("a.txt"), "one\n");
    store.openEditorFile(path, project.id);
    HarnessEditorPanel& card = showCard();
    EditorDocument* doc = document(path);
    ASSERT_NE(doc, nullptr);
    QTest::keyClicks(doc->textView(), QStringLiteral("x"));
    // The session pane takes a folded card away; its key goes with it.
    QTest::mouseClick(card.foldButton(), Qt::LeftButton);
    // The fold button works through the binding: it clears the fixture's flag, and the owner
    // decides what happens to the card.
    EXPECT_FALSE(expanded);
    // Plays the session pane's part and destroys the card. The document stays in the registry with
    // its unsaved edit.
    cards.clear();
    auto* other = new QWidget;
    other->show();
    QApplication::setActiveWindow(other);
    // With another window active and the card gone, Ctrl+S must find no handler left over: the
    // buffer stays dirty and the file keeps "one".
    QTest::keyClick(other, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(doc->isDirty());
    EXPECT_EQ(read(path), QByteArray("one\n"));
    delete other;
}

TEST_F(EditorCard, OpeningAnOpenFileAddsNoTabAndTheNarrowTreeGivesWayToTheEditor)
{
    const QString a = put(QStringLiteral("a.txt"), "a\n");
    const QString b = put(QStringLiteral("lib/b.txt"), "b\n");
    store.openEditorFile(a, project.id);
    store.openEditorFile(b, project.id);
    HarnessEditorPanel& card = showCard();
    EXPECT_EQ(card.tabBar()->tabs().size(), 2u);

    QTest::mouseClick(card.sidebarButton(), Qt::LeftButton);
    EXPECT_TRUE(card.fileTree()->isVisible());
    // The narrow card's tree is 240 wide; the wide form, tested below, uses 200.
    EXPECT_EQ(card.fileTree()->width(), 240);
    EXPECT_EQ(card.fileTree()->isRevealable(), true);
    // Opening a file that already has a tab selects it and leaves the list as a, b. It also folds
    // the tree away, because in the narrow form the tree would stand where the text should show.
    card.openFile(a);
    EXPECT_EQ(current().editorFiles, (QStringList {a, b}));
    EXPECT_EQ(current().selectedEditorFile, a);
    EXPECT_EQ(card.tabBar()->tabs().size(), 2u);
    EXPECT_FALSE(card.showsSidebar());
    EXPECT_FALSE(card.fileTree()->isVisible());
    EXPECT_EQ(cardText(card), document(a)->contentView());
}

TEST_F(EditorCard, TheWideFormKeepsItsTreeAndStatusBar)
{
    const QString a = put(QStringLiteral("a.txt"), "a\n");
    const QString b = put(QStringLiteral("b.txt"), "b\n");
    store.openEditorFile(a, project.id);
    // Set before the card is made, so that it comes up in its wide form straight away.
    wide = true;
    HarnessEditorPanel& card = showCard({900, 520});
    EXPECT_TRUE(card.fileTree()->isVisible());
    EXPECT_EQ(card.fileTree()->width(), 200);
    // The tree is a fixed part of the wide form, so the card's own button for it has nothing to
    // switch and is disabled.
    EXPECT_FALSE(card.sidebarButton()->isEnabled());
    EXPECT_TRUE(card.statusBar()->isVisible());
    EXPECT_EQ(card.statusBar()->shownTexts().first(), QStringLiteral("a.txt"));
    EXPECT_EQ(card.wideButton()->toolTip(), QStringLiteral("Give the width back to the conversation"));
    // Unlike in the narrow form, opening a file here leaves the tree standing and moves the status
    // bar on to the new file.
    card.openFile(b);
    EXPECT_TRUE(card.fileTree()->isVisible());
    EXPECT_EQ(card.statusBar()->shownTexts().first(), QStringLiteral("b.txt"));

    // The tab bar's toggle flips the flag even here; it shows once the card is narrow.
    card.tabBar()->sidebarButton()->click();
    EXPECT_TRUE(card.showsSidebar());
    QTest::mouseClick(card.wideButton(), Qt::LeftButton);
    EXPECT_FALSE(wide);
}

TEST_F(EditorCard, TheTreeOffersNoFileChangesInTheCard)
{
    put(QStringLiteral("lib/b.txt"), "b\n");
    HarnessEditorPanel& card = showCard();
    QTest::mouseClick(card.sidebarButton(), Qt::LeftButton);
    // The one row is the closed folder lib; b.txt inside it is not listed yet.
    ASSERT_TRUE(test::waitUntil([&] { return card.fileTree()->list()->rows().size() == 1; }));
    EXPECT_FALSE(card.fileTree()->newFileButton()->isVisible());
    // The menus are built on request and handed over as plain pointers, so the test takes
    // ownership to free them.
    std::vector<std::unique_ptr<QMenu>> menus;
    menus.emplace_back(card.fileTree()->headerMenu());
    menus.emplace_back(card.fileTree()->rowMenu(card.fileTree()->list()->rows().front().node));
    // The labels contain an ellipsis outside ASCII, so they are decoded as UTF-8 both for the
    // comparison and against mojibake in a false pass.
    for (const auto& menu : menus)
        for (const char* offered : {"New File…", "New Folder…", "Rename…", "Move to Trash"})
            EXPECT_FALSE(test::menuTexts(*menu).contains(QString::fromUtf8(offered))) << offered;
    // The last menu is the folder row's. Finding an entry in it shows that it was really filled,
    // so the missing ones above mean something.
    EXPECT_TRUE(test::menuTexts(*menus.back()).contains(QStringLiteral("Show in File Manager")));
}

TEST_F(EditorCard, OutsideChangesReloadACleanBufferAndOfferReloadOrKeepMineOverADirtyOne)
{
    // Starts the registry's periodic check, which this test relies on instead of asking a document
    // to look.
    EditorRegistry::shared().startWatching();
    const QString clean = put(QStringLiteral("clean.txt"), "one\n");
    const QString dirty = put(QStringLiteral("dirty.txt"), "mine\n");
    store.openEditorFile(clean, project.id);
    store.openEditorFile(dirty, project.id);
    // The clean file is selected so that the conflict over the other one stays out of the card
    // until that file is shown.
    store.selectEditorFile(clean, project.id);
    HarnessEditorPanel& card = showCard();
    EditorDocument* cleanDoc = document(clean);
    EditorDocument* dirtyDoc = document(dirty);
    ASSERT_TRUE(cleanDoc && dirtyDoc);
    dirtyDoc->setText(QStringLiteral("edited\n"));

    // Replaces a file from outside the editor and dates it 30 seconds ahead. Without that, a
    // rewrite soon after the load could carry the same date as the version already read and pass
    // unnoticed. The ASSERTs inside end this lambda, not the test.
    const auto rewrite = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(30), QFileDevice::FileModificationTime));
    };
    rewrite(clean, "two\n");
    rewrite(dirty, "theirs\n");
    // The registry's 2-second check, with nobody touching the card.
    ASSERT_TRUE(test::waitUntil([&] { return cleanDoc->text() == QStringLiteral("two\n"); }));
    // Both files have changed by now, but a clean buffer reloads without asking, so no banner
    // belongs over it.
    EXPECT_EQ(card.conflictBanner(), nullptr);

    store.selectEditorFile(dirty, project.id);
    ASSERT_TRUE(test::waitUntil([&] { return card.conflictBanner() != nullptr; }));
    QStringList texts;
    for (QAbstractButton* button : card.conflictBanner()->findChildren<QAbstractButton*>())
        texts << button->text();
    EXPECT_EQ(texts, (QStringList {"Reload", "Keep Mine"}));
    // Keep Mine leaves the edited text alone and answers the question: the banner goes at once.
    QTest::mouseClick(card.conflictBanner()->keepButton(), Qt::LeftButton);
    EXPECT_EQ(dirtyDoc->text(), QStringLiteral("edited\n"));
    EXPECT_EQ(card.conflictBanner(), nullptr);
}

TEST_F(EditorCard, AFailedSaveKeepsTheBufferUnderTheFailureWithRetry)
{
    const QString path = put(QStringLiteral("locked.txt"), "one\n");
    store.openEditorFile(path, project.id);
    HarnessEditorPanel& card = showCard();
    EditorDocument* doc = document(path);
    ASSERT_NE(doc, nullptr);
    QTest::keyClicks(doc->textView(), QStringLiteral("edit "));
    // A read-only file stops no write made as root: a folder in the file's place, dated
    // before the buffer read it, makes the write fail for everyone.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    // utimes takes the access time first and the modification time second; both are set to the
    // same old date.
    const timeval old[2] {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), old), 0);
    QTest::mouseClick(card.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return doc->saveError().has_value(); }));
    EXPECT_TRUE(doc->isDirty());
    // A failed save is kept apart from a failed load. A load error would replace the text with a
    // placeholder, and the edit would drop out of sight.
    EXPECT_FALSE(doc->loadError());
    EXPECT_EQ(cardText(card), doc->contentView());
    EXPECT_TRUE(doc->saveBanner()->isVisible());
    auto* retry = doc->saveBanner()->findChild<QPushButton*>(QStringLiteral("retrySave"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
    EXPECT_EQ(doc->text(), QStringLiteral("edit one\n"));
    EXPECT_TRUE(card.saveButton()->isEnabled());

    // With the folder gone the path is free again, so Retry can write the file anew from the
    // buffer, whose text was kept all along.
    ASSERT_TRUE(QDir().rmdir(path));
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return !doc->isDirty(); }));
    EXPECT_EQ(read(path), QByteArray("edit one\n"));
}

TEST_F(EditorCard, AnAppearanceChangeWhileExpandedRestylesTheDocumentsOnce)
{
    AppSettings& settings = AppSettings::shared();
    QSignalSpy applied(&EditorRegistry::shared(), &EditorRegistry::appearanceApplied);
    // What the registry itself does for any change of the settings, without a card.
    settings.setFontSize(settings.fontSize() + 1);
    settings.setShellPath(QStringLiteral("/bin/sh"));
    const qsizetype alone = applied.count();
    applied.clear();

    showCard();
    settings.setFontSize(settings.fontSize() + 1);
    settings.setShellPath(QStringLiteral("/bin/bash"));
    // The same two changes with an expanded card may add one pass in total. A card that restyled
    // on both changes, or twice for one, would go beyond that.
    EXPECT_EQ(applied.count(), alone + 1);

    // Folded, the card leaves it to the registry.
    applied.clear();
    // The flag is flipped under the living card, which asks its binding again when a setting
    // changes. The count must fall back to the baseline, and the font size returns to where it
    // began: 1 + 1 - 2.
    expanded = false;
    settings.setFontSize(settings.fontSize() - 2);
    settings.setShellPath(QStringLiteral("/bin/sh"));
    EXPECT_EQ(applied.count(), alone);
}

TEST_F(EditorCard, AServersProjectOffersNoFileManager)
{
    const QString id = QStringLiteral("card-server");
    // The length is given because the literal holds a zero byte, at which a plain C string would
    // end. That byte also makes the file count as binary, so the card shows the unreadable-file
    // view instead of text.
    put(QStringLiteral("srv/app/blob.bin"), QByteArray("x\0y", 3));
    // The fake server's root is the fixture's folder, so srv/app/blob.bin there is
    // /srv/app/blob.bin to the project.
    auto server = std::make_shared<test::FakeRemoteHost>(id, root());
    const Project remote = addServerProject(id, server);
    store.openEditorFile(QStringLiteral("/srv/app/blob.bin"), remote.id);
    // showCard() and current() go by this member, so it has to point to the server's project
    // before the card is made.
    project = remote;
    HarnessEditorPanel& card = showCard();
    ASSERT_TRUE(test::waitUntil([&] { return qobject_cast<UnreadableFileView*>(card.shownEditorView()); }));
    EXPECT_EQ(qobject_cast<UnreadableFileView*>(card.shownEditorView())->revealButton(), nullptr);
    EXPECT_FALSE(card.fileTree()->isRevealable());
    std::unique_ptr<QMenu> menu(card.tabBar()->tabMenu(QStringLiteral("/srv/app/blob.bin")));
    EXPECT_FALSE(test::menuTexts(*menu).contains(QStringLiteral("Show in File Manager")));
    cards.clear();
    // A server's document is closed by host id and path together. The registries are shared by the
    // whole process, so the document and the connection are cleared here, after the card that
    // shows them is gone.
    EditorRegistry::shared().close(id, QStringLiteral("/srv/app/blob.bin"));
    HostRegistry::shared().setConnection(id, {HostConnectionState::Kind::disconnected});
}

TEST_F(EditorCard, Pictures)
{
    const QString a = put(QStringLiteral("src/main.cpp"), "#include <cstdio>\n\nint main()\n{\n    std::puts(\"hi\");\n}\n");
    const QString b = put(QStringLiteral("README.md"), "# Atlas\n\nA small project.\n");
    put(QStringLiteral("src/util.h"), "#pragma once\n");
    store.openEditorFile(b, project.id);
    store.openEditorFile(a, project.id);
    wide = true;
    HarnessEditorPanel& card = showCard({860, 460});
    EditorDocument* doc = document(a);
    ASSERT_NE(doc, nullptr);
    // An unsaved line on top, followed by a newer file on disk, puts the conflict banner into the
    // picture.
    doc->setText(QStringLiteral("// mine\n") + doc->text());
    QFile file(a);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("int main() {}\n");
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(30), QFileDevice::FileModificationTime));
    file.close();
    // Asks the document directly, so the picture does not have to wait for the registry's timer.
    doc->checkForExternalChange();
    ASSERT_TRUE(test::waitUntil([&] { return card.conflictBanner() != nullptr; }));
    // Waits until main.cpp has a row of its own, which means that its folder src is unfolded in
    // the tree.
    ASSERT_TRUE(test::waitUntil([&] { return card.fileTree()->list()->rowIndex(a) >= 0; }));
    // The documents take each scheme's colours, as a change of the appearance setting gives them.
    for (const auto& [scheme, suffix] : {std::pair {ColorScheme::light, "-light"}, {ColorScheme::dark, "-dark"}}) {
        applyColorScheme(scheme);
        QApplication::processEvents();
        EditorRegistry::shared().applyAppearanceToAll();
        test::saveWidgetPicture(card, QStringLiteral("editor-card-wide") + QLatin1String(suffix));
    }
    // The colour scheme belongs to the application, so light is put back for the pictures and
    // tests that follow.
    applyColorScheme(ColorScheme::light);
    EditorRegistry::shared().applyAppearanceToAll();

    wide = false;
    expanded = true;
    // The wide card goes before its files are closed; the narrow one then starts with no file and
    // shows the empty placeholder.
    cards.clear();
    store.closeEditorFile(a, project.id);
    store.closeEditorFile(b, project.id);
    HarnessEditorPanel& narrow = showCard({380, 460});
    test::saveWidgetPictures(narrow, QStringLiteral("editor-card-narrow-empty"));
}

TEST_F(EditorCard, ACardMadeAgainKeepsTheTextWhenTheOldOneGoes)
{
    const QString path = put(QStringLiteral("a.txt"), "one\n");
    store.openEditorFile(path, project.id);
    HarnessEditorPanel& old = showCard();
    HarnessEditorPanel& fresh = showCard();
    EditorDocument* doc = document(path);
    ASSERT_NE(doc, nullptr);
    // A document has a single content view, and a widget has a single parent, so the newer card
    // has taken it over from the older one.
    ASSERT_EQ(cardText(fresh), doc->contentView());
    // The session pane makes the card again at each change of its columns, then lets the old one go.
    cards.erase(cards.begin());
    Q_UNUSED(old);
    QApplication::processEvents();
    // Events are handled first, so that anything the old card put off also runs before the text is
    // checked. It must still be hosted, inside the new card, and visible.
    EXPECT_EQ(cardText(fresh), doc->contentView());
    EXPECT_TRUE(fresh.isAncestorOf(doc->contentView()));
    EXPECT_TRUE(doc->contentView()->isVisible());
}

TEST_F(EditorCard, AFileOpenedFromTheTreeOrALinkTakesTheKeyboardIntoItsText)
{
    const QString a = put(QStringLiteral("a.txt"), "a\n");
    const QString b = put(QStringLiteral("b.txt"), "b\n");
    HarnessEditorPanel& card = showCard();
    card.activateWindow();
    // QApplication reports no focus widget without an active window, so the focus checks below
    // depend on this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));

    // A click on the file in the tree.
    QTest::mouseClick(card.sidebarButton(), Qt::LeftButton);
    FileTreeList* list = card.fileTree()->list();
    ASSERT_TRUE(test::waitUntil([&] { return list->rowIndex(a) >= 0; }));
    // A real click at the centre of the row, so that the tree's own mouse handling opens the file
    // and passes the keyboard on.
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(list->rowIndex(a)).center());
    ASSERT_EQ(current().selectedEditorFile, a);
    EXPECT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == document(a)->textView(); }));
    // Focus can arrive before the contents do. Typing waits for the load, so that "x" goes in
    // front of the "a" read from disk.
    ASSERT_TRUE(test::waitForLoad(*document(a)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
    EXPECT_EQ(document(a)->text(), QStringLiteral("xa\n"));

    // A link elsewhere (a task's file) opens the file and the editor panel.
    document(a)->textView()->clearFocus();
    store.openEditorFile(b, project.id);
    // The file is opened in the store, not through the card, so this request to the editor panel
    // is what moves the keyboard into the text.
    HarnessPanels::shared().open(HarnessPanels::Panel::editor, QUuid::createUuid());
    // The document is checked first, because it may not exist yet on the early rounds of the wait.
    EXPECT_TRUE(test::waitUntil([&] { return document(b) && QApplication::focusWidget() == document(b)->textView(); }));
}
