/*
 * Checks a file tree view against a small project: the rows it lists, what a click on a row does,
 * and which entries its menus offer. The fixture builds a FileTreeModel on a host and a
 * FileTreeView on that model, and the view's callbacks append short texts to one shared list. A
 * test acts on the view, then compares the rows or that list with what it expects. Rows arrive
 * some time after the view is built, so they are waited for before one is looked up or clicked.
 */
#include "app/Views/EditorPane/EditorPaneParts.h"
#include "app/Views/EditorPane/FileTreeView.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Host/LocalHost.h"
#include "tests/app/EditorPane/EditorPaneFixture.h"
#include "tests/support/FakeRemoteHost.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

using namespace mirovanti;

namespace {

class TreeView : public test::EditorPaneFixture {
protected:
    void SetUp() override
    {
        EditorPaneFixture::SetUp();
        // The nesting gives rows at four depths: src at 0, deep at 1, er at 2 and x.ts at 3. The
        // dot file is there to be left out until hidden files are asked for.
        put(QStringLiteral("my-app/src/deep/er/x.ts"));
        put(QStringLiteral("my-app/src/main.c"));
        put(QStringLiteral("my-app/README.md"));
        put(QStringLiteral("my-app/.secret"));
    }

    QString app() const { return at(QStringLiteral("my-app")); }

    // Replaces the fixture's model, so a test should hold one view at a time: a second call
    // destroys the model the first view was built on.
    std::unique_ptr<FileTreeView> makeView(std::shared_ptr<ProjectHost> host, bool revealable)
    {
        model = std::make_unique<FileTreeModel>(app(), std::move(host));
        auto view = std::make_unique<FileTreeView>(*model, revealable);
        view->onOpen = [this](const QString& path) { calls << QStringLiteral("open ") + path; };
        view->onPrompt = [this](const FileTreePrompt& prompt) {
            // Indexed by the value of the prompt's kind, so the order must match that enum, and a
            // new kind needs its word here or the lookup reads past the end.
            const char* kinds[] = {"newFile", "newFolder", "rename"};
            calls << QLatin1String(kinds[int(prompt.kind)]) + u' ' + prompt.path;
        };
        view->onDelete = [this](const FileNode& node) { calls << QStringLiteral("delete ") + node.path; };
        view->resize(260, 400);
        view->show();
        return view;
    }

    std::unique_ptr<FileTreeView> localView()
    {
        auto view = makeView(LocalHost::sharedHost(), true);
        // EXPECT because ASSERT cannot be used in a function that returns a value. After a timeout
        // the test is marked failed but still goes on with an empty list.
        EXPECT_TRUE(test::waitUntil([&] { return !view->list()->rows().empty(); }));
        return view;
    }

    // Puts one space per depth before each name, so a single list comparison checks both order and
    // nesting: x.ts at depth 3 reads as three spaces and the name.
    QStringList rowNames(FileTreeView& view) const
    {
        QStringList names;
        for (const FileTreeList::Row& row : view.list()->rows())
            names << QString(row.depth, u' ') + row.node.name;
        return names;
    }

    // The row is looked up by path at each click, because its index shifts as folders above it
    // open and close. A failed ASSERT here leaves only this helper; the calling test carries on.
    void clickRow(FileTreeView& view, const QString& path)
    {
        const int index = view.list()->rowIndex(path);
        ASSERT_GE(index, 0) << path.toStdString();
        QTest::mouseClick(view.list(), Qt::LeftButton, {}, view.list()->rowRect(index).center());
    }

    // Kept in the fixture so that it outlives the view, which is a local of the test body.
    std::unique_ptr<FileTreeModel> model;
    QStringList calls;
};

} // namespace

TEST_F(TreeView, TheHeaderNamesTheProjectFolderInCapitals)
{
    auto view = localView();
    EXPECT_EQ(view->title(), QStringLiteral("MY-APP"));
    EXPECT_EQ(view->newFileButton()->toolTip(), QStringLiteral("New file in the project root"));
    QTest::mouseClick(view->newFileButton(), Qt::LeftButton);
    // The prompt carries the folder to create in, here the project folder itself, and no other
    // callback ran.
    EXPECT_EQ(calls, (QStringList {QStringLiteral("newFile ") + app()}));
}

TEST_F(TreeView, ClicksOpenFoldersOneLevelDeeperAndOpenFiles)
{
    auto view = localView();
    // Folders come before files, and nothing inside src is listed until it is opened.
    EXPECT_EQ(rowNames(*view), (QStringList {"src", "README.md"}));
    clickRow(*view, at(QStringLiteral("my-app/src")));
    // Opening src adds deep and main.c, so 2 rows become 4; deep and er then add one each, for 5
    // and 6. Each wait is needed because the next click is on a row that the last one brings in.
    ASSERT_TRUE(test::waitUntil([&] { return view->list()->rows().size() == 4; }));
    clickRow(*view, at(QStringLiteral("my-app/src/deep")));
    ASSERT_TRUE(test::waitUntil([&] { return view->list()->rows().size() == 5; }));
    clickRow(*view, at(QStringLiteral("my-app/src/deep/er")));
    ASSERT_TRUE(test::waitUntil([&] { return view->list()->rows().size() == 6; }));
    EXPECT_EQ(rowNames(*view), (QStringList {"src", " deep", "  er", "   x.ts", " main.c", "README.md"}));
    // Each level starts 12 points further in: a top-level file at 8, one three levels down at 44.
    EXPECT_EQ(FileTreeList::leading(0), 8);
    EXPECT_EQ(FileTreeList::leading(3), 44);

    clickRow(*view, at(QStringLiteral("my-app/src/deep/er/x.ts")));
    // The list holds this one entry, so the three clicks on folders called nothing.
    EXPECT_EQ(calls, (QStringList {QStringLiteral("open ") + at(QStringLiteral("my-app/src/deep/er/x.ts"))}));
    // A second click closes the folder and everything under it.
    clickRow(*view, at(QStringLiteral("my-app/src")));
    ASSERT_TRUE(test::waitUntil([&] { return view->list()->rows().size() == 2; }));
}

