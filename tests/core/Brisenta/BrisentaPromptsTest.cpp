/*
 * Checks the prompt texts given to the design agent: the template with its folder placeholder, and
 * the two texts appended to it. artifactSystemPrompt fills the folder into the template, and the
 * results are joined by plain concatenation, so the line breaks at their edges decide how the
 * whole reads. The tests fix the order of sections and the exactness of the replacement, not the
 * wording as a whole.
 */
#include "core/Brisenta/BrisentaPrompts.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(BrisentaPrompts, SectionsInTheirOrder)
{
    const QString& text = BrisentaPrompts::artifactTemplate();
    EXPECT_TRUE(text.startsWith("You are a senior product designer working ONLY inside a design canvas."));
    // The appended texts begin with two line breaks of their own. A break at the end here would
    // add a second blank line between them.
    EXPECT_FALSE(text.endsWith('\n'));
    const QStringList leads = {"=== ABSOLUTE SCOPE — READ FIRST, OVERRIDES EVERYTHING ===", "READING FOR CONTEXT:",
                               "DESIGN MEMORY —", "RULES GATE:", "PROJECT CONTEXT —", "CRITICAL — WHERE FILES GO:",
                               "WHICH FILE TO TOUCH:", "STAY IN THE SAME PRODUCT —", "FOLLOW THE DESIGN SYSTEM —",
                               "OPERATING PROCEDURE —", "HARD RULES for every .tsx file",
                               "DESIGN SYSTEM — the single source of truth (NON-NEGOTIABLE):", "RESEARCH FIRST —",
                               "DESIGN ENGINE —", "BANNED —", "VISUAL CHECK —",
                               "SELF-CRITIQUE before finishing (MANDATORY):", "CONVERSATION STYLE —"};
    qsizetype at = 0;
    for (const QString& lead : leads) {
        const qsizetype found = text.indexOf(lead, at);
        EXPECT_GE(found, at) << lead.toStdString();
        // A lead that is not found gives -1. Keeping the last good position lets the remaining
        // leads still be checked in order, so one missing section is reported alone.
        at = std::max(at, found);
    }
    EXPECT_TRUE(BrisentaPrompts::craft().startsWith(
        "\n\nSENIOR DESIGN CRAFT — the output must read as the work of a senior product designer, not an AI generator."));
    EXPECT_TRUE(BrisentaPrompts::mobbinResearch().startsWith(
        "\n\nREFERENCE SHORTLIST — before every new screen and before every notable redesign"));
}

TEST(BrisentaPrompts, DesignFolderFillsEveryPlaceholderAndNothingElse)
{
    const QString& text = BrisentaPrompts::artifactTemplate();
    // Counted from the template, so adding or removing a mention of the folder needs no change
    // below. The lower bound keeps the later comparisons from passing on a template without
    // placeholders.
    const qsizetype placeholders = text.count("{DIR}");
    EXPECT_GE(placeholders, 20);

    const QString dir = "/work/my app/design";
    const QString prompt = BrisentaPrompts::artifactSystemPrompt(dir);
    EXPECT_FALSE(prompt.contains("{DIR}"));
    EXPECT_EQ(prompt.count(dir), placeholders);
    // Names in angle brackets are left for the agent to fill in and must survive the replacement.
    EXPECT_TRUE(prompt.contains("<kebab-name>"));
    EXPECT_TRUE(prompt.contains("<artboard>"));
    // Turning the folder back into the placeholder has to give the template exactly, which shows
    // that no other character changed.
    EXPECT_EQ(QString(prompt).replace(dir, "{DIR}"), text);

    // A folder named like the placeholder is inserted, not expanded again.
    EXPECT_EQ(BrisentaPrompts::artifactSystemPrompt("/x/{DIR}").count("/x/{DIR}"), placeholders);
}

TEST(BrisentaPrompts, ConcatenationKeepsOneBlankLineBetweenTexts)
{
    const QString all = BrisentaPrompts::artifactSystemPrompt("/d") + BrisentaPrompts::craft()
                        + BrisentaPrompts::mobbinResearch();
    const qsizetype craftAt = all.indexOf("SENIOR DESIGN CRAFT");
    const qsizetype researchAt = all.indexOf("REFERENCE SHORTLIST");
    // Looks at the three characters before the heading: two line breaks after a character that is
    // none make exactly one blank line. A third break would fail the next check.
    EXPECT_EQ(all.mid(craftAt - 3, 3).count('\n'), 2);
    EXPECT_NE(all.at(craftAt - 3), '\n');
    EXPECT_EQ(all.mid(researchAt - 3, 3).count('\n'), 2);
    EXPECT_NE(all.at(researchAt - 3), '\n');
}
