/*
 * Holds the questions of worker threads, at most one entry per worker, because a capture drops the
 * worker's earlier entry before adding the new one. An entry's id ties it to the turn that asked,
 * which is how a repeated capture is recognised. Listeners are signalled only when the list has
 * really changed.
 */
#include "app/Harness/Parts/ThreadHumanQuestions.h"

#include "core/Foundation/Json.h"
#include "core/Harness/QuestionOptions.h"

namespace mirovanti {

void ThreadHumanQuestions::capture(const QUuid& threadID, const QString& title,
                                   const std::optional<EngineWorkerReport>& report,
                                   const std::optional<QString>& question, const QString& fallbackID)
{
    // In order of preference: the first candidate that is not blank after trimming becomes the
    // question.
    std::vector<std::optional<QString>> candidates {report ? report->unresolvedQuestion : std::nullopt, question};
    if (report && report->status == EngineWorkerReport::Status::blocked)
        candidates.push_back(report->summary);
    QString text;
    for (const auto& candidate : candidates) {
        if (candidate)
            text = candidate->trimmed();
        if (!text.isEmpty())
            break;
    }
    // A turn without a question leaves the worker's earlier entry in place, open or answered.
    if (text.isEmpty())
        return;
    const QString key = uuidText(threadID) + QLatin1Char(':') + (report ? uuidText(report->turnID) : fallbackID);
    // This check must come before the erase below; otherwise capturing the same turn twice would
    // replace an answered entry with an open one.
    if (std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& entry) { return entry.id == key; }))
        return;
    std::erase_if(m_entries, [&](const Entry& entry) { return entry.threadID == threadID; });
    m_entries.push_back({key, threadID, title, text,
                         QuestionOptions::options(text, report ? report->fullResponse : QString()), std::nullopt});
    Q_EMIT changed();
}

void ThreadHumanQuestions::answer(const QUuid& threadID, const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    bool answered = false;
    for (Entry& entry : m_entries)
        if (entry.threadID == threadID && !entry.answer) {
            // Only open entries get here, so a later message to the worker cannot overwrite the
            // first answer.
            entry.answer = trimmed;
            answered = true;
        }
    if (answered)
        Q_EMIT changed();
}

void ThreadHumanQuestions::remove(const QUuid& threadID)
{
    if (std::erase_if(m_entries, [&](const Entry& entry) { return entry.threadID == threadID; }) > 0)
        Q_EMIT changed();
}

bool ThreadHumanQuestions::hasOpenQuestion(const QUuid& threadID) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& entry) { return entry.threadID == threadID && !entry.answer; });
}

} // namespace mirovanti
