#pragma once

// A question, or set of up to four questions, that an engine puts to the
// person: through Claude's question tool, agy's "ask_question" tool, or read
// from the end of a reply.

#include "core/Foundation/Json.h"

#include <QMap>
#include <optional>
#include <vector>

namespace mirovanti {

struct UserQuestionRequest {
    enum class Source { protocol, inferred };

    struct Question {
        struct Option {
            QString label;
            QString description;

            static Option fromJson(const JsonDecoder& decoder);
            friend bool operator==(const Option&, const Option&) = default;
        };

        QString question;
        QString header;
        std::vector<Option> options;
        bool multiSelect = false;

        // All four keys required.
        static Question fromJson(const JsonDecoder& decoder);
        friend bool operator==(const Question&, const Question&) = default;
    };

    // Question text → answer text.
    using Answers = QMap<QString, QString>;

    QString id;
    std::vector<Question> questions;
    // The tool input as received; empty for inferred requests and wire copies.
    Json input = Json::object();
    // The answers go back as a new message instead of a reply to the request.
    bool answersAsTurn = false;
    Source source = Source::protocol;

    // A "control_request" of Claude's question tool.
    static std::optional<UserQuestionRequest> fromEvent(const Json& event);
    // The parameters of an agy "ask_question" call.
    static std::optional<UserQuestionRequest> fromAskQuestion(const Json& parameters, const QString& id);
    // A closed question read from the end of a reply.
    static UserQuestionRequest fromTextQuestion(const QString& question, const QString& response, const QString& id);

    static QString header(const QString& base, Source source, bool answersAsTurn);
    // The control-response body refusing a tool-permission request.
    static Json denial(const Json& request);

    // Exactly the request's questions, none blank.
    bool accepts(const Answers& answers) const;
    QString turnText(const Answers& answers) const;
    // The control-response body allowing the question tool with the answers.
    Json response(const Answers& answers) const;
    // The question texts joined by " · ".
    QString questionText() const;

    friend bool operator==(const UserQuestionRequest&, const UserQuestionRequest&) = default;
};

template <>
struct EnumNames<UserQuestionRequest::Source> {
    static constexpr std::pair<UserQuestionRequest::Source, const char*> table[] = {
        {UserQuestionRequest::Source::protocol, "protocol"},
        {UserQuestionRequest::Source::inferred, "inferred"},
    };
};

} // namespace mirovanti
