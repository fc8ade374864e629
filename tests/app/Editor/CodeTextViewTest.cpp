/*
 * Drives a real editor widget with key presses and direct calls, then compares its text, caret and
 * undo history with what is expected. Most tests go through TextViewFixture, which turns a marked
 * string into text plus selection and turns the result back into the same notation, so that a case
 * fits on one line. The key and comment tables feed parameterised tests, which also check that an
 * edit is one undo step and that an edit without effect leaves none. The remaining tests cover the
 * gutter, the find bar, unusual line characters and the theme colours.
 */
#include "app/Editor/CodeTextView.h"
#include "app/Editor/EditorFindBar.h"
#include "app/Editor/EditorTheme.h"
#include "app/Style/TerminalTheme.h"

#include <QLineEdit>
#include <QTextBlock>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace mirovanti;

namespace {

// A surface whose text is given with "|" for the caret, or "[" and "]" around
// the selection; read back the same way.
struct TextViewFixture {
    // Only the container is deleted by the fixture. The view is a plain pointer from the same
    // make() call and must not be used once the fixture is gone.
    std::unique_ptr<QWidget> container;
    CodeTextView* view = nullptr;

    TextViewFixture(CodeLanguage language, QString marked)
    {
        const auto surface = CodeTextView::make(language);
        container.reset(surface.container);
        view = surface.text;
        container->resize(500, 300);
        container->show();
        // The opening bracket is removed before the closing one is looked up, so both positions
        // already refer to the unmarked text: "[a]b" gives 0 and 1. Without "[" a "]" is ordinary
        // text, which the Return case "f(|]" relies on.
        int from = int(marked.indexOf(QLatin1Char('[')));
        int to = -1;
        if (from >= 0) {
            marked.remove(from, 1);
            to = int(marked.indexOf(QLatin1Char(']')));
            marked.remove(to, 1);
        } else {
            // With no mark at all the caret goes to the start of the text.
            from = to = int(marked.indexOf(QLatin1Char('|')));
            if (from >= 0)
                marked.remove(from, 1);
            else
                from = to = 0;
        }
        // The text has to be loaded before the cursor is set, as the positions refer to it.
        // Loading must leave nothing to undo, or the canUndo() checks in the tests would fail.
        view->loadBufferText(marked);
        QTextCursor cursor = view->textCursor();
        cursor.setPosition(from);
        // Keeps the anchor at from, which selects up to to. When both are equal this is just a
        // caret.
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
        view->setFocus();
    }

