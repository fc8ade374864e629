/*
 * Tests how a question reaches the person and how the answer gets back. The first two tests drive
 * a bare card with keys and clicks and collect what its callback receives. The third goes through
 * a fake engine: a scripted question makes the dock show a card, and the answer is read from what
 * the engine got on its stdin. The last one puts the questions of two worker sessions on their
 * owner's list and follows an answer to the worker that asked. Steps that depend on the engine or
 * on queued work are waited for with waitUntil before the next check.
 */
#include "tests/app/Transcript/TranscriptFixture.h"

#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Views/Transcript/ThreadHumanQuestionCards.h"
#include "app/Views/Transcript/UserQuestionCard.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QLineEdit>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

UserQuestionRequest askedQuestion(std::vector<UserQuestionRequest::Question> questions)
{
    return UserQuestionRequest {QStringLiteral("req_1"), std::move(questions)};
}

// Gives a description only to the label "Red", so one question can hold rows with and without a
// second line of text.
UserQuestionRequest::Question optionsQuestion(const QString& text, const QStringList& labels, bool multi = false)
{
    UserQuestionRequest::Question question {text, QStringLiteral("Plan"), {}, multi};
    for (const QString& label : labels)
        question.options.push_back({label, label == "Red" ? QStringLiteral("The warm one") : QString()});
    return question;
}

void showCard(QWidget& card)
{
    card.resize(520, card.heightForWidth(520));
    card.show();
    // Keyboard focus goes to a widget of the active window, so without this the setFocus on the
    // text field in a later test might not take effect.
    QApplication::setActiveWindow(&card);
    QApplication::processEvents();
}

// The answers of the control responses the engine read.
QStringList answeredTexts(const std::vector<Json>& lines)
{
    QStringList out;
    for (const Json& line : lines)
        if (line.value("type", "") == "control_response") {
            // Each control_response among the lines must have this whole path, since a lookup
            // through a const Json cannot add a missing key. An entry comes out as
            // question=answer, for example "Merge the branch now?=Wait".
            const Json& answers = line["response"]["response"]["updatedInput"]["answers"];
            for (auto it = answers.begin(); it != answers.end(); ++it)
                out << QString::fromStdString(it.key()) + "=" + QString::fromStdString(it.value().get<std::string>());
        }
    return out;
}

} // namespace

using Questions = TranscriptFixture;

TEST_F(Questions, DigitKeysChooseAndTheFieldTakesItsOwnDigits)
{
    std::vector<UserQuestionRequest::Answers> sent;
    UserQuestionCard card(askedQuestion({optionsQuestion("Which first?", {"Sessions", "Tasks", "3", "4", "5", "6"})}),
                          TintColor::blue, [&](const auto& answers) { sent.push_back(answers); });
    showCard(card);
    EXPECT_EQ(card.hintText(), "1\u20136 to answer");
    EXPECT_EQ(card.headerText(), "PLAN");
    EXPECT_TRUE(card.positionText().isEmpty());
    EXPECT_EQ(card.forwardButton()->text(), "Send");
    EXPECT_FALSE(card.forwardButton()->isEnabled());

    QTest::keyClick(&card, Qt::Key_5);
    EXPECT_TRUE(sent.empty()) << "options after the fourth have no digit";
    // From here on the digit has two possible meanings: text for the field, or the choice of the
    // second option. The key is sent once to the field and once straight to the card to check both
    // ways.
    card.otherField()->setFocus();
    QTest::keyClick(card.otherField(), Qt::Key_2);
    EXPECT_EQ(card.otherField()->text(), "2");
    QTest::keyClick(&card, Qt::Key_2);
    EXPECT_TRUE(sent.empty()) << "while the field has the focus the card leaves digits alone";

    // Return sends the typed text as it stands: the answer is "2", not "Tasks", the label of the
    // second option.
    QTest::keyClick(card.otherField(), Qt::Key_Return);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front(), (UserQuestionRequest::Answers {{"Which first?", "2"}}));

    // The card still takes an answer after the first one, because this callback only stores it and
    // nothing removes the card. Index 1 is the second row, "Tasks".
    QTest::mouseClick(card.optionRows()[1], Qt::LeftButton);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back(), (UserQuestionRequest::Answers {{"Which first?", "Tasks"}}));
}

TEST_F(Questions, SeveralQuestionsPageWithBackAndNext)
{
    std::vector<UserQuestionRequest::Answers> sent;
    UserQuestionCard card(askedQuestion({optionsQuestion("Colours?", {"Red", "Green", "Blue"}, true),
                                         optionsQuestion("Size?", {"Small", "Large"})}),
                          TintColor::green, [&](const auto& answers) { sent.push_back(answers); });
    showCard(card);
    EXPECT_EQ(card.positionText(), "1/2");
    EXPECT_EQ(card.hintText(), "1\u20133 toggle \u00b7 \u21b5 continue");
    saveWidgetPictures(card, QStringLiteral("transcript-question-card"));
    // The keys are pressed in the order 3, 1, yet the answer expected below is "Red, Blue":
    // choices are joined in the order of the options, not of the key presses.
    QTest::keyClick(&card, Qt::Key_3);
    QTest::keyClick(&card, Qt::Key_1);
    EXPECT_EQ(card.forwardButton()->text(), "Next");
    QTest::keyClick(&card, Qt::Key_Return);
    EXPECT_EQ(card.positionText(), "2/2");
    EXPECT_TRUE(card.backButton()->isVisible());
    QTest::mouseClick(card.backButton(), Qt::LeftButton);
    EXPECT_EQ(card.positionText(), "1/2");
    EXPECT_EQ(card.state().answers().value("Colours?"), "Red, Blue") << "the choices stay when going back";
    QTest::keyClick(&card, Qt::Key_Return);
    // The second question allows a single choice and is the last one, so the digit alone sends the
    // answers to both questions, with no Return after it.
    QTest::keyClick(&card, Qt::Key_2);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front(), (UserQuestionRequest::Answers {{"Colours?", "Red, Blue"}, {"Size?", "Large"}}));
}

