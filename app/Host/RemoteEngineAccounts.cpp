#include "app/Host/RemoteEngineAccounts.h"

#include "core/Foundation/Json.h"
#include "app/Host/HostdClient.h"
#include "app/Models/EngineProfiles.h"
#include "app/Models/Project.h"

#include <QFileInfo>
#include <QFuture>
#include <QPointer>

namespace mirovanti {

size_t qHash(const RemoteEngineAccounts::Key& key, size_t seed)
{
    return qHashMulti(seed, key.hostID, key.engine, key.profile.has_value(), key.profile.value_or(QString()));
}

RemoteEngineAccounts& RemoteEngineAccounts::shared()
{
    static RemoteEngineAccounts instance;
    return instance;
}

std::optional<QString> RemoteEngineAccounts::profileName(HarnessProvider provider, const Project& project,
                                                         const std::optional<QStringList>& capabilities)
{
    if (provider == HarnessProvider::gemini
        && (!capabilities || !capabilities->contains(QStringLiteral("gemini-profiles"))))
        return std::nullopt;
    const EngineProfile profile = EngineProfileStore::of(provider).profile(project.profileID(provider));
    if (profile.id == EngineProfileStore::of(provider).defaultProfileID())
        return std::nullopt;
    // On the host a profile is known by the name of its folder.
    const auto folder = profile.resolvedDirectory();
    return folder ? QFileInfo(*folder).fileName() : profile.name;
}

std::optional<QString> RemoteEngineAccounts::liveProfileName(HarnessProvider provider, const Project& project)
{
    // The conversations on a host run under the project's account until they can switch there.
    return profileName(provider, project, std::nullopt);
}

std::optional<HostdEngineAccount> RemoteEngineAccounts::account(const QString& hostID, HarnessProvider provider,
                                                                const std::optional<QString>& profile) const
{
    const auto found = m_accounts.constFind(Key {hostID, toString(provider), profile});
    return found == m_accounts.cend() ? std::nullopt : std::optional(*found);
}

void RemoteEngineAccounts::refresh(const QString& hostID, const std::optional<QString>& claude,
                                   const std::optional<QString>& codex, const std::optional<QString>& gemini)
{
    HostdClient* hostd = client(hostID);
    if (!hostd)
        return;
    std::vector<std::pair<HarnessProvider, Key>> asked;
    // Each engine's profile name (empty: the default account), left out when it is being read already.
    const HarnessProvider providers[] = {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini};
    std::optional<QString> names[] = {claude, codex, gemini};
    for (int engine = 0; engine < 3; ++engine) {
        std::optional<QString>& name = names[engine];
        if (!name)
            continue;
        // An empty name asks about the default account, which the key holds as none.
        const Key key {hostID, toString(providers[engine]), name->isEmpty() ? std::nullopt : name};
        if (m_reading.contains(key)) {
            name.reset();
            continue;
        }
        m_reading.insert(key);
        asked.push_back({providers[engine], key});
    }
    if (asked.empty())
        return;
    QPointer<RemoteEngineAccounts> self(this);
    hostd->send(HostdRoutes::engineAccounts(names[0], names[1], names[2]))
        .then(this,
              [self, asked](const QByteArray& reply) {
                  if (!self)
                      return;
                  const Json json = Json::parse(reply.toStdString());
                  const HostdEngineAccounts accounts = HostdEngineAccounts::fromJson(JsonDecoder(json));
                  for (const auto& [provider, key] : asked) {
                      self->m_reading.remove(key);
                      const auto& read = provider == HarnessProvider::claude ? accounts.claude
                          : provider == HarnessProvider::codex               ? accounts.codex
                                                                             : accounts.gemini;
                      if (read) {
                          self->m_accounts.insert(key, *read);
                          self->m_failed.remove(key);
                      } else {
                          self->m_failed.insert(key);
                      }
                  }
                  Q_EMIT self->changed();
              })
        .onFailed(this, [self, asked] {
            if (!self)
                return;
            for (const auto& entry : asked) {
                self->m_reading.remove(entry.second);
                self->m_failed.insert(entry.second);
            }
            Q_EMIT self->changed();
        });
}

void RemoteEngineAccounts::refresh(const Project& project, const std::optional<QStringList>& capabilities)
{
    if (!project.hostID)
        return;
    const auto name = [&](HarnessProvider provider) {
        return std::optional(profileName(provider, project, capabilities).value_or(QString()));
    };
    refresh(*project.hostID, name(HarnessProvider::claude), name(HarnessProvider::codex),
            name(HarnessProvider::gemini));
}

void RemoteEngineAccounts::reset()
{
    m_accounts.clear();
    m_failed.clear();
    m_reading.clear();
    m_usage.clear();
    Q_EMIT changed();
}

} // namespace mirovanti
