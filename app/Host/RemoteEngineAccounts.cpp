/*
 * Remembers, for each host, engine and profile, the last account record and usage state, and asks
 * the host's daemon for newer ones. Both kinds of refresh leave out keys already being read, mark
 * the rest, emit changed(), send one request and emit changed() again when the answer is stored.
 * An account answer counts as long as no reset() came in between, while a usage answer is checked
 * by a ticket of its own for each key. The static functions work out which profile name a project
 * means on its host, which the project overload of refresh() uses to build its request.
 */
#include "app/Host/RemoteEngineAccounts.h"

#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostError.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdClient.h"
#include "app/Models/EngineProfiles.h"
#include "app/Models/Project.h"
#include "core/Host/HostFutures.h"

#include <QFuture>
#include <QPointer>

namespace mirovanti {

namespace {

// The order must match the names array in refresh(), which pairs the two by index.
constexpr HarnessProvider kRemoteAccountEngines[] = {HarnessProvider::claude, HarnessProvider::codex,
                                                     HarnessProvider::gemini};

// An empty name asks about the default account, which a key holds as none.
std::optional<QString> remoteAccountKeyProfile(const QString& name)
{
    return name.isEmpty() ? std::nullopt : std::optional(name);
}

// Picks one engine's record from a reply that holds one optional per engine. The result refers to
// an argument, so the reply must outlive its use. Whatever is neither claude nor codex gets the
// gemini record.
template <class Record>
const std::optional<Record>& remoteAccountPart(HarnessProvider provider, const std::optional<Record>& claude,
                                               const std::optional<Record>& codex, const std::optional<Record>& gemini)
{
    return provider == HarnessProvider::claude ? claude : provider == HarnessProvider::codex ? codex : gemini;
}

} // namespace

size_t qHash(const RemoteEngineAccounts::Key& key, size_t seed)
{
    // Whether a profile is set is hashed by itself, because value_or() gives no profile and an
    // empty profile the same string although the two keys compare unequal.
    return qHashMulti(seed, key.hostID, key.engine, key.profile.has_value(), key.profile.value_or(QString()));
}

// Callers test each function before calling it, since calling an empty std::function throws.
RemoteEngineAccounts::Lookups& RemoteEngineAccounts::lookups()
{
    static Lookups installed;
    return installed;
}

RemoteEngineAccounts& RemoteEngineAccounts::shared()
{
    static RemoteEngineAccounts instance;
    return instance;
}

HostdClient* RemoteEngineAccounts::connectedClient(const QString& hostID)
{
    return HostRegistry::shared().client(hostID);
}

std::optional<QString> RemoteEngineAccounts::profileName(HarnessProvider provider, const Project& project,
                                                         const std::optional<QStringList>& capabilities)
{
    if (provider == HarnessProvider::gemini) {
        // The first source that knows the host's capabilities tells.
        std::optional<QStringList> names = capabilities;
        if (!names && project.hostID && lookups().hostCapabilities)
            names = lookups().hostCapabilities(*project.hostID);
        if (!names && lookups().conversationCapabilities)
            names = lookups().conversationCapabilities(project.id);
        // When no source knows the capabilities, the host is treated like one that lacks this one:
        // the default account is used.
        if (!names || !names->contains(QStringLiteral("gemini-profiles")))
            return std::nullopt;
    }
    const EngineProfile profile = EngineProfileStore::of(provider).profile(project.profileID(provider));
    if (profile.id == EngineProfileStore::of(provider).defaultProfileID())
        return std::nullopt;
    // On the host a profile is known by the name of its folder.
    const auto folder = profile.resolvedDirectory();
    if (!folder)
        return std::nullopt;
    QString path = *folder;
    // Without this a trailing slash would make the last section empty: "/home/u/work/" becomes
    // "/home/u/work" and gives "work". A path of slashes alone ends up empty and falls back to the
    // profile's own name below.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QString name = path.section(QLatin1Char('/'), -1);
    return name.isEmpty() ? profile.name : name;
}

std::optional<QString> RemoteEngineAccounts::liveProfileName(HarnessProvider provider, const Project& project)
{
    // The lookup's outer optional says whether there is an answer at all. An answer whose inner
    // optional is empty means the default account and is returned as it is, without falling back
    // to the project's profile.
    if (lookups().liveProfile)
        if (const auto live = lookups().liveProfile(provider, project.id))
            return *live;
    return profileName(provider, project, std::nullopt);
}

// Needs a pointer that holds an exception, as rethrowing a null one is undefined. HostError is
// caught before std::exception because the later handler would take it too and lose its kind and
// code.
EngineUsageState RemoteEngineAccounts::usageState(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HostError& failure) {
        // A daemon older than the usage route answers 404, with or without an error body.
        if (failure.kind() == HostError::Kind::NotFound
            || (failure.kind() == HostError::Kind::Remote && failure.code() == QLatin1String("http_404")))
            return EngineUsageState {EngineUsageState::Kind::needsHostUpdate, {}, {}};
        return EngineUsageState::unavailable(QString::fromUtf8(failure.what()));
    } catch (const std::exception& failure) {
        return EngineUsageState::unavailable(QString::fromUtf8(failure.what()));
    } catch (...) {
        return EngineUsageState::unavailable(QString());
    }
}

