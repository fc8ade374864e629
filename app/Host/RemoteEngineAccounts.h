#pragma once

#include "core/Harness/HarnessProvider.h"
#include "core/Foundation/NewestAnswer.h"
#include "core/Host/HostdEngineAccount.h"
#include "app/Models/EngineUsageState.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <exception>
#include <functional>
#include <optional>

namespace mirovanti {

class HostdClient;
struct Project;

// Engine accounts of projects that live on a host: what each host last said
// about them, and the usage limits of each account read on a schedule.
// Main thread.
class RemoteEngineAccounts : public QObject {
    Q_OBJECT
public:
    // One account on one host: the engine ("claude", "codex", "gemini") and
    // its profile name (none: the host's default account).
    struct Key {
        QString hostID;
        QString engine;
        std::optional<QString> profile;
        bool operator==(const Key&) const = default;
    };

    // What the conversations know that the profile names depend on; the
    // conversation layer installs them (each gives none until then).
    struct Lookups {
        // The capability names a connected host's session binding has read.
        std::function<std::optional<QStringList>(const QString& hostID)> hostCapabilities;
        // Those the binding of the project's current conversation has read.
        std::function<std::optional<QStringList>(const QUuid& projectID)> conversationCapabilities;
        // The profile of the project's current conversation when it runs on
        // that engine, was created on its host and reported its profile
        // (inner none: the host's default account).
        std::function<std::optional<std::optional<QString>>(HarnessProvider, const QUuid& projectID)> liveProfile;
    };
    static Lookups& lookups();

    static RemoteEngineAccounts& shared();

    // The profile name a project asks its host to run an engine under (the name
    // of the profile's folder); none for the host's default account. An agy
    // profile needs the host's "gemini-profiles" capability, taken from
    // `capabilities`, else the host's binding, else the current conversation's.
    static std::optional<QString> profileName(HarnessProvider provider, const Project& project,
                                              const std::optional<QStringList>& capabilities);
    // The profile the project's running conversation on that engine uses on
    // its host, else the one the project names.
    static std::optional<QString> liveProfileName(HarnessProvider provider, const Project& project);
    // The usage state a failed usage read leaves: an old daemon's missing
    // route asks for its update, anything else is unavailable with its text.
    static EngineUsageState usageState(const std::exception_ptr& error);

    // The daemon client of a connected host: the host registry's.
    static HostdClient* connectedClient(const QString& hostID);
    std::function<HostdClient*(const QString& hostID)> client = &RemoteEngineAccounts::connectedClient;
    // The time the usage schedule goes by.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };

    std::optional<HostdEngineAccount> account(const QString& hostID, HarnessProvider provider,
                                              const std::optional<QString>& profile) const;
    const QSet<Key>& refreshing() const { return m_refreshing; }
    const QSet<Key>& failed() const { return m_failed; }
    const QHash<Key, EngineUsageState>& usage() const { return m_usage; }
    const EngineUsageSchedule<Key>& usageSchedule() const { return m_usageSchedule; }
    // Reads the accounts of the engines given a name (empty: the default
    // account) from the host, in one request; keys already being read are
    // left out, and nothing happens for a host without a client.
    void refresh(const QString& hostID, const std::optional<QString>& claude, const std::optional<QString>& codex,
                 const std::optional<QString>& gemini);
    // Reads all three engines' accounts of the profiles a project uses on its
    // host, each engine's default account for a default profile; nothing for
    // a project on this computer. `capabilities`: the host daemon's, when known.
    void refresh(const Project& project, const std::optional<QStringList>& capabilities = std::nullopt);
    // Reads the usage limits of the accounts named (as in refresh; agy's has
    // no profile) in one request, each at most once a minute after a loaded
    // reading and once in two minutes after any other; `force` skips the
    // wait, never a read under way.
    void refreshUsage(const QString& hostID, const std::optional<QString>& claude, const std::optional<QString>& codex,
                      bool gemini, bool force);
    // Forgets every account, failure and usage (tests, a removed host).
    void reset();

Q_SIGNALS:
    void changed();

private:
    QHash<Key, HostdEngineAccount> m_accounts;
    QSet<Key> m_refreshing;
    QSet<Key> m_failed;
    QHash<Key, EngineUsageState> m_usage;
    EngineUsageSchedule<Key> m_usageSchedule;
    NewestAnswer m_accountAnswers;
};

size_t qHash(const RemoteEngineAccounts::Key& key, size_t seed = 0);

} // namespace mirovanti
