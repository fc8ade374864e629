/*
 * Keeps the choices and typed text of each question, keyed by page index, and derives the answers
 * from them on demand. Picking an option or typing changes that state; choose moves on through
 * advance, which checks the current question before turning the page. Only the last page can hand
 * out the finished answers, and going back leaves earlier choices in place.
 */
#include "core/Transcript/QuestionCardState.h"

namespace mirovanti {

QuestionCardState::QuestionCardState(UserQuestionRequest request) : m_request(std::move(request)) {}

const UserQuestionRequest::Question* QuestionCardState::current() const
{
    // Also covers a request without questions, where page 0 is already out of range; callers must
    // test for null.
    if (m_page < 0 || m_page >= questionCount())
        return nullptr;
    return &m_request.questions[std::size_t(m_page)];
}

QuestionCardState::Answers QuestionCardState::answers() const
{
    Answers answers;
    for (int index = 0; index < questionCount(); ++index) {
        const auto& question = m_request.questions[std::size_t(index)];
        QStringList parts;
        const QSet<int> chosen = m_selected.value(index);
        // Walks the options rather than the set, because a QSet has no fixed order.
        for (int option = 0; option < int(question.options.size()); ++option)
            if (chosen.contains(option))
                parts << question.options[std::size_t(option)].label;
        if (m_usesOther.contains(index)) {
            const QString text = m_other.value(index).trimmed();
            // Blank typed text in use leaves the whole question unanswered, even with options
            // chosen: A and C plus a single space give no answer.
            if (text.isEmpty())
                continue;
            parts << text;
        }
        if (!parts.isEmpty())
            answers.insert(question.question, parts.join(QStringLiteral(", ")));
    }
    return answers;
}

bool QuestionCardState::isAnswered() const
{
    const auto* question = current();
    return question && answers().contains(question->question);
}

void QuestionCardState::editOther(const QString& text)
{
    const auto* question = current();
    if (!question)
        return;
    // Kept when an option is later chosen, since choose clears only the in-use mark; typed still
    // returns it.
    m_other[m_page] = text;
    if (text.isEmpty()) {
        m_usesOther.remove(m_page);
        return;
    }
    m_usesOther.insert(m_page);
    if (!question->multiSelect)
        m_selected.remove(m_page);
}

std::optional<QuestionCardState::Answers> QuestionCardState::choose(int option)
{
    const auto* question = current();
    if (!question || option < 0 || option >= int(question->options.size()))
        return std::nullopt;
    if (question->multiSelect) {
        QSet<int>& chosen = m_selected[m_page];
        // QSet's remove returns false if the option was absent, so the pair of lines toggles it.
        if (!chosen.remove(option))
            chosen.insert(option);
        return std::nullopt;
    }
    m_selected[m_page] = {option};
    // Must come before advance, or the old typed text would be joined to the picked label.
    m_usesOther.remove(m_page);
    return advance();
}

std::optional<QuestionCardState::Answers> QuestionCardState::advance()
{
    if (!isAnswered())
        return std::nullopt;
    if (isLastPage()) {
        const Answers answers = this->answers();
        // The request has the final say over the whole set, as an earlier page may have changed
        // since it was passed.
        if (m_request.accepts(answers))
            return answers;
        return std::nullopt;
    }
    ++m_page;
    return std::nullopt;
}

void QuestionCardState::back()
{
    if (m_page > 0)
        --m_page;
}

QString QuestionCardState::header() const
{
    const auto* question = current();
    return question ? question->header.toUpper() : QString();
}

std::optional<QString> QuestionCardState::position() const
{
    if (questionCount() < 2)
        return std::nullopt;
    return QStringLiteral("%1/%2").arg(m_page + 1).arg(questionCount());
}

QString QuestionCardState::hint() const
{
    const auto* question = current();
    if (!question || question->options.empty())
        return QStringLiteral("Type your answer");
    const QString range = QStringLiteral("1\u2013%1").arg(question->options.size());
    return question->multiSelect ? range + QStringLiteral(" toggle \u00b7 \u21b5 continue")
                                 : range + QStringLiteral(" to answer");
}

QString QuestionCardState::forwardLabel() const
{
    return isLastPage() ? QStringLiteral("Send") : QStringLiteral("Next");
}

} // namespace mirovanti
