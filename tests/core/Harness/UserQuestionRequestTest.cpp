/*
 * Checks how question requests are built from three sources: a control request event, an
 * ask-question input and a question found in reply text. The first is strict and refuses the whole
 * event on a bad field, while the second drops unusable options and keeps the rest. The later
 * tests take a built request through its answers, first checking them and then turning them into
 * message text or a response. The last test covers the message for a denied tool.
 */
#include "core/Harness/UserQuestionRequest.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The "extra" key beside the questions lets the tests see that input the parser does not use is
// still carried along.
Json controlRequest(const Json& questions, const char* id = "req-1", const char* tool = "AskUserQuestion")
{
    return {{"type", "control_request"},
            {"request_id", id},
            {"request", {{"subtype", "can_use_tool"}, {"tool_name", tool}, {"input", {{"questions", questions}, {"extra", 1}}}}}};
}

// The labels differ from each other, while header and description are present but empty, which the
// parser accepts. The count lets a test go outside the allowed number of options.
Json question(const char* text, int options = 2)
{
    Json list = Json::array();
    for (int i = 0; i < options; ++i)
        list.push_back({{"label", "option " + std::to_string(i)}, {"description", ""}});
    return {{"question", text}, {"header", ""}, {"options", list}, {"multiSelect", false}};
}

TEST(UserQuestionRequest, FromControlRequest)
{
    const auto request = UserQuestionRequest::fromEvent(controlRequest({question("Which?"), question("When?", 4)}));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->id, QStringLiteral("req-1"));
    EXPECT_EQ(request->questions.size(), 2u);
    EXPECT_EQ(request->source, UserQuestionRequest::Source::protocol);
    // Answers to a control request go back as a response, not as a new message.
    EXPECT_FALSE(request->answersAsTurn);
    EXPECT_EQ(request->input["extra"], 1);
    EXPECT_EQ(request->questionText(), QStringLiteral("Which? · When?"));

    // Each of these three variants spoils a single field of the question.
    Json noMulti = question("Which?");
    noMulti.erase("multiSelect");
    Json noDescription = question("Which?");
    noDescription["options"][0].erase("description");
    Json emptyLabel = question("Which?");
    emptyLabel["options"][0]["label"] = "";
    // The request above passed with two and with four options, so one and five here mark both ends
    // of the range. Question texts must differ because answers are keyed by them.
    const std::pair<const char*, Json> refused[] = {
        {"five questions", controlRequest({question("a"), question("b"), question("c"), question("d"), question("e")})},
        {"repeated text", controlRequest({question("a"), question("a")})},
        {"one option", controlRequest({question("a", 1)})},
        {"five options", controlRequest({question("a", 5)})},
        {"empty label", controlRequest({emptyLabel})},
        {"missing multiSelect", controlRequest({noMulti})},
        {"missing description", controlRequest({noDescription})},
        {"empty id", controlRequest({question("a")}, "")},
        {"another tool", controlRequest({question("a")}, "r", "Bash")},
        {"no questions", controlRequest(Json::array())},
    };
    for (const auto& [name, event] : refused)
        EXPECT_FALSE(UserQuestionRequest::fromEvent(event)) << name;
}

