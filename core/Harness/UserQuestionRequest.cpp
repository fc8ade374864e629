/*
 * Turns questions from three sources into one UserQuestionRequest, and the person's answers back
 * into what the asker takes. fromEvent reads a control request strictly and fromAskQuestion reads
 * tool parameters leniently; both give nullopt for input they can't use, while fromTextQuestion
 * builds its request without such checks. Answers are keyed by question text, so both parsers
 * refuse repeated texts. Once accepts has passed the answers, response builds the reply to a
 * control request and turnText the text of a new message; answersAsTurn tells which of the two
 * applies.
 */
#include "core/Harness/UserQuestionRequest.h"

#include "core/Harness/JsonFields.h"
#include "core/Harness/QuestionOptions.h"

#include <QSet>

namespace mirovanti {

namespace {

const QString middleDot = QStringLiteral(" · ");

// Answers holds one entry per question text, so two questions with the same text would share a
// single answer. The comparison is exact: "Which one?" and "which one?" count as distinct.
bool distinctTexts(const std::vector<UserQuestionRequest::Question>& questions)
{
    QSet<QString> seen;
    for (const auto& question : questions) {
        if (seen.contains(question.question))
            return false;
        seen.insert(question.question);
    }
    return true;
}

} // namespace

UserQuestionRequest::Question::Option UserQuestionRequest::Question::Option::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QString>("label"), keyed.decode<QString>("description")};
}

// The braces fill the struct in declaration order, so the reads must follow the order of the
// fields. The options decode through Option::fromJson.
UserQuestionRequest::Question UserQuestionRequest::Question::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QString>("question"), keyed.decode<QString>("header"),
            keyed.decode<std::vector<Option>>("options"), keyed.decode<bool>("multiSelect")};
}

std::optional<UserQuestionRequest> UserQuestionRequest::fromEvent(const Json& event)
{
    if (jsonField::string(event, "type") != QLatin1String("control_request"))
        return std::nullopt;
    const auto id = jsonField::text(event, "request_id");
    const Json* request = jsonField::object(event, "request");
    if (!id || !request)
        return std::nullopt;
    if (jsonField::string(*request, "subtype") != QLatin1String("can_use_tool")
        || jsonField::string(*request, "tool_name") != QLatin1String("AskUserQuestion"))
        return std::nullopt;
    // A missing input leaves list null as well, so one check covers both and input is non-null
    // after it.
    const Json* input = jsonField::object(*request, "input");
    const Json* list = input ? jsonField::objects(*input, "questions") : nullptr;
    if (!list)
        return std::nullopt;

    std::vector<Question> questions;
    // One malformed question or option ends the whole decode, so the request is refused as a unit
    // instead of losing a question.
    try {
        questions = JsonDecoder(*list).decode<std::vector<Question>>();
    } catch (const DecodeError&) {
        return std::nullopt;
    }
    if (questions.empty() || questions.size() > 4 || !distinctTexts(questions))
        return std::nullopt;
    // One option or five, or a single empty label, refuses the whole request. An empty header or
    // description passes.
    for (const Question& question : questions) {
        if (question.question.isEmpty() || question.options.size() < 2 || question.options.size() > 4)
            return std::nullopt;
        for (const auto& option : question.options)
            if (option.label.isEmpty())
                return std::nullopt;
    }
    // The input is kept whole because response() sends it back with the answers added.
    return UserQuestionRequest {*id, std::move(questions), *input, false, Source::protocol};
}

std::optional<UserQuestionRequest> UserQuestionRequest::fromAskQuestion(const Json& parameters, const QString& id)
{
    // A "questions" list and a single question written straight into the parameters are brought to
    // one shape. With neither, raw stays empty and the final check refuses the request.
    std::vector<Json> raw;
    if (const Json* list = jsonField::objects(parameters, "questions"))
        raw.assign(list->begin(), list->end());
    else if (jsonField::string(parameters, "question"))
        raw.push_back(parameters);

    std::vector<Question> questions;
    for (const Json& entry : raw) {
        const QString text = jsonField::string(entry, "question").value_or(QString()).trimmed();
        if (text.isEmpty())
            return std::nullopt; // a dropped question drops the request
        Question question {.question = text};
        if (const Json* options = jsonField::array(entry, "options"))
            for (const Json& option : *options) {
                // An option is a bare string or an object with a label: ["Yes", {"label": "No"}]
                // gives two options with empty descriptions. Entries that fit neither form are
                // skipped, and no number of options is required here, unlike in fromEvent.
                if (option.is_string() && !option.get_ref<const std::string&>().empty())
                    question.options.push_back({QString::fromStdString(option.get<std::string>()), QString()});
                else if (const auto label = jsonField::text(option, "label"))
                    question.options.push_back({*label, jsonField::string(option, "description").value_or(QString())});
            }
        const auto base = jsonField::string(entry, "header");
        question.header = header(base && !base->isEmpty() ? *base : QStringLiteral("Question"), Source::protocol, true);
        // The camel-case key wins when it holds a boolean, even false; the snake-case one is read
        // only without it.
        question.multiSelect = jsonField::boolean(entry, "multiSelect")
                                   .value_or(jsonField::boolean(entry, "multi_select").value_or(false));
        questions.push_back(std::move(question));
    }
    if (id.isEmpty() || questions.empty() || questions.size() > 4 || !distinctTexts(questions))
        return std::nullopt;
    return UserQuestionRequest {id, std::move(questions), parameters, true, Source::protocol};
}

