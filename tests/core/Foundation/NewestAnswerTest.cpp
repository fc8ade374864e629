/*
 * Checks which tickets still count after later reads and changes. A ticket from ask() is replaced
 * by the next ask(), while tickets from askAlongside() stay current side by side until change() is
 * called.
 */
#include "core/Foundation/NewestAnswer.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(NewestAnswer, AnAnswerAppliesOnlyWhileNoNewerReadOrChangeCame)
{
    NewestAnswer answers;
    const NewestAnswer::Ticket first = answers.ask();
    EXPECT_TRUE(answers.isCurrent(first));
    const NewestAnswer::Ticket second = answers.ask();
    EXPECT_FALSE(answers.isCurrent(first)) << "a newer read replaces it";
    EXPECT_TRUE(answers.isCurrent(second));
    answers.change();
    EXPECT_FALSE(answers.isCurrent(second)) << "a change after the read was asked for stands";
    // A ticket asked for after the change is current again: change() ends the tickets already
    // given out, not later ones.
    EXPECT_TRUE(answers.isCurrent(answers.ask()));
}

TEST(NewestAnswer, ReadsAlongsideEachOtherGoStaleOnlyByAChange)
{
    NewestAnswer answers;
    const NewestAnswer::Ticket one = answers.askAlongside();
    const NewestAnswer::Ticket other = answers.askAlongside();
    EXPECT_TRUE(answers.isCurrent(one));
    EXPECT_TRUE(answers.isCurrent(other));
    answers.change();
    EXPECT_FALSE(answers.isCurrent(one));
    EXPECT_FALSE(answers.isCurrent(other));
}