TEST_F(TreeView, MenusOfFilesFoldersAndTheHeader)
{
    auto view = localView();
    // The menus are built from a node alone, so these are made by hand: path, name, and whether it
    // is a folder.
    const FileNode file {at(QStringLiteral("my-app/README.md")), QStringLiteral("README.md"), false};
    const FileNode folder {at(QStringLiteral("my-app/src")), QStringLiteral("src"), true};
    // The test owns each menu it asks for, and the unique_ptr deletes it.
    std::unique_ptr<QMenu> fileMenu(view->rowMenu(file));
    EXPECT_EQ(test::menuTexts(*fileMenu), (QStringList {"Open", "New File…", "—", "Rename…", "Copy Path",
                                              "Show in File Manager", "—", "Move to Trash"}));
    std::unique_ptr<QMenu> folderMenu(view->rowMenu(folder));
    EXPECT_EQ(test::menuTexts(*folderMenu), (QStringList {"New File…", "New Folder…", "—", "Rename…", "Copy Path",
                                                "Show in File Manager", "—", "Move to Trash"}));
    std::unique_ptr<QMenu> header(view->headerMenu());
    EXPECT_EQ(test::menuTexts(*header), (QStringList {"New File…", "New Folder…", "—", "Show Hidden Files", "Refresh", "—",
                                            "Show in File Manager"}));
    std::unique_ptr<QMenu> list(view->listMenu());
    EXPECT_EQ(test::menuTexts(*list), (QStringList {"New File…", "New Folder…"}));

    // A top-level file's "New File…" asks in the project folder; each request is its own.
    test::triggerMenuItem(*fileMenu, QStringLiteral("New File…"));
    test::triggerMenuItem(*folderMenu, QStringLiteral("New Folder…"));
    test::triggerMenuItem(*folderMenu, QStringLiteral("Rename…"));
    test::triggerMenuItem(*fileMenu, QStringLiteral("Move to Trash"));
    test::triggerMenuItem(*fileMenu, QStringLiteral("Copy Path"));
    // Five entries were triggered but four calls are recorded: Copy Path goes to the clipboard and
    // asks nothing of the view's owner.
    EXPECT_EQ(calls, (QStringList {QStringLiteral("newFile ") + app(), QStringLiteral("newFolder ") + folder.path,
                                   QStringLiteral("rename ") + folder.path, QStringLiteral("delete ") + file.path}));
    EXPECT_EQ(QApplication::clipboard()->text(), file.path);
}

TEST_F(TreeView, ShowHiddenFilesReadsTheTreeAgain)
{
    auto view = localView();
    EXPECT_FALSE(rowNames(*view).contains(QStringLiteral(".secret")));
    std::unique_ptr<QMenu> header(view->headerMenu());
    // The dash between the groups counts as an action too, which puts this entry at index 3. The
    // check of its text stops the test if the menu's order changes.
    QAction* hidden = header->actions()[3];
    ASSERT_EQ(hidden->text(), QStringLiteral("Show Hidden Files"));
    EXPECT_FALSE(hidden->isChecked());
    hidden->trigger();
    EXPECT_TRUE(model->showsHidden());
    // The model's flag is set at once, but the new rows come later and have to be waited for.
    ASSERT_TRUE(test::waitUntil([&] { return rowNames(*view).contains(QStringLiteral(".secret")); }));
    // A checkable action flips its own tick when triggered, so only a newly built menu shows that
    // the state is taken from the tree.
    std::unique_ptr<QMenu> again(view->headerMenu());
    EXPECT_TRUE(again->actions()[3]->isChecked());
}

TEST_F(TreeView, AServersTreeOffersNoFileManagerAnywhere)
{
    auto server = std::make_shared<test::FakeRemoteHost>(QStringLiteral("srv"), QString());
    auto view = makeView(server, false);
    ASSERT_TRUE(test::waitUntil([&] { return !view->list()->rows().empty(); }));
    std::vector<std::unique_ptr<QMenu>> menus;
    menus.emplace_back(view->headerMenu());
    menus.emplace_back(view->listMenu());
    // One menu for each row, added last, so menus.back() below is a row's menu; the wait above
    // makes sure there is at least one row.
    for (const FileTreeList::Row& row : view->list()->rows())
        menus.emplace_back(view->rowMenu(row.node));
    for (const auto& menu : menus)
        EXPECT_FALSE(test::menuTexts(*menu).contains(QStringLiteral("Show in File Manager"))) << test::menuTexts(*menu).join(u',').toStdString();
    // Copying a path stays.
    EXPECT_TRUE(test::menuTexts(*menus.back()).contains(QStringLiteral("Copy Path")));
}