// Gives a copy of the last record read. A failed refresh leaves that record in place and only adds
// the key to m_failed, so a key can have both.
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
    std::optional<QString> names[] = {claude, codex, gemini};
    for (int engine = 0; engine < 3; ++engine) {
        // A reference, so that the reset below also clears the name in the array handed to
        // engineAccounts(). If claude is being read and codex is not, the request asks for codex
        // alone.
        std::optional<QString>& name = names[engine];
        if (!name)
            continue;
        // An empty name stays empty in the request but becomes a key without a profile, the same
        // key that account() finds for the default account.
        const Key key {hostID, toString(kRemoteAccountEngines[engine]), remoteAccountKeyProfile(*name)};
        // A key being read already is left out of the request.
        if (m_refreshing.contains(key)) {
            name.reset();
            continue;
        }
        // Marked before the request goes out, so a second call made meanwhile skips this key.
        m_refreshing.insert(key);
        asked.push_back({kRemoteAccountEngines[engine], key});
    }
    if (asked.empty())
        return;
    Q_EMIT changed();
    QPointer<RemoteEngineAccounts> self(this);
    // Reads of other keys go on beside this one; only a reset makes it stale.
    const NewestAnswer::Ticket ticket = m_accountAnswers.askAlongside();
    receivedBy(this, hostd->engineAccounts(names[0], names[1], names[2]))
        .then(this,
              [self, asked, ticket](const HostdEngineAccounts& accounts) {
                  // After a reset the same key may already be marked by a newer read, and an
                  // outdated answer must not remove that mark or store its record.
                  if (!self || !self->m_accountAnswers.isCurrent(ticket))
                      return;
                  for (const auto& [provider, key] : asked) {
                      self->m_refreshing.remove(key);
                      // A reply without the engine's record changes nothing for it.
                      if (const auto& read = remoteAccountPart(provider, accounts.claude, accounts.codex, accounts.gemini)) {
                          self->m_accounts.insert(key, *read);
                          self->m_failed.remove(key);
                      }
                  }
                  Q_EMIT self->changed();
              })
        .onFailed(this, [self, asked, ticket] {
            // One failure covers every key of the request. Their earlier records stay, and
            // m_failed is cleared for a key only by a later record or a reset.
            if (!self || !self->m_accountAnswers.isCurrent(ticket))
                return;
            for (const auto& entry : asked) {
                self->m_refreshing.remove(entry.second);
                self->m_failed.insert(entry.second);
            }
            Q_EMIT self->changed();
        });
}

void RemoteEngineAccounts::refresh(const Project& project, const std::optional<QStringList>& capabilities)
{
    if (!project.hostID)
        return;
    // Turns no profile into an empty name, because the overload below reads no name as "leave this
    // engine out". A project on default profiles therefore asks for three default accounts instead
    // of nothing.
    const auto name = [&](HarnessProvider provider) {
        return std::optional(profileName(provider, project, capabilities).value_or(QString()));
    };
    refresh(*project.hostID, name(HarnessProvider::claude), name(HarnessProvider::codex),
            name(HarnessProvider::gemini));
}