TEST(UserQuestionRequest, FromAgyAskQuestion)
{
    const auto single = UserQuestionRequest::fromAskQuestion(
        {{"question", " Go on? "}, {"options", {"yes", "no", ""}}}, QStringLiteral("gemini-1-3"));
    ASSERT_TRUE(single);
    ASSERT_EQ(single->questions.size(), 1u);
    const auto& q = single->questions[0];
    EXPECT_EQ(q.question, QStringLiteral("Go on?"));
    // The empty third option is dropped, and the question text above lost its outer spaces.
    EXPECT_EQ(q.options.size(), 2u);
    // Without a header the word "Question" takes its place. The added note tells the user that the
    // answer goes out as a new message.
    EXPECT_EQ(q.header, QStringLiteral("Question · answer sends a new message"));
    EXPECT_FALSE(q.multiSelect);
    EXPECT_TRUE(single->answersAsTurn);

    // Here the options are objects and the flag is spelled multi_select. The option without a
    // label and the bare number 7 are dropped, which leaves A alone; a single option is enough for
    // this source.
    const auto listed = UserQuestionRequest::fromAskQuestion(
        {{"questions", {{{"question", "Pick"}, {"header", "Plan"}, {"multi_select", true},
                         {"options", {{{"description", "no label"}}, {{"label", "A"}}, 7}}}}}},
        QStringLiteral("id"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->questions[0].options, (std::vector<UserQuestionRequest::Question::Option> {{QStringLiteral("A"), QString()}}));
    EXPECT_TRUE(listed->questions[0].multiSelect);
    EXPECT_EQ(listed->questions[0].header, QStringLiteral("Plan · answer sends a new message"));

    // One blank question refuses the whole list, even though the other one is usable.
    EXPECT_FALSE(UserQuestionRequest::fromAskQuestion({{"questions", {{{"question", "a"}}, {{"question", "  "}}}}}, QStringLiteral("id")));
    EXPECT_FALSE(UserQuestionRequest::fromAskQuestion({{"question", "a"}}, QString()));
    EXPECT_FALSE(UserQuestionRequest::fromAskQuestion({{"prompt", "a"}}, QStringLiteral("id")));
}

TEST(UserQuestionRequest, InferredFromText)
{
    const auto request = UserQuestionRequest::fromTextQuestion(QStringLiteral("Should I push?"), QStringLiteral("Done.\nShould I push?"),
                                                               QStringLiteral("q1"));
    EXPECT_EQ(request.source, UserQuestionRequest::Source::inferred);
    EXPECT_EQ(request.questions[0].header, QStringLiteral("Question · read from the reply · answer sends a new message"));
    // The text brings no options of its own, so two are supplied, with "Yes" first.
    ASSERT_EQ(request.questions[0].options.size(), 2u);
    EXPECT_EQ(request.questions[0].options[0].label, QStringLiteral("Yes"));
}

TEST(UserQuestionRequest, AnswersTurnTextAndResponse)
{
    const auto request = *UserQuestionRequest::fromEvent(controlRequest({question("Which?"), question("When?")}));
    const UserQuestionRequest::Answers answers {{QStringLiteral("Which?"), QStringLiteral("A")}, {QStringLiteral("When?"), QStringLiteral("now")}};
    // Answers are accepted when each question has one that is not blank and no other question is
    // named. The copies below break this in turn: a blank answer, an unknown question and a
    // missing answer.
    EXPECT_TRUE(request.accepts(answers));
    auto blank = answers;
    blank[QStringLiteral("When?")] = QStringLiteral(" \n");
    EXPECT_FALSE(request.accepts(blank));
    auto extra = answers;
    extra[QStringLiteral("Why?")] = QStringLiteral("x");
    EXPECT_FALSE(request.accepts(extra));
    EXPECT_FALSE(request.accepts({{QStringLiteral("Which?"), QStringLiteral("A")}}));
    EXPECT_EQ(request.turnText(answers), QStringLiteral("Which?\nA\n\nWhen?\nnow"));
    UserQuestionRequest one = request;
    // With one question left, the text is the bare answer without the question above it, and the
    // spare answer to "When?" is left out.
    one.questions.resize(1);
    EXPECT_EQ(one.turnText(answers), QStringLiteral("A"));
    const Json response = request.response(answers);
    EXPECT_EQ(response["behavior"], "allow");
    // The response sends back the whole original input with the answers added to it, so the extra
    // key is still there.
    EXPECT_EQ(response["updatedInput"]["extra"], 1);
    EXPECT_EQ(response["updatedInput"]["questions"].size(), 2u);
    EXPECT_EQ(response["updatedInput"]["answers"]["When?"], "now");
}

TEST(UserQuestionRequest, Denial)
{
    const auto message = [](const Json& request) { return UserQuestionRequest::denial(request)["message"].get<std::string>(); };
    EXPECT_EQ(message({{"tool_name", "Edit"}, {"input", {{"file_path", "/a.txt"}}}}),
              "Claude requested permissions to write to /a.txt, but you haven't granted it yet.");
    EXPECT_EQ(message({{"tool_name", "Bash"}}), "Claude requested permissions to use Bash, but you haven't granted it yet.");
    // The file path is a number, so it is not used, and the "path" key does not replace it. The
    // message falls back to naming the tool.
    EXPECT_EQ(message({{"tool_name", "Write"}, {"input", {{"file_path", 3}, {"path", "/p"}}}}),
              "Claude requested permissions to use Write, but you haven't granted it yet.");
    // A given reason replaces the whole sentence and keeps its spaces and line feed.
    EXPECT_EQ(message({{"decision_reason", "  policy\n"}}), "  policy\n");
    EXPECT_EQ(message(Json::object()), "Claude requested permissions to use Unknown, but you haven't granted it yet.");
    EXPECT_EQ(UserQuestionRequest::denial(Json::object())["is_error"], true);
}

} // namespace
