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
    EXPECT_EQ(text::trailingCharacters(flag + flag, 5), flag + flag);
    EXPECT_EQ(text::trailingCharacters(QStringLiteral("abc"), 0), QString());
}

} // namespace
