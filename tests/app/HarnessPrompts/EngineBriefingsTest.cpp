// The fixed texts are joined directly, so their edges are what separates them.
#include "app/Harness/Parts/EngineBriefings.h"

#include <gtest/gtest.h>

using namespace mirovanti;
namespace B = EngineBriefings;

namespace {

// Only the two ends of each text are pinned, so wording in the middle can change without touching
// this table, while a gained or lost newline at an edge fails.
TEST(EngineBriefings, TextsCarryTheirOwnLineBreaks)
{
    struct Case {
        const char* name;
        const QString& text;
        const char* starts;
        const char* ends;
    };
    const Case cases[] = {
        {"claude project", B::claudeProjectBriefing(), "\n\nYou are working with the person in Mirovanti over this",
            "progress chatter."},
        {"codex roster", B::codexRosterNote(), "\n\nCodex threads use the same agent commands.",
            "and `gemini[/<model>]`."},
        {"agy roster", B::agyRosterNote(), "\n\nGemini threads run through agy", "on `agent start`."},
        {"shared checkout", B::sharedCheckoutRules(), "\n\nIn a shared checkout, preserve unrelated",
            "`mac shot` captures the screen when needed."},
        {"design project", B::designProjectBlock(), "\n## The design project\n\nThe **design** panel",
            "let the person pick one.\n"},
        {"thread rules opening", B::threadRulesOpening(), "<how-this-thread-works>\n", "<how-this-thread-works>\n"},
        {"main opening", B::mainAgentOpening(), "You are the main agent in Mirovanti", "coordinating this project."},
        {"main lead", B::mainAgentLead(), "You lead this conversation.", "helpers when useful."},
        {"worker opening", B::workerOpening(), "You are one agent in Mirovanti: a card",
            "waiting for what you find out."},
        {"orchestrate", B::orchestrateText(), "You were opened to work something out",
            "a single report with `agent say`."},
        {"working rules", B::workingRules(), "\n\n**Decide and keep going.** If the files",
            "you will be sent another one."},
        {"agy tools", B::agyToolRules(), "\n\n<agy-tools>\nNever use agy's built-in subagents", "\n</agy-tools>"},
        {"thread rules closing", B::threadRulesClosing(), "\n</how-this-thread-works>", "\n</how-this-thread-works>"},
        {"small work", B::smallWorkRule(), "\nKeep small work with a known shape here", "they can reply next turn."},
        {"reply language", B::replyLanguageRule(), "\n\nFollow the turn's <reply-language> instruction",
            "language of your replies.\n"},
        {"report rules", B::reportRules(), "\nNumber requirements against the person's own words",
            "Never remove Mirovanti's assigned checkout.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failure prints just the 80 characters at the end that was checked, because the full
        // texts would bury the difference.
        EXPECT_TRUE(c.text.startsWith(QString::fromUtf8(c.starts))) << c.text.left(80).toStdString();
        EXPECT_TRUE(c.text.endsWith(QString::fromUtf8(c.ends))) << c.text.right(80).toStdString();
    }
    // The closing rules are exactly these two pieces with no separator added. The first ends in a
    // newline and the second begins with one, which together leave one blank line between them.
    EXPECT_EQ(B::claudeClosingRules(), B::replyLanguageRule() + B::reportRules());
    // The table's prefix and suffix checks would also pass for a text that repeated the tag or had
    // something between two copies, so equality is needed to show that the tag is the whole text.
    EXPECT_EQ(B::threadRulesOpening(), QStringLiteral("<how-this-thread-works>\n"));
    EXPECT_EQ(B::threadRulesClosing(), QStringLiteral("\n</how-this-thread-works>"));
}

// Each sample holds a character outside ASCII: an ellipsis, a curly apostrophe, a middle dot and
// an em dash. Decoding a text with the wrong encoding would change it and fail here. The match is
// exact, so the run of three spaces in the last sample counts too.
TEST(EngineBriefings, NonASCIICharactersAreKept)
{
    EXPECT_TRUE(B::claudeProjectBriefing().contains(QStringLiteral("    ctx search <question\u2026>        semantic")));
    EXPECT_TRUE(B::workingRules().contains(QStringLiteral("sharing the full Editor view\u2019s tabs")));
    EXPECT_TRUE(B::workingRules().contains(QStringLiteral("phone reload \u00B7 phone stop")));
    EXPECT_TRUE(B::workingRules().contains(QStringLiteral("\n- **What changed** \u2014 the files, what was done to "
                                                          "them, and what you   ran to check it.")));
}

TEST(EngineBriefings, EachWorkerKindHasItsText)
{
    // Pointers are compared, not contents, so the accessors must hand back a reference to one
    // stored string, and a copy with equal text would fail. Two rows share a text with another
    // row: long_ gets the build text, and a missing kind falls back to the execute text.
    const std::pair<std::optional<ThreadKind>, const QString*> cases[] = {
        {ThreadKind::orchestrate, &B::orchestrateText()},
        {ThreadKind::research, &B::researchText()},
        {ThreadKind::build, &B::buildText()},
        {ThreadKind::long_, &B::buildText()},
        {ThreadKind::execute, &B::executeText()},
        {ThreadKind::design, &B::designText()},
        {std::nullopt, &B::executeText()},
    };
    for (const auto& [kind, text] : cases)
        EXPECT_EQ(&B::workerKindText(kind), text);
    // These four are not in the edge table above, so this is where their opening is checked; the
    // orchestrate text has its row there.
    for (const QString* kindText : {&B::researchText(), &B::buildText(), &B::executeText(), &B::designText()})
        EXPECT_TRUE(kindText->startsWith(QStringLiteral("You were opened ")));
}

} // namespace