    QString marked() const
    {
        QString text = view->bufferText();
        const QTextCursor cursor = view->textCursor();
        if (!cursor.hasSelection())
            return text.insert(cursor.position(), QLatin1Char('|'));
        // The end goes in first. Inserting the opening bracket first would shift the end of the
        // selection by one.
        text.insert(cursor.selectionEnd(), QLatin1Char(']'));
        return text.insert(cursor.selectionStart(), QLatin1Char('['));
    }
    bool canUndo() const { return view->document()->isUndoAvailable(); }
};

// Both strings use the fixture's notation, so a case fixes the resulting caret or selection as
// well as the text.
struct KeyCase {
    CodeLanguage language;
    const char* before;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* after;
};

class CodeTextViewKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(CodeTextViewKeys, EditAsOneUndoStep)
{
    const KeyCase& c = GetParam();
    TextViewFixture fixture(c.language, QString::fromUtf8(c.before));
    const QString original = fixture.view->bufferText();
    QTest::keyClick(fixture.view, c.key, c.modifiers);
    EXPECT_EQ(fixture.marked(), QString::fromUtf8(c.after));
    // The text decides whether an undo step is due, not the key: Shift-Tab on lines without
    // indentation changes nothing and must leave the history empty. After a real change a single
    // undo has to restore everything, however many lines were touched.
    if (fixture.view->bufferText() != original) {
        fixture.view->undo();
        EXPECT_EQ(fixture.view->bufferText(), original) << "one undo step";
        EXPECT_FALSE(fixture.canUndo());
    } else {
        EXPECT_FALSE(fixture.canUndo()) << "no change, no undo step";
    }
}

// With a width of 4, "abcde" ends in column 5 and gets 3 spaces, while "abcd" is already on a stop
// and gets 4. A selection inside a line indents the line from its start, and empty lines stay
// empty. Return copies only the indentation left of the caret, so in "  |  x" the spaces after it
// move down with the x. A closer after the caret gets its own line even if it doesn't match the
// opener. A colon opens a block in Python but not in Swift.
INSTANTIATE_TEST_SUITE_P(Table, CodeTextViewKeys, testing::Values(
    // Tab: up to the next multiple of the indent width, a tab for hard-tab languages.
    KeyCase {CodeLanguage::swift, "abcde|", Qt::Key_Tab, Qt::NoModifier, "abcde   |"},
    KeyCase {CodeLanguage::swift, "abcd|", Qt::Key_Tab, Qt::NoModifier, "abcd    |"},
    KeyCase {CodeLanguage::swift, "|x", Qt::Key_Tab, Qt::NoModifier, "    |x"},
    KeyCase {CodeLanguage::javascript, "abc|", Qt::Key_Tab, Qt::NoModifier, "abc |"},
    KeyCase {CodeLanguage::go, "a|", Qt::Key_Tab, Qt::NoModifier, "a\t|"},
    KeyCase {CodeLanguage::swift, "ab[cd]ef\nx", Qt::Key_Tab, Qt::NoModifier, "[    abcdef\n]x"},
    KeyCase {CodeLanguage::swift, "a\n[last]", Qt::Key_Tab, Qt::NoModifier, "a\n    |"},
    KeyCase {CodeLanguage::swift, "[a\n\nb]", Qt::Key_Tab, Qt::NoModifier, "[    a\n\n    b]"},
    // Shift-Tab: one tab, or up to the indent width of spaces.
    KeyCase {CodeLanguage::swift, "[\tA\n      B\n\n]C", Qt::Key_Backtab, Qt::ShiftModifier, "[A\n  B\n\n]C"},
    KeyCase {CodeLanguage::swift, "[A\nB]", Qt::Key_Backtab, Qt::ShiftModifier, "[A\nB]"},
    KeyCase {CodeLanguage::swift, "    x|", Qt::Key_Backtab, Qt::ShiftModifier, "[x]"},
    // Return: the indentation, one more after an opener, a closing line between brackets.
    KeyCase {CodeLanguage::swift, "    if x {|}", Qt::Key_Return, Qt::NoModifier, "    if x {\n        |\n    }"},
    KeyCase {CodeLanguage::swift, "f(|]", Qt::Key_Return, Qt::NoModifier, "f(\n    |\n]"},
    KeyCase {CodeLanguage::python, "  if x:|", Qt::Key_Return, Qt::NoModifier, "  if x:\n      |"},
    KeyCase {CodeLanguage::swift, "  case a:|", Qt::Key_Return, Qt::NoModifier, "  case a:\n  |"},
    KeyCase {CodeLanguage::swift, "f {|", Qt::Key_Return, Qt::NoModifier, "f {\n    |"},
    KeyCase {CodeLanguage::go, "\tif x {|", Qt::Key_Return, Qt::NoModifier, "\tif x {\n\t\t|"},
    KeyCase {CodeLanguage::swift, "  |  x", Qt::Key_Return, Qt::NoModifier, "  \n  |  x"}));

struct CommentCase {
    CodeLanguage language;
    // Uses the fixture's notation, while the text after the toggle is plain, as the selection
    // isn't compared here.
    const char* before;
    const char* after; // nullptr: unchanged
};

class CodeTextViewComments : public testing::TestWithParam<CommentCase> {};

TEST_P(CodeTextViewComments, TogglesAndTogglesBack)
{
    const CommentCase& c = GetParam();
    TextViewFixture fixture(c.language, QString::fromUtf8(c.before));
    const QString original = fixture.view->bufferText();
    fixture.view->toggleComment();
    // Languages without a line comment, and selections of blank lines only, must change neither
    // the text nor the undo history.
    if (!c.after) {
        EXPECT_EQ(fixture.view->bufferText(), original);
        EXPECT_FALSE(fixture.canUndo());
        return;
    }
    EXPECT_EQ(fixture.view->bufferText(), QString::fromUtf8(c.after));
    fixture.view->toggleComment();
    EXPECT_EQ(fixture.view->bufferText(), original);
    // Each toggle is one undo step.
    fixture.view->undo();
    // The first undo takes back the second toggle, so the commented text returns before the
    // original does.
    EXPECT_EQ(fixture.view->bufferText(), QString::fromUtf8(c.after));
    fixture.view->undo();
    EXPECT_EQ(fixture.view->bufferText(), original);
    EXPECT_FALSE(fixture.canUndo());
}

// The marker goes in at the smallest indentation of the selected lines: 2 and 4 spaces give column
// 2 for both, and the second line keeps its other 2 spaces after the marker. Empty lines between
// the others are passed over.
INSTANTIATE_TEST_SUITE_P(Table, CodeTextViewComments, testing::Values(
    CommentCase {CodeLanguage::swift, "[  a\n    b]", "  // a\n  //   b"},
    CommentCase {CodeLanguage::sql, "select 1|", "-- select 1"},
    CommentCase {CodeLanguage::python, "[x\n\ny]\n", "# x\n\n# y\n"},
    CommentCase {CodeLanguage::markdown, "note|", "// note"},
    CommentCase {CodeLanguage::json, "{}|", nullptr},
    CommentCase {CodeLanguage::css, "a {}|", nullptr},
    CommentCase {CodeLanguage::markup, "<a/>|", nullptr},
    CommentCase {CodeLanguage::plain, "text|", nullptr},
    CommentCase {CodeLanguage::swift, "[  \n ]", nullptr}));

TEST(CodeTextView, UncommentingTakesOneSpaceOrNone)
{
    // At most one space goes with the marker, so "//   b" keeps two of its three, and "//a" has
    // none to lose.
    TextViewFixture fixture(CodeLanguage::swift, "[//a\n//   b]");
    fixture.view->toggleComment();
    EXPECT_EQ(fixture.view->bufferText(), QStringLiteral("a\n  b"));
    // A single line without a marker makes the toggle add one to every line, including the one
    // that already has it.
    TextViewFixture mixed(CodeLanguage::swift, "[// a\nb]");
    mixed.view->toggleComment();
    EXPECT_EQ(mixed.view->bufferText(), QStringLiteral("// // a\n// b"));
}

TEST(CodeTextView, TheGutterWidensAtTheHundredthLine)
{
    TextViewFixture fixture(CodeLanguage::swift, "");
    const auto widthFor = [&](int lines) {
        // Joining puts newlines only between the items, so the text has exactly the given number
        // of lines.
        fixture.view->loadBufferText(QStringList(lines, QStringLiteral("x")).join(QLatin1Char('\n')));
        fixture.view->gutter()->refresh();
        return fixture.view->gutter()->wantedWidth();
    };
    const int one = widthFor(1);
    // Room for two digits is kept from the start, so the text doesn't shift sideways when the
    // tenth line is added.
    EXPECT_EQ(widthFor(99), one);
    EXPECT_GT(widthFor(100), one);
    // The text area starts where the gutter ends. The buffer already holds 100 lines from the
    // check above, so it doesn't matter which of the two operands is evaluated first.
    EXPECT_EQ(fixture.view->viewport()->geometry().left(), widthFor(100));
}

TEST(CodeTextView, ControlFThenALetterSelectsTheFirstMatch)
{
    TextViewFixture fixture(CodeLanguage::plain, "|abcb");
    QTest::keyClick(fixture.view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(fixture.view->findBar()->isVisible());
    // The letter is typed into the bar's field, but the match is selected in the text view, which
    // is what marked() reads. Return then moves on from the match at 1 to the one at 3.
    QTest::keyClicks(fixture.view->findBar()->field(), QStringLiteral("b"));
    EXPECT_EQ(fixture.marked(), QStringLiteral("a[b]cb"));
    QTest::keyClick(fixture.view->findBar()->field(), Qt::Key_Return);
    EXPECT_EQ(fixture.marked(), QStringLiteral("abc[b]"));
    QTest::keyClick(fixture.view->findBar()->field(), Qt::Key_Escape);
    EXPECT_FALSE(fixture.view->findBar()->isVisible());
}

TEST(CodeTextView, ALoneCarriageReturnAndParagraphSeparatorStayCharactersOfTheirLine)
{
    // Only the newline may split a line, which gives two blocks. QTextDocument by itself takes
    // U+2029 as a paragraph break, and its plain text turns a no-break space into an ordinary one,
    // so bufferText() has to bring back each character exactly or saving would alter the file.
    const QString text = QStringLiteral("a\rb\u2029c\u2028d\u00a0e\nf");
    TextViewFixture fixture(CodeLanguage::plain, "");
    fixture.view->loadBufferText(text);
    EXPECT_EQ(fixture.view->blockCount(), 2);
    EXPECT_EQ(fixture.view->bufferText(), text);
    // The mark stands in the document's own text, while bufferText() gives the carriage return.
    // Code that reads blocks directly therefore sees other characters than the buffer holds.
    const QString marked = fixture.view->document()->firstBlock().text();
    EXPECT_TRUE(marked.contains(QChar(CodeTextView::carriageReturnMark))) << "shown with a visible mark";
}

TEST(EditorTheme, ColoursComeFromTheTerminalTheme)
{
    const TerminalTheme& terminal = TerminalTheme::midnight();
    // The background is passed in separately and isn't taken from the terminal theme.
    const EditorTheme theme = EditorTheme::from(terminal, QColor(1, 2, 3));
    EXPECT_EQ(theme.background, QColor(1, 2, 3));
    EXPECT_EQ(theme.string, terminal.ansi[10]);
    EXPECT_EQ(theme.keyword, terminal.ansi[13]);
    EXPECT_EQ(theme.attribute, terminal.ansi[9]);
    const QColor grey = terminal.ansi[8].toRgb(), fore = terminal.foreground.toRgb();
    // Comments are 60 percent grey and 40 percent foreground in each channel: 0.5 and 1.0 would
    // give 0.7. The tolerance absorbs the rounding of stored colour channels.
    EXPECT_NEAR(theme.comment.redF(), grey.redF() * 0.6 + fore.redF() * 0.4, 0.002);
    EXPECT_NEAR(theme.comment.blueF(), grey.blueF() * 0.6 + fore.blueF() * 0.4, 0.002);
    EXPECT_NEAR(theme.gutterText.alphaF(), 0.38, 0.002);
    EXPECT_NEAR(theme.currentLine.alphaF(), 0.055, 0.002);
    // rgb() reports full opacity whatever the alpha is, so this compares the colour alone; the
    // faint alpha is checked above.
    EXPECT_EQ(theme.currentLine.rgb(), terminal.foreground.rgb());
}

} // namespace
