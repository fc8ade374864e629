/*
 * Sorts the live conversations of a project into JSON items for the phone and finds the latest
 * activity among them. classify walks the entries once and lets the first fitting test decide, so
 * the order of its branches is the rule of precedence. Both functions read nothing but the entries
 * passed in and keep nothing between calls.
 */
#include "core/Phone/PhoneStatus.h"

#include "core/Harness/HarnessText.h"

namespace mirovanti::PhoneStatus {

namespace {

constexpr qsizetype summaryCharacters = 200;

// A missing text becomes null, so the key is still present in the item.
Json optionalText(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

// One shape for the three kinds of waiting entry, so the phone need not tell them apart.
Json questionItem(const Entry& entry, const QString& question)
{
    return { { "conversation", entry.conversation.toStdString() }, { "title", entry.title.toStdString() },
        { "question", question.toStdString() } };
}

} // namespace

const QSet<QString>& finishedStatuses()
{
    static const QSet<QString> statuses { QStringLiteral("completed"), QStringLiteral("failed"),
        QStringLiteral("cancelled") };
    return statuses;
}

Classified classify(const std::vector<Entry>& entries)
{
    Classified classified;
    for (const Entry& entry : entries) {
        // Tested before busy: an entry that is mid-turn and has a pending question lands in
        // questions, not in working.
        if (entry.pendingQuestion) {
            classified.questions.push_back(questionItem(entry, *entry.pendingQuestion));
        } else if (entry.busy) {
            classified.working.push_back(
                { { "conversation", entry.conversation.toStdString() }, { "title", entry.title.toStdString() },
                    { "kind", optionalText(entry.kind) }, { "engine", entry.engine.toStdString() },
                    { "doing", optionalText(entry.activity) }, { "turns", entry.turns } });
        } else if (entry.question) {
            // Comes before the report tests, so a conversation with a completed report that ends
            // its reply with a question still waits for the person.
            classified.questions.push_back(questionItem(entry, *entry.question));
        } else if (entry.reportStatus == QLatin1String("blocked")) {
            // An entry without a report status does not equal "blocked". A missing summary gives
            // an empty question.
            classified.questions.push_back(questionItem(entry, entry.reportSummary.value_or(QString())));
        } else if (entry.reportStatus && finishedStatuses().contains(*entry.reportStatus)) {
            // An idle entry with no question and no known report status reaches no branch and
            // appears in no list.
            classified.finished.push_back({ { "conversation", entry.conversation.toStdString() },
                { "title", entry.title.toStdString() }, { "kind", optionalText(entry.kind) },
                { "engine", entry.engine.toStdString() }, { "status", entry.reportStatus->toStdString() },
                { "summary",
                    text::leadingCharacters(entry.reportSummary.value_or(QString()), summaryCharacters)
                        .toStdString() } });
        }
    }
    return classified;
}

std::optional<QDateTime> lastActivity(const std::vector<Entry>& entries)
{
    std::optional<QDateTime> latest;
    // Missing times are skipped, so the result stays empty when no entry has one.
    const auto consider = [&latest](const std::optional<QDateTime>& time) {
        if (time && (!latest || *time > *latest))
            latest = time;
    };
    for (const Entry& entry : entries) {
        consider(entry.lastUserMessageAt);
        consider(entry.lastTurnEndedAt);
    }
    return latest;
}

} // namespace mirovanti::PhoneStatus
