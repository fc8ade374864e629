#include "Harness/UserQuestionRequest.h"

#include "Harness/QuestionOptions.h"

#include <QSet>

namespace mirovanti {

namespace {

const QString middleDot = QStringLiteral(" · ");

std::optional<QString> stringAt(const Json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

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

UserQuestionRequest::Question UserQuestionRequest::Question::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QString>("question"), keyed.decode<QString>("header"),
            keyed.decode<std::vector<Option>>("options"), keyed.decode<bool>("multiSelect")};
}

std::optional<UserQuestionRequest> UserQuestionRequest::fromEvent(const Json& event)
{
    if (stringAt(event, "type") != QLatin1String("control_request"))
        return std::nullopt;
    const auto id = stringAt(event, "request_id");
    const auto request = event.find("request");
    if (!id || id->isEmpty() || request == event.end() || !request->is_object())
        return std::nullopt;
    if (stringAt(*request, "subtype") != QLatin1String("can_use_tool")
        || stringAt(*request, "tool_name") != QLatin1String("AskUserQuestion"))
        return std::nullopt;
    const auto input = request->find("input");
    if (input == request->end() || !input->is_object())
        return std::nullopt;
    const auto list = input->find("questions");
    if (list == input->end() || !list->is_array()
        || !std::all_of(list->begin(), list->end(), [](const Json& q) { return q.is_object(); }))
        return std::nullopt;

    std::vector<Question> questions;
    try {
        questions = JsonDecoder(*list).decode<std::vector<Question>>();
    } catch (const DecodeError&) {
        return std::nullopt;
    }
    if (questions.empty() || questions.size() > 4 || !distinctTexts(questions))
        return std::nullopt;
    for (const Question& question : questions) {
        if (question.question.isEmpty() || question.options.size() < 2 || question.options.size() > 4)
            return std::nullopt;
        for (const auto& option : question.options)
            if (option.label.isEmpty())
                return std::nullopt;
    }
    return UserQuestionRequest {*id, std::move(questions), *input, false, Source::protocol};
}

std::optional<UserQuestionRequest> UserQuestionRequest::fromAskQuestion(const Json& parameters, const QString& id)
{
    std::vector<Json> raw;
    const auto list = parameters.is_object() ? parameters.find("questions") : parameters.end();
    if (list != parameters.end() && list->is_array() && std::all_of(list->begin(), list->end(), [](const Json& q) { return q.is_object(); }))
        raw.assign(list->begin(), list->end());
    else if (stringAt(parameters, "question"))
        raw.push_back(parameters);

    std::vector<Question> questions;
    for (const Json& entry : raw) {
        const QString text = stringAt(entry, "question").value_or(QString()).trimmed();
        if (text.isEmpty())
            return std::nullopt; // a dropped question drops the request
        Question question {.question = text};
        if (const auto options = entry.find("options"); options != entry.end() && options->is_array())
            for (const Json& option : *options) {
                if (option.is_string() && !option.get_ref<const std::string&>().empty())
                    question.options.push_back({QString::fromStdString(option.get<std::string>()), QString()});
                else if (const auto label = stringAt(option, "label"); label && !label->isEmpty())
                    question.options.push_back({*label, stringAt(option, "description").value_or(QString())});
            }
        const auto base = stringAt(entry, "header");
        question.header = header(base && !base->isEmpty() ? *base : QStringLiteral("Question"), Source::protocol, true);
        for (const char* key : {"multiSelect", "multi_select"})
            if (const auto flag = entry.find(key); flag != entry.end() && flag->is_boolean()) {
                question.multiSelect = flag->get<bool>();
                break;
            }
        questions.push_back(std::move(question));
    }
    if (id.isEmpty() || questions.empty() || questions.size() > 4 || !distinctTexts(questions))
        return std::nullopt;
    return UserQuestionRequest {id, std::move(questions), parameters, true, Source::protocol};
}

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

Json UserQuestionRequest::denial(const Json& request)
{
    const QString name = stringAt(request, "tool_name").value_or(QStringLiteral("Unknown"));
    const auto input = request.is_object() ? request.find("input") : request.end();
    const Json toolInput = input != request.end() && input->is_object() ? *input : Json::object();
    QString message;
    if (const auto reason = stringAt(request, "decision_reason"); reason && !reason->trimmed().isEmpty()) {
        message = *reason;
    } else {
        static const QStringList writers = {QStringLiteral("Write"), QStringLiteral("Edit"), QStringLiteral("MultiEdit"),
                                            QStringLiteral("NotebookEdit")};
        if (writers.contains(name))
            for (const char* key : {"file_path", "notebook_path", "path"})
                if (toolInput.contains(key)) {
                    if (const auto path = stringAt(toolInput, key); path && !path->isEmpty())
                        message = QStringLiteral("Claude requested permissions to write to %1, but you haven't granted it yet.").arg(*path);
                    break;
                }
        if (message.isEmpty())
            message = QStringLiteral("Claude requested permissions to use %1, but you haven't granted it yet.").arg(name);
    }
    return {{"behavior", "deny"}, {"message", message.toStdString()}, {"is_error", true}};
}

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
