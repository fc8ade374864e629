#pragma once

#include "app/Harness/Session/HarnessSession.h"
#include "core/Foundation/KeptRecordFile.h"

#include <functional>
#include <map>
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

// What such a set's index holds. Its sessions are read one by one: one that
// does not decode is kept in the file as it was (KeptRecordFile).
struct AgentSessionIndex {
    std::optional<QUuid> current;
    std::vector<AgentSessionEntry> sessions;
    std::optional<HarnessSession::BrowserChoices> defaults;

    Json toJson() const;

    // The index file at `path`.
    static KeptRecordFile file(const QString& path);
    // The index the file holds; none when there is none, when the file cannot
    // be opened (left as it is, and read-only), or when it is not an index as
    // a whole (then it is set aside). Inside the project folder `project` (a
    // design's folder may be a project's) no link is followed on the way or
    // in its place, here and in save().
    static std::optional<AgentSessionIndex> read(KeptRecordFile& file, const std::optional<QString>& project = std::nullopt);
    // Writes the index, the kept sessions after its own; the error's text
    // when it is not written.
    std::optional<QString> save(KeptRecordFile& file, const std::optional<QString>& project = std::nullopt) const;
    // The state files of `folder`, below `root`, each named for the id inside it.
    static AgentSessionIndex rebuilt(const QString& folder, const QString& root);
    // Lists the sessions of the entries `file` keeps that have a state file
    // in `folder` as rebuilt() lists them, so none goes out of sight.
    void listKept(const KeptRecordFile& file, const QString& folder, const QString& root);
    // The session a set opens with: the current one when still listed, else
    // the newest; none when nothing is listed. Expects sorted sessions.
    std::optional<QUuid> opening() const;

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
    static const AgentSessionEntry* find(const std::vector<AgentSessionEntry>& entries, const QUuid& id);
    // The newest entry of another id than `id`.
    static const AgentSessionEntry* newestBut(const std::vector<AgentSessionEntry>& entries, const QUuid& id);
    static void erase(std::vector<AgentSessionEntry>& entries, const QUuid& id);
    // The listed entry of `session` brought up to date with its title, engine
    // and profile; only new content since its signature in `signatures`
    // stamps it with `now`. None when it is not listed.
    static std::optional<AgentSessionEntry> refreshed(const std::vector<AgentSessionEntry>& entries,
                                                      std::map<QUuid, QString>& signatures,
                                                      const HarnessSession& session,
                                                      const std::function<QDateTime()>& now);
    // Puts `entry` in place of the listed one of its id and sorts again; false
    // when that changes nothing.
    static bool replace(std::vector<AgentSessionEntry>& entries, const AgentSessionEntry& entry);
};

QDateTime agentSessionSeconds(const QDateTime& date);

} // namespace mirovanti
