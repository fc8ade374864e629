// The editor and changes cards as the session pane places them.

#include "tests/app/SessionPane/SessionPaneFixture.h"
#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Views/EditorCard/HarnessEditorPanel.h"
#include "app/Views/EditorPane/FileTreeView.h"
#include "app/Widgets/SymbolButton.h"
#include "app/Views/SessionPane/HarnessPanelColumn.h"
#include "app/Views/SessionPane/PanelCard.h"

#include <QDir>
#include <QFile>

using namespace mirovanti;
using namespace mirovanti::test;
using SideCardPanel = HarnessPanels::Panel;

namespace {

class SideCards : public SessionPaneFixture {
protected:
    static void clickCard(PanelPile* pile, const QString& id)
    {
        ASSERT_TRUE(pile);
        for (PanelCard* card : pile->cards())
            if (card->face().id == id) {
                QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
                return;
            }
        ADD_FAILURE() << "no card " << id.toStdString();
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
    out.close();

    HarnessPaneView& view = pane({1320, 780});
    settle(view);
    clickCard(qobject_cast<PanelPile*>(view.rightColumn()->top()), QStringLiteral("editor"));
    settle(view);
    EXPECT_TRUE(layout().open.contains(SideCardPanel::editor));
    auto* card = qobject_cast<HarnessEditorPanel*>(view.rightColumn()->top());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->shownEditorView()->objectName(), QStringLiteral("editorCardEmpty"));

    // A file opened elsewhere for the project shows here.
    store.openEditorFile(file, project.id);
    ASSERT_TRUE(waitUntil([&] { return card->selectedDocument() != nullptr; }));
    EXPECT_EQ(card->selectedDocument()->text(), QStringLiteral("hello\n"));

    // Widened, the card is made again in its wide form with the tree beside the editor.
    card->wideButton()->click();
    settle(view);
    EXPECT_EQ(layout().wide, SideCardPanel::editor);
    card = qobject_cast<HarnessEditorPanel*>(view.rightColumn()->top());
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->fileTree()->isVisible());

    card->foldButton()->click();
    settle(view);
    EXPECT_FALSE(layout().open.contains(SideCardPanel::editor));
    EXPECT_TRUE(qobject_cast<PanelPile*>(view.rightColumn()->top()));
    EditorRegistry::shared().close(file);
}
