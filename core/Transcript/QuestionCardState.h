#pragma once

// The choices on a question card: one page per question, the options chosen
// and the text typed for each, the answers they make, and when they are sent.

#include "core/Harness/UserQuestionRequest.h"

#include <QHash>
#include <QSet>
#include <optional>

namespace mirovanti {

class QuestionCardState {
public:
    using Answers = UserQuestionRequest::Answers;

    explicit QuestionCardState(UserQuestionRequest request);

    const UserQuestionRequest& request() const { return m_request; }
    int page() const { return m_page; }
    int questionCount() const { return int(m_request.questions.size()); }
    // None only for a request without questions.
    const UserQuestionRequest::Question* current() const;
    bool isLastPage() const { return m_page + 1 >= questionCount(); }

    bool isChosen(int option) const { return m_selected.value(m_page).contains(option); }
    QString typed() const { return m_other.value(m_page); }
    bool usesOther() const { return m_usesOther.contains(m_page); }

    // Every question with an answer: chosen labels in option order, then the
    // trimmed typed text when that row is in use.
    Answers answers() const;
    bool isAnswered() const;

    // The typed text of the current question changed; on a single-select
    // question it replaces the chosen option.
    void editOther(const QString& text);
    // An option picked by click or digit; a single-select pick advances at
    // once. Answers the answers when that completed the request.
    std::optional<Answers> choose(int option);
    // Next question, or the answers when the last one is answered and the
    // request accepts them; nothing while the current one is unanswered.
    std::optional<Answers> advance();
    void back();

    // Texts of the card.
    QString header() const;
    // "2/3" with two or more questions.
    std::optional<QString> position() const;
    QString hint() const;
    QString forwardLabel() const;

private:
    UserQuestionRequest m_request;
    int m_page = 0;
    QHash<int, QSet<int>> m_selected;
    QHash<int, QString> m_other;
    QSet<int> m_usesOther;
};

} // namespace mirovanti
