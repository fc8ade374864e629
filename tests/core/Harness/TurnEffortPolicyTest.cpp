/*
 * Runs one table of prompts through the policy that picks an effort for a turn. A selected effort
 * is returned as it is; otherwise a short, light prompt gives "low" and the rest give no value.
 * Rows at a limit come in pairs, one just inside and one just past it, so a shifted bound fails by
 * name.
 */
#include "core/Harness/TurnEffortPolicy.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// One row of the table. An empty expected value means that the policy picks no effort.
struct Case {
    const char* name;
    std::optional<QString> prompt;
    std::optional<QString> selected;
    bool enabled = true;
    bool hasAttachments = false;
    std::optional<QString> expected;
};

// Sixty words make 60 * 4 + 59 = 299 characters and 61 make 304. Both stay under the limit of 320
// characters, so only the word count decides.
QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("typo");
    return list.join(QLatin1Char(' '));
}

// "explain" padded with "x" to `length` characters.
QString ofLength(int length)
{
    // The leading word and its space take 8 characters, so length must be at least 8.
    return QStringLiteral("explain ") + QString(length - 8, QLatin1Char('x'));
}

TEST(TurnEffortPolicyTest, ResolveTable)
{
    const std::optional<QString> low = QStringLiteral("low");
    const std::optional<QString> none;
    // The accented row has 8 + 312 * 2 = 632 UTF-16 units but only 320 visible characters, and it
    // still passes, so length is not counted in units. The row of three lines holds three line
    // feeds, one of them for a blank line that does not count. U+3000 is a wide space and must
    // part words like a plain one.
    const Case cases[] = {
        {"selected wins", QStringLiteral("x"), QStringLiteral("high"), false, true, QStringLiteral("high")},
        {"empty selected is not selected", QStringLiteral("rename foo"), QString(), true, false, low},
        {"setting off", QStringLiteral("rename foo"), {}, false, false, none},
        {"attachment", QStringLiteral("rename foo"), {}, true, true, none},
        {"no prompt", {}, {}, true, false, none},
        {"blank prompt", QStringLiteral(" \n\t"), {}, true, false, none},
        {"what question", QStringLiteral("what does this do?"), {}, true, false, low},
        {"bare what", QStringLiteral("what?"), {}, true, false, none},
        {"heavy beats light", QStringLiteral("explain the security model"), {}, true, false, none},
        {"cue inside a word", QStringLiteral("summarize the redesign"), {}, true, false, none},
        {"add a test only", QStringLiteral("add a unit test for parse, only that"), {}, true, false, low},
        {"add a test", QStringLiteral("add a unit test for parse"), {}, true, false, none},
        {"georgian test only", QStringLiteral("დაამატე test, სხვა არაფერი"), {}, true, false, low},
        {"georgian light", QStringLiteral("ამიხსენი ეს ფუნქცია"), {}, true, false, low},
        {"georgian heavy", QStringLiteral("ამიხსენი არქიტექტურა"), {}, true, false, none},
        {"320 characters", ofLength(320), {}, true, false, low},
        {"321 characters", ofLength(321), {}, true, false, none},
        {"320 accented letters", QStringLiteral("explain ") + QString(312, QChar(0x0065)).replace(QLatin1String("e"), QStringLiteral("e\u0301")), {}, true, false, low},
        {"60 words", words(60), {}, true, false, low},
        {"61 words", words(61), {}, true, false, none},
        {"61 words apart by wide spaces", words(61).replace(QLatin1Char(' '), QChar(0x3000)), {}, true, false, none},
        {"three lines", QStringLiteral("typo\n\nin the\nreadme"), {}, true, false, low},
        {"four lines", QStringLiteral("typo\nin\nthe\nreadme"), {}, true, false, none},
        {"code fence", QStringLiteral("explain ```x```"), {}, true, false, none},
        {"angle bracket", QStringLiteral("explain a<b"), {}, true, false, none},
        {"upper case", QStringLiteral("  EXPLAIN this  "), {}, true, false, low},
        {"git status", QStringLiteral("git status please"), {}, true, false, low},
        {"plain request", QStringLiteral("fix the crash"), {}, true, false, none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TurnEffortPolicy::resolve(c.prompt, c.selected, c.enabled, c.hasAttachments), c.expected) << c.name;
}

} // namespace
