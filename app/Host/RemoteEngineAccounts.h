#pragma once

#include "core/Harness/HarnessProvider.h"
#include "core/Host/HostdEngineAccount.h"
#include "app/Models/EngineUsageState.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

namespace mirovanti {

class HostdClient;
struct Project;

// Engine accounts of projects that live on a host: what each host last said
// about them. Main thread.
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

    static RemoteEngineAccounts& shared();

    // The profile name a project asks its host to run an engine under (the name
    // of the profile's folder); none for the host's default account. An agy profile needs the host's
    // "gemini-profiles" capability.
    static std::optional<QString> profileName(HarnessProvider provider, const Project& project,
                                              const std::optional<QStringList>& capabilities);
    // The profile the project's conversations on that engine run under on its host.
    static std::optional<QString> liveProfileName(HarnessProvider provider, const Project& project);

    // The daemon client of a connected host; none until the host layer installs one.
    std::function<HostdClient*(const QString& hostID)> client = [](const QString&) { return nullptr; };

    std::optional<HostdEngineAccount> account(const QString& hostID, HarnessProvider provider,
                                              const std::optional<QString>& profile) const;
    const QSet<Key>& failed() const { return m_failed; }
    const QHash<Key, EngineUsageState>& usage() const { return m_usage; }
    // Reads the accounts of the engines given a name (empty: the default
    // account) from the host, in the background; keys already being read are
    // skipped, and nothing happens for a host without a client.
    void refresh(const QString& hostID, const std::optional<QString>& claude, const std::optional<QString>& codex,
                 const std::optional<QString>& gemini);
    // Reads the accounts of the profiles a project uses on its host, each
    // engine's default account for a default profile; nothing for a project
    // on this computer. `capabilities`: the host daemon's, when known.
    void refresh(const Project& project, const std::optional<QStringList>& capabilities);
    // Forgets every account, failure and usage (tests, a removed host).
    void reset();

Q_SIGNALS:
    void changed();

private:
    QHash<Key, HostdEngineAccount> m_accounts;
    QSet<Key> m_failed;
    QSet<Key> m_reading;
    QHash<Key, EngineUsageState> m_usage;
};

size_t qHash(const RemoteEngineAccounts::Key& key, size_t seed = 0);

} // namespace mirovanti
