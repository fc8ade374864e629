/*
 * Renders the code editor inside its host widget and saves a picture of it in the light and dark
 * schemes. Each run writes a temporary file, waits for the document to load it, shows the
 * document, then switches scheme, recolours and saves. The checks here cover loading and whether
 * each save returned a non-empty string. The colour scheme is shared by the whole process, so the
 * order of steps ends with light again.
 */
#include "app/Editor/CodeTextView.h"
#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorFindBar.h"
#include "app/Style/AppPalette.h"
#include "app/Views/EditorHost/CodeEditorHost.h"
#include "core/Host/LocalHost.h"
#include "tests/app/Editor/EditorDocumentWaits.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

const char* pictureSwift = R"(import Foundation

/// A greeting for the person at the desk.
struct Greeter {
    let name: String
    var count = 3

    func greet() -> String {
        // Say it a few times.
        return String(repeating: "Hello, \(name)! ", count: count)
    }
}

@main
enum App {
    static func main() {
        print(Greeter(name: "Ada").greet())
    }
}
)";

const char* pictureJson = R"({
  "name": "mirovanti",
  "version": "1.4.2",
  "private": true,
  "scripts": {
    "build": "cmake --build build",
    "test": "ctest --output-on-failure"
  },
  "workers": 3,
  "ratio": 0.75,
  "tags": ["editor", "documents", null]
}
)";

// The suffix of the name and the width make up the picture's name, as in editor-swift-640-light,
// so two calls alike in both would share one. A failed ASSERT leaves only this helper; the calling
// test goes on to its next picture.
void picturesOf(const QString& name, const QByteArray& source, int caret, const QString& find, int width)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(source);
    // Closing flushes QFile's buffer, so the document's own read finds the whole source.
    file.close();
    // Declared before the host, the document is destroyed after the widget that shows it.
    EditorDocument document(path, LocalHost::sharedHost());
    ASSERT_TRUE(test::waitForLoad(document));
    CodeEditorHost host;
    host.resize(width, 420);
    host.showDocument(document, QStringLiteral("pictures"));
    host.show();
    QTextCursor cursor = document.textView()->textCursor();
    cursor.setPosition(caret);
    document.textView()->setTextCursor(cursor);
    if (!find.isEmpty()) {
        document.textView()->setFocus();
        QTest::keyClick(document.textView(), Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(document.textView()->findBar()->field(), find);
        // The caret returns to the asked offset wherever the search left it, and setPosition
        // without KeepAnchor also drops any selection.
        cursor = document.textView()->textCursor();
        cursor.setPosition(caret);
        document.textView()->setTextCursor(cursor);
    }
    for (const auto& [scheme, suffix] : {std::pair {ColorScheme::light, "-light"}, {ColorScheme::dark, "-dark"}}) {
        applyColorScheme(scheme);
        // Events queued by the switch are handled before the document recolours.
        QApplication::processEvents();
        document.applyAppearance();
        document.highlightNow();
        host.showDocument(document, QLatin1String(suffix));
        const QString saved = test::saveWidgetPicture(host, QStringLiteral("editor-%1-%2%3")
                                                               .arg(QFileInfo(name).suffix())
                                                               .arg(width)
                                                               .arg(QLatin1String(suffix)));
        // A failure here does not stop the loop, so the dark picture is still tried and the scheme
        // still put back.
        EXPECT_FALSE(saved.isEmpty());
    }
    applyColorScheme(ColorScheme::light);
}

TEST(EditorPictures, SwiftAndJsonLightAndDark)
{
    // Offset 160 falls in the comment inside greet(), just after the "S" of "Say": that line
    // starts at 148.
    picturesOf(QStringLiteral("Greeter.swift"), pictureSwift, 160, QStringLiteral("count"), 640);
    picturesOf(QStringLiteral("Greeter.swift"), pictureSwift, 160, QString(), 360);
    // Offset 40 is just after the first digit of the version string, on the third line.
    picturesOf(QStringLiteral("package.json"), pictureJson, 40, QString(), 640);
}

TEST(EditorPictures, ASaveFailureBannerAndTheMarksOfALoneCarriageReturn)
{
    QTemporaryDir folder;
    const QString inner = folder.filePath(QStringLiteral("inner"));
    QDir().mkpath(inner);
    const QString path = inner + QStringLiteral("/notes.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("first line\rstill the first line\nsecond\u2029line\n");
    file.close();
    EditorDocument document(path, LocalHost::sharedHost());
    ASSERT_TRUE(test::waitForLoad(document));
    // The added line makes the buffer differ from the disk, giving the save something to write.
    document.setText(document.text() + QStringLiteral("edited\n"));
    // The folder turns into a file: the save cannot write.
    ASSERT_TRUE(QDir(inner).removeRecursively());
    // A regular file in the folder's place stops the superuser too, whom folder permissions would
    // not.
    QFile blocker(inner);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(test::saveAndWait(document));
    ASSERT_TRUE(document.saveError());
    CodeEditorHost host;
    host.resize(560, 240);
    host.showDocument(document, QStringLiteral("pictures"));
    host.show();
    for (const auto& [scheme, suffix] : {std::pair {ColorScheme::light, "-light"}, {ColorScheme::dark, "-dark"}}) {
        applyColorScheme(scheme);
        QApplication::processEvents();
        document.applyAppearance();
        document.highlightNow();
        EXPECT_FALSE(test::saveWidgetPicture(host, QStringLiteral("editor-save-failed") + QLatin1String(suffix)).isEmpty());
    }
    applyColorScheme(ColorScheme::light);
}

} // namespace
