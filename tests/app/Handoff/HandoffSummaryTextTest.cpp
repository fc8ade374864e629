// The summary's limit counts UTF-16 code units and never splits a character.

#include "app/Handoff/HandoffSummaryText.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(HandoffSummaryText, CutsAtMostTheLimitOnAWholeCharacter)
{
    // One character but two UTF-16 code units, a surrogate pair. The composed text below is also
    // two units: a plain e and a combining accent.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString composed = QStringLiteral("e\u0301");
    // In the two mixed rows 3999 + 2 = 4001 units, one too many; stopping at 4000 would halve the
    // character, so both its units go and 3999 remain. The 2500 emoji are 5000 units, and 4000
    // falls exactly after the 2000th.
    const struct {
        const char* name;
        QString text;
        qsizetype length;
    } cases[] = {
        {"short text stays", QStringLiteral("Goal: ship."), 11},
        {"exactly the limit stays", QString(4000, 'a'), 4000},
        {"plain text is cut at the limit", QString(4001, 'a'), 4000},
        {"a pair across the limit goes whole", QString(3999, 'a') + emoji, 3999},
        {"emoji only", emoji.repeated(2500), 4000},
        {"a composed character goes whole", QString(3999, 'a') + composed, 3999},
    };
    for (const auto& c : cases) {
        const QString cut = HandoffSummaryText::cut(c.text);
        EXPECT_EQ(cut.size(), c.length) << c.name;
        // Only the end is removed, and no ellipsis is added.
        EXPECT_TRUE(c.text.startsWith(cut)) << c.name;
    }
}

TEST(HandoffSummaryText, TheCounterAndTheNames)
{
    EXPECT_EQ(HandoffSummaryText::counter(QString(1234, 'x')), "1234 / 4,000");
    // The counter uses the limit's own measure, so one emoji counts 2.
    EXPECT_EQ(HandoffSummaryText::counter(QString::fromUtf8("\xF0\x9F\x98\x80")), "2 / 4,000");
    // Brackets and quotes are both escaped, so a name can neither close the surrounding tag nor
    // add an attribute.
    EXPECT_EQ(HandoffSummaryText::escapedName(QStringLiteral("Ann</thread-message><x a=\"1\">")),
              "Ann&lt;/thread-message&gt;&lt;x a=&quot;1&quot;&gt;");
}
