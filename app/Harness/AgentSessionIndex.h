#pragma once

#include "app/Harness/HarnessSession.h"

#include <optional>
#include <vector>

namespace mirovanti {

// One listed session of a set of agent chats kept one state file each (the
// browser agent's, each design's).
struct AgentSessionEntry {
    QUuid id;
    QString title;
    // Whole seconds: the index keeps no more.
    QDateTime updated;
    HarnessProvider provider = HarnessProvider::claude;
    std::optional<QUuid> profileID;
    // The engine profile's name on a server; none here.
    std::optional<QString> profileName;

    Json toJson() const;
    static AgentSessionEntry fromJson(const JsonDecoder& decoder);
    friend bool operator==(const AgentSessionEntry&, const AgentSessionEntry&) = default;
};

// What such a set's index holds; decoded whole or not at all.
struct AgentSessionIndex {
    std::optional<QUuid> current;
    std::vector<AgentSessionEntry> sessions;
    std::optional<HarnessSession::BrowserChoices> defaults;

    Json toJson() const;
    static AgentSessionIndex fromJson(const JsonDecoder& decoder);

    // The listing of a state file, stamped with its modification time; none
    // when it cannot be summarised.
    static std::optional<AgentSessionEntry> entry(const QString& stateFile);
    // Nothing said, started or queued yet.
    static bool isBlank(const HarnessSession& session);
    // Changes with the transcript and the engine session ids, not with a
    // name, model or account.
    static QString signature(const HarnessSession& session);
    // Newest first; equal times keep their order.
    static void sort(std::vector<AgentSessionEntry>& entries);
};

QDateTime agentSessionSeconds(const QDateTime& date);

} // namespace mirovanti