TEST_F(Questions, DockAnswersTheEnginesQuestionByKey)
{
    const Json question = Json::parse(
        R"({"type":"control_request","request_id":"req_merge","request":{"subtype":"can_use_tool",)"
        R"("tool_name":"AskUserQuestion","input":{"questions":[{"question":"Merge the branch now?","header":"Merge",)"
        R"("options":[{"label":"Merge","description":"Into main"},{"label":"Wait","description":"Keep it open"}],)"
        R"("multiSelect":false}]},"tool_use_id":"toolu_ask"}})");
    // The fake engine writes the question to its stdout when it gets a user message. The dock
    // therefore has to be empty, with height 0, until session.send below.
    Json steps = Json::array();
    steps.push_back({{"stdout", question}});
    scenario({{"claude", {{"onUser", steps}}}});
    HarnessSession& session = make();
    UserQuestionDock dock(session, TintColor::blue);
    dock.resize(560, 10);
    dock.show();
    EXPECT_FALSE(dock.card());
    EXPECT_EQ(dock.heightForWidth(560), 0);

    session.send("Tidy up the branch", false, false);
    ASSERT_TRUE(waitUntil([&] { return dock.card() != nullptr; }));
    // The dock lets go of the card once the question is answered, and the card may be deleted
    // later. QPointer turns null in that case, so the check further down can tell whether there is
    // still a widget to press keys on.
    QPointer<UserQuestionCard> card = dock.card();
    EXPECT_EQ(card->requestID(), "req_merge");
    EXPECT_GT(dock.heightForWidth(560), 0);

    QTest::keyClick(card, Qt::Key_2);
    ASSERT_TRUE(waitUntil([&] { return !answeredTexts(stdinLines()).isEmpty(); }));
    EXPECT_EQ(answeredTexts(stdinLines()), QStringList {"Merge the branch now?=Wait"});
    ASSERT_TRUE(waitUntil([&] { return dock.card() == nullptr; }));

    // The card of an answered question, fading out, sends nothing more.
    ASSERT_TRUE(card);
    // Key 1 would answer "Merge". A second response would raise the count below from 1 to 2.
    QTest::keyClick(card, Qt::Key_1);
    // No event tells of a line never written: a span in which the fake would have read one.
    QTest::qWait(100);
    EXPECT_EQ(answeredTexts(stdinLines()).size(), 1);
}

TEST_F(Questions, ThreadQuestionCardsSendTheAnswerToTheAskingThread)
{
    HarnessSession& owner = registered();
    HarnessSession& worker = registered(owner.id);
    worker.setName(QStringLiteral("Merge worker"));
    HarnessSession& other = registered(owner.id);
    other.setName(QStringLiteral("Docs worker"));
    // Both questions are captured before the cards are built. Their order matters too: the test
    // takes the first shown ID for the worker's question and later looks for the answer in the
    // worker's items.
    owner.threadHumanQuestions.capture(worker.id, worker.title(), std::nullopt,
                                       QStringLiteral("Should I merge the branch now?"), QStringLiteral("t1"));
    owner.threadHumanQuestions.capture(other.id, other.title(), std::nullopt,
                                       QStringLiteral("Which page comes first?"), QStringLiteral("t2"));
    ThreadHumanQuestionCards cards(owner, TintColor::purple);
    cards.resize(560, cards.heightForWidth(560));
    cards.show();
    QApplication::processEvents();
    ASSERT_EQ(cards.shownIDs().size(), 2);
    const QString mergeID = cards.shownIDs().front();
    UserQuestionCard* card = cards.card(mergeID);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->headerText(), "THREAD QUESTION \u00b7 READ FROM THE REPLY \u00b7 ANSWER SENDS A NEW MESSAGE");
    // A copy, not a reference: the card leaves the list after the answer, and the label is needed
    // again for the last comparison with the worker's item.
    const auto options = card->state().request().questions.front().options;
    ASSERT_GE(options.size(), 2u) << "a closed question offers yes and no";

    // Digit 2 picks options[1], whose label has to arrive as the first item of the worker.
    QTest::keyClick(card, Qt::Key_2);
    ASSERT_TRUE(waitUntil([&] { return cards.shownIDs().size() == 1; }));
    EXPECT_NE(cards.shownIDs().front(), mergeID) << "the other thread's card stays";
    ASSERT_TRUE(waitUntil([&] { return !worker.items().empty(); }));
    EXPECT_EQ(worker.items().front().spokenText(), options[1].label);

    // A thread that closed takes its question off the list.
    other.isClosed = true;
    // The bump comes after the change to isClosed, and the event pass gives queued updates the
    // chance to run before the list is checked.
    HarnessThreads::shared().bump();
    QApplication::processEvents();
    EXPECT_TRUE(cards.isEmpty());
}
