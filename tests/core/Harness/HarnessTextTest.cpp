/*
 * Pins down how text is shortened without splitting a character. One test takes whole visible
 * characters from the end of a text, the other cuts a long text around an ellipsis before it is
 * elided. The two count differently: trailingCharacters counts visible characters, while
 * cutForEliding counts UTF-16 code units.
 */
#include "core/Harness/HarnessText.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

TEST(HarnessTextTest, trailingCharactersKeepWholeCharactersFromTheEnd)
{
    const QString flag = QStringLiteral("\U0001F1EC\U0001F1EA"); // one character of four UTF-16 units
    const QString accented = QStringLiteral("e\u0301");           // e and a combining accent: one character
    EXPECT_EQ(text::trailingCharacters(QStringLiteral("abc") + flag + accented, 2), flag + accented);
    EXPECT_EQ(text::trailingCharacters(QStringLiteral("abc"), 3), QStringLiteral("abc"));
    EXPECT_EQ(text::trailingCharacters(QStringLiteral("abcd"), 3), QStringLiteral("bcd"));
    // Asking for more characters than there are gives back the whole text: 5 wanted, 2 present.
    EXPECT_EQ(text::trailingCharacters(flag + flag, 5), flag + flag);
    EXPECT_EQ(text::trailingCharacters(QStringLiteral("abc"), 0), QString());
}

// Each mode keeps the ends its elision shows, never half of a character made
// of two code units.
TEST(HarnessTextTest, cutForElidingKeepsTheEndsTheElisionShows)
{
    const QString face = QStringLiteral("\U0001F600"); // two UTF-16 units
    const struct {
        QString text;
        Qt::TextElideMode mode;
        // The limit counts UTF-16 units without the ellipsis, so a limit of 3 leaves up to three
        // units plus the ellipsis. Text that already fits, such as 8 units at a limit of 8, gets
        // no ellipsis.
        qsizetype longest;
        QString cut;
    } cases[] = {
        {QStringLiteral("abcdefgh"), Qt::ElideRight, 8, QStringLiteral("abcdefgh")},
        {QStringLiteral("abcdefgh"), Qt::ElideRight, 3, QStringLiteral("abc\u2026")},
        {QStringLiteral("abcdefgh"), Qt::ElideLeft, 3, QStringLiteral("\u2026fgh")},
        {QStringLiteral("abcdefgh"), Qt::ElideMiddle, 4, QStringLiteral("ab\u2026gh")},
        {QStringLiteral("ab") + face + QStringLiteral("cd"), Qt::ElideRight, 3, QStringLiteral("ab\u2026")},
        {QStringLiteral("ab") + face + QStringLiteral("cd"), Qt::ElideLeft, 3, QStringLiteral("\u2026cd")},
        {face + QStringLiteral("xyz") + face, Qt::ElideMiddle, 2, QStringLiteral("\u2026")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text::cutForEliding(c.text, c.mode, c.longest), c.cut) << c.text.toStdString() << ' ' << c.mode;
    // Over a million units; the limit of 1000 is split into 500 from each end.
    const QString huge(1 << 20, u'x');
    EXPECT_EQ(text::cutForEliding(huge, Qt::ElideMiddle, 1000), QString(500, u'x') + u'\u2026' + QString(500, u'x'));
}

} // namespace