void RemoteEngineAccounts::refreshUsage(const QString& hostID, const std::optional<QString>& claude,
                                        const std::optional<QString>& codex, bool gemini, bool force)
{
    HostdClient* hostd = client(hostID);
    if (!hostd)
        return;
    // The index links keys, wanted and the arguments of engineUsage(): 0 is claude, 1 codex, 2
    // gemini. Gemini is only switched on or off, so its key has no profile.
    const std::optional<Key> keys[] = {
        claude ? std::optional(Key {hostID, QStringLiteral("claude"), remoteAccountKeyProfile(*claude)}) : std::nullopt,
        codex ? std::optional(Key {hostID, QStringLiteral("codex"), remoteAccountKeyProfile(*codex)}) : std::nullopt,
        gemini ? std::optional(Key {hostID, QStringLiteral("gemini"), std::nullopt}) : std::nullopt,
    };
    const QDateTime now = clock();
    std::vector<std::pair<Key, QUuid>> started;
    bool wanted[3] = {false, false, false};
    for (int engine = 0; engine < 3; ++engine) {
        if (!keys[engine])
            continue;
        const Key& key = *keys[engine];
        // Tested before force, so even a forced call never starts a second read of a key under
        // way.
        if (m_usageSchedule.inFlight.contains(key))
            continue;
        if (!force) {
            const auto last = m_usageSchedule.lastProbe.constFind(key);
            // Seconds to wait since the last probe. After 90 seconds a key in lastFailed is still
            // skipped (90 < 120), while another key is read again (90 >= 60).
            const qint64 wait = m_usageSchedule.lastFailed.contains(key) ? 120 : 60;
            if (last != m_usageSchedule.lastProbe.cend() && last->msecsTo(now) < wait * 1000)
                continue;
        }
        // Identifies this one read, so that its answer can be told from that of a later read of
        // the same key.
        const QUuid ticket = QUuid::createUuid();
        m_usageSchedule.inFlight.insert(key, ticket);
        started.push_back({key, ticket});
        wanted[engine] = true;
    }
    if (started.empty())
        return;
    // A loaded reading stays shown while it is read again.
    for (const auto& entry : started) {
        const auto current = m_usage.constFind(entry.first);
        // Any state other than a loaded one, such as an earlier failure, gives way to loading.
        if (current == m_usage.cend() || current->kind != EngineUsageState::Kind::loaded)
            m_usage.insert(entry.first, EngineUsageState {EngineUsageState::Kind::loading, {}, {}});
    }
    Q_EMIT changed();

    // Stores the outcome of one request for all its keys, on success and on failure alike. It
    // copies started because it runs after this call has returned, and takes the object as a
    // parameter so that the caller can first check that it still exists.
    const auto settle = [started](RemoteEngineAccounts& self, const std::function<EngineUsageState(const Key&)>& incoming) {
        const QDateTime finished = self.clock();
        for (const auto& [key, ticket] : started) {
            // The state is worked out first because finish() needs to know whether the reading
            // loaded.
            const EngineUsageState state = incoming(key);
            // A read overtaken by a later one is dropped whole.
            if (!self.m_usageSchedule.finish(key, ticket, state.kind == EngineUsageState::Kind::loaded, finished))
                continue;
            const auto current = self.m_usage.constFind(key);
            self.m_usage.insert(key, EngineUsageState::settled(
                                         current == self.m_usage.cend() ? std::nullopt : std::optional(*current), state));
        }
        Q_EMIT self.changed();
    };
    QPointer<RemoteEngineAccounts> self(this);
    // Only the engines started above are named; one that is in flight or still waiting is left out
    // even if the caller asked for it.
    receivedBy(this, hostd->engineUsage(wanted[0] ? claude : std::nullopt, wanted[1] ? codex : std::nullopt, wanted[2]))
        .then(this, [self, settle](QFuture<HostdEngineUsage> done) {
            if (!self)
                return;
            HostdEngineUsage reply;
            try {
                reply = awaitHostResult(done);
            } catch (...) {
                // The whole request failed, so each key started gets the same state.
                const EngineUsageState state = usageState(std::current_exception());
                settle(*self, [&state](const Key&) { return state; });
                return;
            }
            // Capturing reply by reference works because settle() calls the function before it
            // returns.
            settle(*self, [&reply](const Key& key) {
                const auto provider = enumFromString<HarnessProvider>(key.engine).value_or(HarnessProvider::gemini);
                const auto& report = remoteAccountPart(provider, reply.claude, reply.codex, reply.gemini);
                // An engine missing from the reply becomes unavailable without a text. It can't be
                // passed over as in refresh(), or its key would stay in flight and block later
                // reads.
                return report ? EngineUsageState::from(*report) : EngineUsageState::unavailable(QString());
            });
        });
}

void RemoteEngineAccounts::reset()
{
    // Makes the answers of account requests still under way outdated, so they can't refill the
    // maps cleared below.
    m_accountAnswers.change();
    m_accounts.clear();
    m_refreshing.clear();
    m_failed.clear();
    m_usage.clear();
    // Drops the tickets in flight and the waiting times together, so the next refreshUsage() may
    // ask at once.
    m_usageSchedule = {};
    Q_EMIT changed();
}

} // namespace mirovanti
