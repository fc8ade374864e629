/*
 * Checks what is read out of a reply's closing question, and the language note added for the
 * model. QuestionOptions::options turns a question and the reply around it into ready answers,
 * from list items or as yes and no, and isSmallTalk spots a general offer of help that asks
 * nothing specific. ReplyLanguage::context builds the block that names the language to reply in.
 */
#include "core/Harness/QuestionOptions.h"
#include "tests/support/TestEnvironment.h"
#include "core/Session/ReplyLanguage.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Decodes the literals as UTF-8, which the Georgian answers need.
QStringList list(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* item : items)
        out << QString::fromUtf8(item);
    return out;
}

TEST(QuestionOptions, Options)
{
    struct Case {
        const char* name;
        const char* question;
        const char* response;
        // Empty when the question offers no ready answers.
        QStringList expected;
    };
    const Case cases[] = {
        {"numbered items before the question", "Which one should I take?", "Two ways:\n1. Rewrite\n2. Patch\nWhich one should I take?",
         list({"Rewrite", "Patch"})},
        {"five items are no list options", "Which one?", "1. a\n2. b\n3. c\n4. d\n5. e\nWhich one?", {}},
        {"five items then a closed question", "Should I go on?", "1. a\n2. b\n3. c\n4. d\n5. e\nShould I go on?", list({"Yes", "No"})},
        {"items inside the question", "Pick one:\n- red\n* green\n• blue", "", list({"red", "green", "blue"})},
        {"lettered items", "a) first\nB. second", "", list({"first", "second"})},
        {"marker needs white space", "1.first\n2.second", "", {}},
        {"should I", "Should I run the tests?", "", list({"Yes", "No"})},
        {"would you like me to", "Would you like me to commit this?", "", list({"Yes", "No"})},
        {"should I with or", "Should I fix it or leave it?", "", {}},
        {"yes/no without question mark", "Answer yes/no please", "", list({"Yes", "No"})},
        {"which is not closed", "Which file did you mean?", "", {}},
        {"show contains how", "Can you show me the log?", "", {}},
        {"closed question", "Is the build green now?", "", list({"Yes", "No"})},
        {"no question mark", "I fixed it.", "", {}},
        {"Georgian closed question", "გავაგრძელო?", "", list({"კი", "არა"})},
        {"Georgian question word", "როგორ გავაგრძელო?", "", {}},
        {"Georgian stem", "რომელი ფაილი?", "", {}},
        {"Georgian yes/no phrase", "გინდა კი ან არა", "", list({"კი", "არა"})},
        {"Georgian or", "ეს ან ის?", "", {}},
        {"Russian closed question", "Продолжить работу?", "", list({"Yes", "No"})},
        {"Spanish closed question", "¿Sigo con el cambio?", "", list({"Yes", "No"})},
        {"last line of several", "Done.\nShall we ship?", "", list({"Yes", "No"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuestionOptions::options(QString::fromUtf8(c.question), QString::fromUtf8(c.response)), c.expected) << c.name;
}

TEST(QuestionOptions, SmallTalk)
{
    struct Case {
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"I changed the parser. All tests pass. How can I help you today?", true},
        {"Done!\nWhat can I do for you", true},
        {"SO, WHAT WOULD YOU LIKE ME TO WORK ON NEXT?", true},
        {"Anything else you'd like?", true},
        {"Is there anything I can help you with?", true},
        {"Let me know if you want more changes.", true},
        {"Need anything else?", true},
        {"Do you need any more help?", true},
        {"კიდევ რამე გჭირდება?", true},
        {"აბა, რით შემიძლია დაგეხმარო?", true},
        {"How can I help you with the migration plan?", false},
        {"Should I delete the branch?", false},
        {"...", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuestionOptions::isSmallTalk(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(ReplyLanguage, Block)
{
    EXPECT_EQ(ReplyLanguage::context(std::nullopt), QString());
    const QString block = ReplyLanguage::context(QStringLiteral("Georgian"));
    EXPECT_TRUE(block.startsWith(QStringLiteral("\n\n<reply-language>The person is writing in Georgian. Reply in Georgian in every message — ")));
    EXPECT_TRUE(block.endsWith(QStringLiteral("stay as they are.</reply-language>\n\n")));
    // An empty name is not the same as no name: nullopt gives no block at all, while an empty
    // string gives the block with gaps where the language would stand.
    EXPECT_TRUE(ReplyLanguage::context(QString()).contains(QStringLiteral("writing in . Reply in  in every")));
}

} // namespace
