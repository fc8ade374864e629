/*
 * Takes one editor pane through its main looks and saves each as a light and a dark picture: a
 * conflict, a text selection, a narrow window, no open file and an unreadable file. The store and
 * the documents are changed directly and the pane follows them; the assertions between the steps
 * stop the run when a state was not reached, so no picture shows the wrong one. The steps share
 * one pane, one store and the shared pane settings, so each starts from what the step before it
 * left, and their order matters.
 */
#include "app/Editor/CodeTextView.h"
#include "app/Editor/EditorPaneSettings.h"
#include "app/Views/EditorPane/EditorPaneView.h"
#include "app/Views/EditorPane/EditorPlaceholders.h"
#include "app/Views/EditorPane/FileTreeView.h"
#include "tests/app/EditorPane/EditorPaneFixture.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QTest>

using namespace mirovanti;

namespace {

// A named suite over the fixture, which gives each picture run its own temporary folder and store.
class PanePictures : public test::EditorPaneFixture {};

const char* pictureSource = R"(import { Store } from "./store";

/// Keeps the open files of one project.
export class Session {
  private readonly files = new Map<string, string>();

  constructor(private store: Store, public name = "atlas") {}

  open(path: string): string {
    // Read once, then served from memory.
    const text = this.files.get(path) ?? this.store.read(path);
    this.files.set(path, text);
    return text;
  }
}
)";

// As the workspace embeds the pane: a new appearance token with each scheme.
void savePanePictures(EditorPaneView& pane, const QString& name)
{
    // Each call saves two pictures, so the name "editor-pane-wide" gives "editor-pane-wide-light"
    // and "editor-pane-wide-dark".
    for (const auto& [scheme, suffix] : {std::pair {ColorScheme::light, "light"}, {ColorScheme::dark, "dark"}}) {
        applyColorScheme(scheme);
        QApplication::processEvents();
        pane.setAppearanceToken(QLatin1String(suffix));
        test::saveWidgetPicture(pane, name + u'-' + QLatin1String(suffix));
    }
    // The scheme belongs to the whole application and the token to the pane; both go back to light
    // so that the next state, and later tests, do not start out dark.
    applyColorScheme(ColorScheme::light);
    pane.setAppearanceToken(QStringLiteral("light"));
}

} // namespace

// The tree open two levels, three tabs (one unsaved, one changed on disk with
// its banner), a highlighted file, the status bar and the agent column.
TEST_F(PanePictures, TheEditorPaneLightAndDarkNarrowAndWide)
{
    const QString session = put(QStringLiteral("src/app/session.ts"), pictureSource);
    const QString readme = put(QStringLiteral("README.md"), "# Atlas\n\nA small app.\n");
    const QString config = put(QStringLiteral("src/config.json"), "{\n  \"name\": \"atlas\"\n}\n");
    put(QStringLiteral("src/app/store.ts"), "export class Store {}\n");
    put(QStringLiteral("src/main.ts"), "import \"./app/session\";\n");
    put(QStringLiteral("package.json"), "{}\n");
    put(QStringLiteral("Makefile"), "all:\n\tnpm run build\n");
    Project project = store.addProject(root());
    // The file opened last becomes the selected one, so the session file comes last and is the
    // text first shown.
    for (const QString& path : {readme, config, session})
        store.openEditorFile(path, project.id);
    EditorPaneSettings::shared().setShowsAgent(true);

    EditorPaneView pane(store, *store.project(project.id), QStringLiteral("pictures"));
    pane.resize(1280, 760);
    pane.show();
    ASSERT_TRUE(test::waitUntil([&] { return pane.isVisible(); }));
    // The edits below must land on text that has been read, so the reads end first.
    waitForOpenDocuments(*store.project(project.id));
    pane.tree().reveal(session);
    ASSERT_TRUE(test::waitUntil([&] { return pane.fileTree()->list()->rowIndex(session) >= 0; }));
    EditorDocument* readmeDocument = EditorRegistry::shared().document(readme);
    EditorDocument* configDocument = EditorRegistry::shared().document(config);
    EditorDocument* sessionDocument = EditorRegistry::shared().document(session);
    ASSERT_TRUE(readmeDocument && configDocument && sessionDocument);
    readmeDocument->setText(QStringLiteral("# Atlas\n\nA small app, edited.\n"));
    // The config changed on disk under edits.
    configDocument->setText(QStringLiteral("{\n  \"name\": \"atlas\",\n  \"port\": 8080\n}\n"));
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{\n  \"name\": \"atlas-next\"\n}\n");
        ASSERT_TRUE(file.flush());
        // The time lies 30 seconds ahead so that the file differs from the one the buffer read,
        // even if both were written within the same tick of the file system's clock.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(30), QFileDevice::FileModificationTime));
    }
    configDocument->checkForExternalChange();
    ASSERT_TRUE(configDocument->conflictsWithDisk());
    store.selectEditorFile(config, project.id);
    // Highlights now, so that the pictures do not depend on when the highlighting would otherwise
    // run.
    sessionDocument->highlightNow();
    configDocument->highlightNow();
    ASSERT_NE(pane.conflictBanner(), nullptr);
    savePanePictures(pane, QStringLiteral("editor-pane-conflict-wide"));

    store.selectEditorFile(session, project.id);
    QTextCursor cursor = sessionDocument->textView()->textCursor();
    // Positions 120 to 132 cover the twelve characters "es = new Map" in the line that declares
    // the files map, so the selection stays within one line.
    cursor.setPosition(120);
    cursor.setPosition(132, QTextCursor::KeepAnchor);
    sessionDocument->textView()->setTextCursor(cursor);
    QApplication::processEvents();
    savePanePictures(pane, QStringLiteral("editor-pane-wide"));

    EditorPaneSettings::shared().setShowsAgent(false);
    pane.resize(760, 520);
    ASSERT_TRUE(test::waitUntil([&] { return !pane.agentColumn()->isVisible(); }));
    savePanePictures(pane, QStringLiteral("editor-pane-narrow"));

    // Nothing open, and a file that cannot be read.
    for (const QString& path : {readme, config, session})
        store.closeEditorFile(path, project.id);
    ASSERT_NE(qobject_cast<NoFileOpenView*>(pane.shownEditorView()), nullptr);
    savePanePictures(pane, QStringLiteral("editor-pane-no-file"));
    // The length is given because a byte array built from a plain C string ends at its first zero
    // byte, which would leave four of the six bytes.
    const QString blob = put(QStringLiteral("logo.bin"), QByteArray("\x89PNG\0\0", 6));
    // Loaded through the fixture before the store lists it, so the pane can show the unreadable
    // view at once, with no wait.
    open(blob);
    store.openEditorFile(blob, project.id);
    ASSERT_NE(qobject_cast<UnreadableFileView*>(pane.shownEditorView()), nullptr);
    savePanePictures(pane, QStringLiteral("editor-pane-unreadable"));
}
