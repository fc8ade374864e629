/*
 * Shows a focused text field in a real window and checks that its caret stops blinking while lit,
 * then blinks again after a key. Qt's application-wide cursor flash time links the steps: it is
 * read first, expected back at that value right after the key, and awaited at 0 once the blink has
 * stopped. The window must be active and the editor focused before the time-out object is made,
 * since Qt blinks the caret only in a focused field.
 */
#include "app/Shell/CaretBlinkTimeout.h"
#include "tests/support/PaintCount.h"
#include "tests/support/TestEnvironment.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Whether the caret is drawn: a dark column where the cursor stands on the light field.
bool caretLit(QPlainTextEdit& editor)
{
    const QImage picture = editor.viewport()->grab().toImage();
    const QRect caret = editor.cursorRect();
    // The scan reaches one column past the caret's rectangle, and valid() skips positions outside
    // the grabbed picture.
    for (int y = caret.top(); y <= caret.bottom(); ++y)
        for (int x = caret.left(); x <= caret.right() + 1; ++x)
            if (picture.valid(x, y) && qGray(picture.pixel(x, y)) < 128)
                return true;
    return false;
}

} // namespace

TEST(CaretBlinkTimeout, AFieldLeftAloneStopsBlinkingWithItsCaretLitAndBlinksAgainOnAKey)
{
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    // Qt takes a flash time of 0 as no blinking, so the test needs a positive one to start from.
    ASSERT_GT(flashTime, 0);
    QWidget window;
    // Fixed colours keep the field at gray 255 and the caret at 0, so the threshold of 128 in
    // caretLit holds under any platform palette.
    window.setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: black; }"));
    auto* editor = new QPlainTextEdit(&window);
    new QVBoxLayout(&window);
    window.layout()->addWidget(editor);
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    editor->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return editor->hasFocus(); }));

    CaretBlinkTimeout timeout(600);
    const test::PaintsAtRest still = test::paintsAtRest(window, 1500, editor->viewport());
    EXPECT_EQ(still.count, 0) << still.describe().toStdString();
    EXPECT_TRUE(caretLit(*editor));

    // A key blinks it again, and the blink stops again after the time-out.
    test::PaintCounter typing(*editor->viewport());
    QTest::keyClick(editor, Qt::Key_A);
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), flashTime);
    ASSERT_TRUE(test::waitUntil([&] { return QGuiApplication::styleHints()->cursorFlashTime() == 0; }));
    EXPECT_GE(typing.paints().count, 2) << "the typed letter and at least one blink";
    EXPECT_TRUE(caretLit(*editor));
    QGuiApplication::styleHints()->setCursorFlashTime(flashTime);
}
