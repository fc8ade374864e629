// Spoken-line marks come off the lines that carry them and nothing else changes.
#include "core/Meet/MeetVoice.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;

// Each row pairs an input with the text expected back. The mark is found in either case at the
// start of a line, behind list, quote or emphasis characters. A marked line loses its outer
// spaces, an unmarked one keeps them.
TEST(MeetVoice, RemovesTheMarkOnlyFromMarkedLines)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"SAY: Hello", "Hello"},
        {"- **say:** Hello", "Hello"},
        {"> Say:", ""},
        {"  _Say:_  Hi there  ", "Hi there"},
        {"Sayonara", "Sayonara"},
        {"I SAY: no", "I SAY: no"},
        {"SAY", "SAY"},
        {"  keep  \nSAY: spoken\n\tkeep too ", "  keep  \nspoken\n\tkeep too "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetVoice::withoutSayMarker(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(MeetVoice, AfterSayPrefixIsNoneWithoutTheMark)
{
    EXPECT_FALSE(MeetVoice::afterSayPrefix(QStringLiteral("SAY")));
    EXPECT_FALSE(MeetVoice::afterSayPrefix(QStringLiteral("->*")));
    // A mark with nothing after it gives an empty string, which differs from no value at all.
    EXPECT_EQ(MeetVoice::afterSayPrefix(QStringLiteral("say:")), QString());
    EXPECT_EQ(MeetVoice::afterSayPrefix(QStringLiteral("*SAY:** x ")), QStringLiteral("x"));
}
