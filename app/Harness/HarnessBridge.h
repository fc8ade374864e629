#pragma once

#include "core/Foundation/Json.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <optional>

namespace mirovanti {

class HarnessSession;
struct EngineWorkerReport;
struct Project;

// What the phone is told of conversations: a conversation's card, and
// whether its queue stalled (messages wait while nothing delivers them).
// Main thread.
class HarnessBridge {
public:
    static HarnessBridge& shared();

    // The card of a conversation of `project`: sixteen keys, absent values as null.
    Json summary(const HarnessSession& session, const Project& project);
    // A thread as the phone lists it: twenty keys, absent values as null.
    Json row(const HarnessSession& session);
    // The last seven keys of a thread row; the pending question wins over
    // the one the last reply ends with.
    static Json cardFields(const QString& engine, const std::optional<QString>& agent,
                           const std::optional<QString>& doing, bool integrating, bool workspace,
                           const std::optional<EngineWorkerReport>& report,
                           const std::optional<QString>& pendingQuestion, const std::optional<QString>& question);
    // While the phone's restore of a conversation's transcript runs, its row
    // says it is loading.
    void setRestoring(const QUuid& conversationID, bool restoring);
    bool restoring(const QUuid& conversationID) const { return m_restoring.contains(conversationID); }
    // The conversation is idle with queued messages of the person and no
    // uncertain turn, and has been so for at least a second before `now`.
    bool queueNeedsContinuation(const HarnessSession& session, const QDateTime& now);

private:
    // When each stalled queue was first seen stalled.
    QHash<QUuid, QDateTime> m_continuationSince;
    QSet<QUuid> m_restoring; // conversations whose transcript the phone restores
};

} // namespace mirovanti
