/*
 * Builds the JSON the phone receives about conversations, reading the session afresh on each call.
 * A summary and a thread row share the message count, the reply preview and the stall check; a row
 * also takes in the card fields. The bridge itself remembers just two things between calls: when a
 * queue was first seen stalled, and which conversations are being restored. The stall check has no
 * timer and advances only when somebody asks.
 */
#include "app/Harness/HarnessBridge.h"

#include "app/Harness/HarnessSession.h"
#include "app/Models/AgentLibrary.h"
#include "core/Harness/HarnessText.h"
#include "core/Harness/HarnessWire.h"
#include "app/Models/Project.h"

namespace mirovanti {

HarnessBridge& HarnessBridge::shared()
{
    // One instance serves all callers, because a stall noticed while building a summary must count
    // towards the next row as well, and the other way round.
    static HarnessBridge bridge;
    return bridge;
}

// Needs at least two calls to return true: the first that finds the queue stalled only notes the
// time. Seen stalled at 12:00:00.000, it still gives false at 12:00:00.999 and gives true from
// 12:00:01.000. The wait keeps the short gap between two turns from being reported as a stall.
bool HarnessBridge::queueNeedsContinuation(const HarnessSession& session, const QDateTime& now)
{
    const bool stalled = !session.isBusy() && !session.queuedUserTurns().empty() && session.uncertainTurns().empty();
    if (!stalled) {
        // Forgetting the time as soon as the queue moves makes a later stall wait its own full
        // second instead of inheriting the old start.
        m_continuationSince.remove(session.id);
        return false;
    }
    const auto since = m_continuationSince.constFind(session.id);
    if (since == m_continuationSince.cend()) {
        m_continuationSince.insert(session.id, now);
        return false;
    }
    return since->msecsTo(now) >= 1000;
}

namespace {

Json nullable(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json();
}

// The number of user and assistant rows, and the first 140 characters of the
// last assistant row.
std::pair<qint64, QString> messages(const std::vector<HarnessItem>& rows)
{
    qint64 count = 0;
    // Points into rows, so it is valid only while the caller's vector stays unchanged; the text is
    // copied out before returning.
    const HarnessItem* last = nullptr;
    for (const HarnessItem& row : rows) {
        if (row.kind() != HarnessItem::Kind::user && row.kind() != HarnessItem::Kind::assistant)
            continue;
        ++count;
        if (row.kind() == HarnessItem::Kind::assistant)
            last = &row;
    }
    // Without an assistant row the preview is an empty string, not null.
    return {count, last ? text::leadingCharacters(last->text(), 140) : QString()};
}

} // namespace

Json HarnessBridge::summary(const HarnessSession& session, const Project& project)
{
    const std::vector<HarnessItem>& rows = session.items();
    // Turns counts messages while items counts rows of every kind: a user row, an assistant row
    // and one row of another kind give turns 2 and items 3.
    const auto [turns, last] = messages(rows);
    return {{"id", project.id},
            {"conversation", session.id},
            {"parent", session.parentID ? Json(*session.parentID) : Json()},
            {"project", project.name},
            {"path", project.displayPath()},
            {"title", session.title()},
            {"busy", session.isBusy()},
            {"queueNeedsContinuation", queueNeedsContinuation(session, QDateTime::currentDateTimeUtc())},
            {"turns", turns},
            {"items", qint64(rows.size())},
            {"queued", HarnessWire::queued(session.queuedUserTurns())},
            {"model", toString(session.model())},
            {"permission", toString(session.permission())},
            {"claudeSession", nullable(session.claudeSessionID())},
            {"last", last},
            {"error", nullable(session.startupError())}};
}

Json HarnessBridge::row(const HarnessSession& session)
{
    const std::vector<HarnessItem>& rows = session.items();
    const auto [turns, last] = messages(rows);
    Json row = {{"conversation", session.id},
                {"parent", session.parentID ? Json(*session.parentID) : Json()},
                {"title", session.title()},
                {"kind", session.kind ? Json(toString(*session.kind)) : Json()},
                {"busy", session.isBusy()},
                {"queueNeedsContinuation", queueNeedsContinuation(session, QDateTime::currentDateTimeUtc())},
                {"turns", turns},
                {"items", qint64(rows.size())},
                {"queued", HarnessWire::queued(session.queuedUserTurns())},
                {"loading", m_restoring.contains(session.id)},
                {"last", last},
                {"openedBy", session.openedBy ? Json(*session.openedBy) : Json()},
                {"error", nullable(session.startupError())}};
    const std::vector<UserQuestionRequest>& requests = session.userQuestions();
    // Only the first question of the first request is shown. The emptiness checks come first
    // because front() on an empty vector is undefined, and a request may carry no questions.
    const std::optional<QString> pending = !requests.empty() && !requests.front().questions.empty()
        ? std::optional(requests.front().questions.front().question)
        : std::nullopt;
    const Json fields = cardFields(toString(session.provider()),
                                   session.agent ? std::optional(session.agent->slug) : std::nullopt, session.activity(),
                                   session.integrating(), session.isolatedWorkspace().has_value(),
                                   session.latestWorkerReport(), pending, session.question());
    // Adds the seven card fields to the thirteen keys above. The two sets share no key, so nothing
    // is overwritten; a new card field must not reuse a name from the row.
    row.update(fields);
    return row;
}

// Takes plain values instead of a session, so the fields can be built without a live conversation.
Json HarnessBridge::cardFields(const QString& engine, const std::optional<QString>& agent,
                               const std::optional<QString>& doing, bool integrating, bool workspace,
                               const std::optional<EngineWorkerReport>& report,
                               const std::optional<QString>& pendingQuestion, const std::optional<QString>& question)
{
    // Stays null when there is no report, which tells the phone that apart from a report with an
    // empty summary. The summary is cut to 200 characters and the changed files are sent as a
    // count.
    Json reportObject;
    if (report)
        reportObject = {{"status", toString(report->status)},
                        {"summary", text::leadingCharacters(report->summary, 200)},
                        {"files", qint64(report->changedFiles.size())},
                        {"question", nullable(report->unresolvedQuestion)}};
    return {{"engine", engine},
            {"agent", nullable(agent)},
            {"doing", nullable(doing)},
            {"integrating", integrating},
            {"workspace", workspace},
            {"report", std::move(reportObject)},
            {"question", nullable(pendingQuestion ? pendingQuestion : question)}};
}

void HarnessBridge::setRestoring(const QUuid& conversationID, bool restoring)
{
    // Backed by a set, so repeated calls with the same value change nothing, and one false ends
    // the loading state however many true calls came before.
    if (restoring)
        m_restoring.insert(conversationID);
    else
        m_restoring.remove(conversationID);
}

} // namespace mirovanti
