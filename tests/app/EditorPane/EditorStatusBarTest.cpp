/*
 * Checks the texts EditorStatusBar shows for a document, and how editorRelativePath shortens a
 * path. A table drives the first test: a row's file is written and opened through the fixture, its
 * selection set and a key perhaps typed, and only then does a new bar receive the document, so the
 * texts reflect that prepared state. The second test needs no widgets and works on plain strings.
 */
#include "app/Editor/CodeTextView.h"
#include "app/Views/EditorPane/EditorPaneParts.h"
#include "app/Views/EditorPane/EditorStatusBar.h"
#include "app/Editor/EditorAgentContext.h"
#include "tests/app/EditorPane/EditorPaneFixture.h"

#include <QTest>

#include <QTextCursor>

using namespace mirovanti;

namespace {

using StatusBar = test::EditorPaneFixture;

struct StatusCase {
    const char* name;
    const char* file;      // below the root; none: no document
    QByteArray content;
    int selected;          // code units selected from the start
    bool edit;             // typed into before reading
    const char* root;      // the project root given, "" for the test's folder
    // Compared in order with shownTexts(). An empty list marks a path that depends on the test's
    // folder and is filled in by the loop.
    QStringList shown;
};

} // namespace

TEST_F(StatusBar, ShowsTheDocumentsPlaceCaretIndentationAndLanguage)
{
    const StatusCase cases[] = {
        {"no document", nullptr, {}, 0, false, "", {"No file open"}},
        {"empty file", "notes.txt", {}, 0, false, "", {"notes.txt", "Ln 1, Col 1", "Spaces: 4", "Text"}},
        {"json", "conf/data.json", "{}\n", 0, false, "", {"conf/data.json", "Ln 1, Col 1", "Spaces: 2", "JSON"}},
        {"go", "main.go", "package main\n", 0, false, "", {"main.go", "Ln 1, Col 1", "Tabs", "Go"}},
        {"one unit", "a.py", "xy\n", 1, false, "", {"a.py", "1 selected", "Ln 1, Col 1", "Spaces: 4", "Python"}},
        {"double slash", "/src/a.c", "int x;\n", 0, false, "", {"src/a.c", "Ln 1, Col 1", "Spaces: 4", "C"}},
        {"outside the root", "b.txt", "b\n", 0, false, "/elsewhere", {}},
        {"dirty", "d.txt", "d\n", 0, true, "", {"d.txt", "Ln 1, Col 2", "Spaces: 4", "Text"}},
    };
    for (const StatusCase& row : cases) {
        SCOPED_TRACE(row.name);
        EditorStatusBar bar;
        bar.resize(900, EditorStatusBar::barHeight);
        // Stays null for the row without a file, so setDocument() is also exercised with no
        // document.
        EditorDocument* document = nullptr;
        if (row.file) {
            // For "/src/a.c" this joins to a path with two slashes, while put() gets the name
            // without its leading one.
            const QString path = root() + u'/' + QLatin1String(row.file);
            put(QLatin1String(row.file).startsWith(u'/') ? QString(QLatin1String(row.file)).mid(1) : QString(QLatin1String(row.file)), row.content);
            document = &open(path);
            QTextCursor cursor = document->textView()->textCursor();
            // The first call moves anchor and caret together, the second only the caret. With
            // selected = 1 the caret ends at 1, yet the row expects "Col 1": the place shown is
            // the start of the selection.
            cursor.setPosition(0);
            cursor.setPosition(row.selected, QTextCursor::KeepAnchor);
            document->textView()->setTextCursor(cursor);
            if (row.edit)
                QTest::keyClicks(document->textView(), QStringLiteral("z"));
        }
        // Reads the first character, so root must not be null; "" yields the terminator and picks
        // the fixture's folder.
        const QString projectRoot = *row.root ? QString(QLatin1String(row.root)) : root();
        bar.setDocument(document, projectRoot, TintColor::green);
        bar.show();
        QStringList expected = row.shown;
        if (expected.isEmpty()) // outside the root: the whole path
            expected = {document->path(), "Ln 1, Col 1", "Spaces: 4", "Text"};
        EXPECT_EQ(bar.shownTexts(), expected);
        EXPECT_EQ(bar.unsavedDot()->isVisible(), row.edit);
        if (row.edit)
            EXPECT_EQ(bar.unsavedDot()->toolTip(), QStringLiteral("Unsaved changes"));
        EXPECT_EQ(bar.height(), EditorStatusBar::barHeight);
    }
}

TEST(EditorRelativePath, IsCutFromTheRootAsText)
{
    EXPECT_EQ(editorRelativePath(QStringLiteral("/p/src/a.c"), QStringLiteral("/p")), QStringLiteral("src/a.c"));
    EXPECT_EQ(editorRelativePath(QStringLiteral("/p//src/a.c"), QStringLiteral("/p")), QStringLiteral("src/a.c"));
    EXPECT_EQ(editorRelativePath(QStringLiteral("/q/a.c"), QStringLiteral("/p")), QStringLiteral("/q/a.c"));
    // The root is matched as characters, not as a folder: "/pq/a.c" starts with "/p", which leaves
    // "q/a.c".
    EXPECT_EQ(editorRelativePath(QStringLiteral("/pq/a.c"), QStringLiteral("/p")), QStringLiteral("q/a.c"));
    // An empty root cuts nothing, but the leading slash still goes.
    EXPECT_EQ(editorRelativePath(QStringLiteral("/p/a.c"), QString()), QStringLiteral("p/a.c"));
}