// The header becomes "Question · read from the reply · answer sends a new message". The input
// stays an empty object, as there was no tool call to answer.
UserQuestionRequest UserQuestionRequest::fromTextQuestion(const QString& question, const QString& response, const QString& id)
{
    Question only {.question = question, .header = header(QStringLiteral("Question"), Source::inferred, true)};
    for (const QString& label : QuestionOptions::options(question, response))
        only.options.push_back({label, QString()});
    return {id, {std::move(only)}, Json::object(), true, Source::inferred};
}

QString UserQuestionRequest::header(const QString& base, Source source, bool answersAsTurn)
{
    QStringList parts {base};
    if (source == Source::inferred)
        parts << QStringLiteral("read from the reply");
    if (answersAsTurn)
        parts << QStringLiteral("answer sends a new message");
    return parts.join(middleDot);
}

// The message is the first that applies of the request's own non-blank reason, a sentence naming
// the path a writing tool asked for, and a sentence naming just the tool.
Json UserQuestionRequest::denial(const Json& request)
{
    const QString name = jsonField::string(request, "tool_name").value_or(QStringLiteral("Unknown"));
    const Json* input = jsonField::object(request, "input");
    const Json toolInput = input ? *input : Json::object();
    QString message;
    if (const auto reason = jsonField::string(request, "decision_reason"); reason && !reason->trimmed().isEmpty()) {
        message = *reason;
    } else {
        static const QStringList writers = {QStringLiteral("Write"), QStringLiteral("Edit"), QStringLiteral("MultiEdit"),
                                            QStringLiteral("NotebookEdit")};
        // The first key present decides, even if its value gives no text; message then stays empty
        // and the general sentence below is used.
        if (writers.contains(name))
            for (const char* key : {"file_path", "notebook_path", "path"})
                if (toolInput.contains(key)) {
                    if (const auto path = jsonField::text(toolInput, key))
                        message = QStringLiteral("Claude requested permissions to write to %1, but you haven't granted it yet.").arg(*path);
                    break;
                }
        if (message.isEmpty())
            message = QStringLiteral("Claude requested permissions to use %1, but you haven't granted it yet.").arg(name);
    }
    return {{"behavior", "deny"}, {"message", message.toStdString()}, {"is_error", true}};
}

// Comparing sets refuses both a missing answer and one to a question that wasn't asked. Trimming
// serves only this test; the answers themselves keep their spaces.
bool UserQuestionRequest::accepts(const Answers& answers) const
{
    QSet<QString> texts;
    for (const Question& question : questions)
        texts.insert(question.question);
    const QList<QString> keys = answers.keys();
    if (QSet<QString>(keys.begin(), keys.end()) != texts)
        return false;
    return std::none_of(answers.begin(), answers.end(), [](const QString& answer) { return answer.trimmed().isEmpty(); });
}

// A single answer goes out alone. Two questions give "Q1\nA1\n\nQ2\nA2", so that each answer can
// be matched to its question.
QString UserQuestionRequest::turnText(const Answers& answers) const
{
    if (questions.size() == 1)
        return answers.value(questions.front().question);
    QStringList blocks;
    for (const Question& question : questions)
        blocks << question.question + QLatin1Char('\n') + answers.value(question.question);
    return blocks.join(QStringLiteral("\n\n"));
}

Json UserQuestionRequest::response(const Answers& answers) const
{
    // Works on a copy, so the request stays unchanged and can be answered again. An "answers" key
    // already in the input is replaced.
    Json updated = input.is_object() ? input : Json::object();
    Json given = Json::object();
    for (auto it = answers.begin(); it != answers.end(); ++it)
        given[it.key().toStdString()] = it.value().toStdString();
    updated["answers"] = std::move(given);
    return {{"behavior", "allow"}, {"updatedInput", std::move(updated)}};
}

QString UserQuestionRequest::questionText() const
{
    QStringList texts;
    for (const Question& question : questions)
        texts << question.question;
    return texts.join(middleDot);
}

} // namespace mirovanti
