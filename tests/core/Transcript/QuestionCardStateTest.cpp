/*
 * Drives a question card as a person would, by choosing options, typing and moving between pages,
 * and checks the answers it gives in the end. choose and advance return the answers once the last
 * question is settled; until then they return nothing, though they may move to the next page.
 * Choices and typed text stay with their question, so going back finds them again.
 */
#include "core/Transcript/QuestionCardState.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using Answers = QuestionCardState::Answers;

namespace {

UserQuestionRequest::Question question(const QString& text, const QStringList& options, bool multiSelect = false)
{
    UserQuestionRequest::Question made {text, text.left(5), {}, multiSelect};
    for (const QString& option : options)
        made.options.push_back({option, QString()});
    return made;
}

UserQuestionRequest request(std::vector<UserQuestionRequest::Question> questions)
{
    return UserQuestionRequest {QStringLiteral("q1"), std::move(questions)};
}

} // namespace

TEST(QuestionCardState, SingleSelectAnswersAtOnce)
{
    QuestionCardState card(request({question("Keep it?", {"Keep", "Delete"})}));
    EXPECT_FALSE(card.position());
    EXPECT_EQ(card.forwardLabel(), "Send");
    EXPECT_EQ(card.hint(), "1\u20132 to answer");
    // The card's one question is single-select, so choosing index 1 completes it with no advance
    // needed.
    EXPECT_EQ(card.choose(1), (Answers {{"Keep it?", "Delete"}}));
}

TEST(QuestionCardState, PagesKeepTheirChoices)
{
    QuestionCardState card(request({question("First?", {"A", "B"}), question("Second?", {"C"}),
                                    question("Third?", {})}));
    EXPECT_EQ(card.position(), "1/3");
    // A choice on a single-select question turns the page by itself; the empty result means that
    // questions remain.
    EXPECT_FALSE(card.choose(0));
    EXPECT_EQ(card.page(), 1);
    EXPECT_EQ(card.position(), "2/3");
    card.back();
    EXPECT_TRUE(card.isChosen(0)) << "going back shows the choice as it was left";

    // Typing on a single-select question replaces the chosen option.
    card.editOther("x");
    EXPECT_FALSE(card.isChosen(0));
    EXPECT_EQ(card.answers().value("First?"), "x");
    EXPECT_FALSE(card.advance());
    EXPECT_EQ(card.page(), 1);
    card.back();
    // Picking an option again answers with it; the text stays but no longer counts.
    EXPECT_FALSE(card.choose(1));
    EXPECT_EQ(card.page(), 1);
    EXPECT_EQ(card.answers().value("First?"), "B");
    card.back();
    EXPECT_EQ(card.typed(), "x");
    EXPECT_FALSE(card.usesOther());
    // With B picked, the leftover "x" is ignored and advance moves on with B.
    EXPECT_FALSE(card.advance());

    EXPECT_FALSE(card.choose(0));
    EXPECT_EQ(card.page(), 2);
    EXPECT_EQ(card.hint(), "Type your answer");
    EXPECT_FALSE(card.isAnswered());
    EXPECT_FALSE(card.advance()) << "nothing while unanswered";
    card.editOther("  my own  ");
    // The typed text is trimmed before it becomes the answer.
    EXPECT_EQ(card.advance(), (Answers {{"First?", "B"}, {"Second?", "C"}, {"Third?", "my own"}}));
}

TEST(QuestionCardState, MultiSelectListsLabelsInOptionOrderThenTheTypedText)
{
    QuestionCardState card(request({question("Colours?", {"Red", "Green", "Blue"}, true)}));
    EXPECT_EQ(card.hint(), "1\u20133 toggle \u00b7 \u21b5 continue");
    // Blue is pressed before Red, yet the answer below puts Red first.
    EXPECT_FALSE(card.choose(2));
    EXPECT_FALSE(card.choose(0));
    card.editOther(" note ");
    EXPECT_TRUE(card.isChosen(0)) << "typing keeps the options of a multi-select question";
    EXPECT_EQ(card.answers().value("Colours?"), "Red, Blue, note");

    card.editOther("   ");
    EXPECT_FALSE(card.isAnswered()) << "blanks in use leave the question unanswered";
    EXPECT_FALSE(card.advance());
    // Emptying the text takes it out of use, which blanks do not, so the two options answer the
    // question again.
    card.editOther("");
    EXPECT_EQ(card.advance(), (Answers {{"Colours?", "Red, Blue"}}));

    EXPECT_FALSE(card.choose(2)) << "a second press toggles it off";
    EXPECT_EQ(card.answers().value("Colours?"), "Red");
}

TEST(QuestionCardState, OptionsOutOfRangeDoNothing)
{
    QuestionCardState card(request({question("Pick", {"1", "2", "3", "4", "5", "6"})}));
    EXPECT_EQ(card.hint(), "1\u20136 to answer");
    // Six options have the indexes 0 to 5; 6 and -1 are ignored, not clamped to the nearest
    // option.
    EXPECT_FALSE(card.choose(6));
    EXPECT_FALSE(card.choose(-1));
    EXPECT_FALSE(card.isAnswered());
    EXPECT_EQ(card.choose(5), (Answers {{"Pick", "6"}}));
}
