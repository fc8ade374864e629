// The address field typed into with real keys: inline completion keeps the
// person's letters, Backspace is never completed again, Return submits and
// keeps the focus, Escape gives it up, focus requests count, and keys typed
// before the focus's select-all are kept.

#include "app/Views/BrowserPane/AddressField.h"

#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The window is declared first because the two fields are created as its children and are deleted
// with it. The plain line edit gives the focus somewhere else to be.
struct AddressFieldTest : ::testing::Test {
    QWidget window;
    QLineEdit* other = new QLineEdit(&window);
    AddressField* field = new AddressField(&window);
    // The text as the field's owner knows it, written by onTextChange alone. onSubmit reads it, so
    // a submit proves that the completed text had been reported before.
    QString bound;
    QStringList submitted;
    QList<bool> focusReports;

    void SetUp() override
    {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(other);
        column->addWidget(field);
        // Answers with the whole word, not just the missing part, and ignores case. The field has
        // to work out the remainder and keep the typed letters itself.
        field->completion = [](const QString& typed) -> std::optional<QString> {
            if (QStringLiteral("abcdef").startsWith(typed, Qt::CaseInsensitive))
                return QStringLiteral("abcdef");
            return std::nullopt;
        };
        field->onTextChange = [this](const QString& text) { bound = text; };
        field->onSubmit = [this] { submitted << bound; };
        field->onFocusChange = [this](bool focused) { focusReports << focused; };
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Puts the focus outside the address field, so each test starts with a real focus change.
        other->setFocus();
    }

    void focusField()
    {
        field->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    }
};

TEST_F(AddressFieldTest, TypedTextIsCompletedInlineInThePersonsOwnCase)
{
    // With "ABC" the first three letters stay as typed and only "def" comes from the completion.
    // Each completion leaves its remainder selected, so the next letter replaces it: "a" gives
    // "abcdef" with "bcdef" selected, then "b" types over that.
    for (const auto& [typed, shown] : {std::pair {"abc", "abcdef"}, {"ABC", "ABCdef"}}) {
        SCOPED_TRACE(typed);
        focusField();
        // The second round would otherwise start from the first round's text.
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(typed));
        EXPECT_EQ(field->text(), QString::fromLatin1(shown));
        EXPECT_EQ(field->selectedText(), QStringLiteral("def"));
        EXPECT_EQ(bound, QString::fromLatin1(shown));
    }
}

TEST_F(AddressFieldTest, BackspaceRemovesTheRemainderAndIsNotCompletedAgain)
{
    focusField();
    QTest::keyClicks(field, QStringLiteral("abc"));
    // Backspace deletes the selected "def" and leaves "abc". That is again a beginning of
    // "abcdef", so completing it would put the same letters straight back.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    EXPECT_EQ(bound, QStringLiteral("abc"));
    EXPECT_TRUE(field->selectedText().isEmpty());
}

TEST_F(AddressFieldTest, ACompletionThatDoesNotContinueTheTextChangesNothing)
{
    // "xyz.test" does not begin with "ab", so there is no remainder to append.
    field->completion = [](const QString&) -> std::optional<QString> { return QStringLiteral("xyz.test"); };
    focusField();
    QTest::keyClicks(field, QStringLiteral("ab"));
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    EXPECT_EQ(bound, QStringLiteral("ab"));
}

TEST_F(AddressFieldTest, KeysTypedBeforeTheFocusSelectsAllAreKept)
{
    field->setText(QStringLiteral("https://site.test/page"));
    // The field takes the keyboard and the keys follow before the event loop turns.
    field->setFocus(Qt::ShortcutFocusReason);
    ASSERT_TRUE(field->hasFocus());
    // The first key replaces the old address. If a select-all still ran when events are processed,
    // the "c" below would replace "ab" and leave only "c".
    QTest::keyClicks(field, QStringLiteral("ab"));
    QApplication::processEvents();
    QTest::keyClicks(field, QStringLiteral("c"));
    EXPECT_EQ(field->text(), QStringLiteral("abcdef"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("def"));

    // Given the focus with nothing typed, everything is selected.
    other->setFocus();
    focusField();
    // The selection may come a turn later than the focus, so it is waited for.
    ASSERT_TRUE(waitUntil([&] { return field->selectedText() == field->text(); }));
}

TEST_F(AddressFieldTest, ReturnSubmitsTheCompletedTextAndKeepsTheFocus)
{
    focusField();
    QTest::keyClicks(field, QStringLiteral("abc"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList {QStringLiteral("abcdef")});
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(AddressFieldTest, EscapeGivesUpTheFocusAndKeepsTheText)
{
    focusField();
    // No completion begins with "zz", so the text stays exactly as typed.
    QTest::keyClicks(field, QStringLiteral("zz"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(field->text(), QStringLiteral("zz"));
    EXPECT_EQ(focusReports, (QList<bool> {true, false}));
    // The bound text from outside shows once editing is over, never during it.
    field->setBoundText(QStringLiteral("https://site.test/"));
    EXPECT_EQ(field->text(), QStringLiteral("https://site.test/"));
    focusField();
    // The field is focused again, so this text is held back and the address remains.
    field->setBoundText(QStringLiteral("elsewhere"));
    EXPECT_EQ(field->text(), QStringLiteral("https://site.test/"));
}

TEST_F(AddressFieldTest, OnlyAChangedFocusRequestTakesTheFocusWithEverythingSelected)
{
    field->setText(QStringLiteral("https://site.test/page"));
    // The first request has the value the field already counts from, so nothing happens. After
    // that any difference counts, not just an increase: 0 to 1 and 1 to 0 take the focus, 1 to 1
    // does not.
    field->setFocusRequest(0);
    QApplication::processEvents();
    EXPECT_FALSE(field->hasFocus());
    field->setFocusRequest(1);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus() && field->selectedText() == field->text(); }));
    other->setFocus();
    ASSERT_TRUE(waitUntil([&] { return !field->hasFocus(); }));
    field->setFocusRequest(1);
    // Gives a focus change that was put off a chance to show before its absence is checked.
    QApplication::processEvents();
    EXPECT_FALSE(field->hasFocus());
    field->setFocusRequest(0);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus() && field->selectedText() == field->text(); }));
}

} // namespace
