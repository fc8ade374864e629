// A design agent's session on a host: the account it runs under, moved to
// the one its work project wants before each message, between turns.

#include "app/Harness/Session/RemoteSessionLink.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/Host/HostdClient.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "core/Host/HostError.h"
#include "core/Host/HostFutures.h"
#include "core/Host/SessionRuntimeError.h"

namespace mirovanti {

namespace {

const QString profileSwitchCapability = QStringLiteral("session-profile-switch");
// How often a preparation starts over while the host reports another account
// than the one it was moved to.
constexpr int designRounds = 3;

std::optional<QString> wantedDesignProfile(
    const RemoteSessionLink& link, const HarnessSession& session, const std::optional<QStringList>& capabilities)
{
    const std::optional<Project> work = session.designWorkProject();
    return RemoteEngineAccounts::profileName(session.provider(), work ? *work : link.currentProject(), capabilities);
}

std::optional<QStringList> sortedNames(const RemoteSessionBinding::CapabilityState& state)
{
    if (state.kind != RemoteSessionBinding::CapabilityState::Kind::known)
        return std::nullopt;
    QStringList names(state.names.begin(), state.names.end());
    names.sort();
    return names;
}

QFuture<void> designFailed(const std::exception_ptr& error)
{
    return QtFuture::makeExceptionalFuture(error);
}

} // namespace

std::optional<QString> RemoteSessionLink::designProfile(const HarnessSession& session) const
{
    if (created && profile)
        return *profile;
    return wantedDesignProfile(*this, session, capabilities());
}

bool RemoteSessionLink::designHostUpdateRequired(const HarnessSession& session) const
{
    if (designNeedsHostUpdate)
        return true;
    if (!created || (profile && *profile == wantedDesignProfile(*this, session, capabilities())))
        return false;
    const RemoteSessionBinding* host = connection();
    if (!host)
        return false;
    switch (host->capabilities().kind) {
    case RemoteSessionBinding::CapabilityState::Kind::unknown:
        return false;
    case RemoteSessionBinding::CapabilityState::Kind::absent:
        return true;
    case RemoteSessionBinding::CapabilityState::Kind::known:
        return !host->capabilities().has(profileSwitchCapability);
    }
    return false;
}

void RemoteSessionLink::designDidBecomeIdle(const HarnessSession& session)
{
    if (!session.isDesignAgent || session.isBusy())
        return;
    ++m_designIdleRevision;
    m_designIdleWaiters.finish();
}

QFuture<void> RemoteSessionLink::prepareDesignProfile(HarnessSession& session)
{
    return prepareDesignProfile(session, 0);
}

QFuture<void> RemoteSessionLink::prepareDesignProfile(HarnessSession& session, int round)
{
    if (!session.isDesignAgent || !created)
        return QtFuture::makeReadyFuture();
    RemoteSessionBinding* host = connection();
    if (!host || !host->isLive())
        return designFailed(std::make_exception_ptr(SessionRuntimeError::notConnected()));
    return designRound(session, QPointer<RemoteSessionBinding>(host), round);
}

QFuture<void> RemoteSessionLink::designRound(
    HarnessSession& session, const QPointer<RemoteSessionBinding>& host, int round)
{
    const std::weak_ptr<RemoteSessionLink> weak = weak_from_this();
    const QPointer<HarnessSession> mirror(&session);
    if (session.isBusy()) {
        return m_designIdleWaiters.wait()
            .then(&session,
                [weak, mirror, host, round] {
                    const auto link = weak.lock();
                    if (!link || !mirror || link->closed || !host || !host->isLive())
                        throw SessionRuntimeError::notConnected();
                    return link->designRound(*mirror, host, round);
                })
            .unwrap();
    }
    return host->readCapabilities(false)
        .then(&session,
            [weak, mirror, host, round](const RemoteSessionBinding::CapabilityState& state) {
                const auto link = weak.lock();
                if (!link || !mirror)
                    throw HostError::cancelled();
                if (state.kind == RemoteSessionBinding::CapabilityState::Kind::unknown)
                    throw SessionRuntimeError::notConnected();
                const std::optional<QStringList> names = sortedNames(state);
                const std::optional<QString> wanted = wantedDesignProfile(*link, *mirror, names);
                if (link->profile && *link->profile == wanted)
                    return QtFuture::makeReadyFuture();
                if (!state.has(profileSwitchCapability)) {
                    link->noteHostUpdate(*mirror, wanted);
                    return QtFuture::makeReadyFuture();
                }
                return link->switchDesignProfile(*mirror, host, names, round);
            })
        .unwrap();
}

QFuture<void> RemoteSessionLink::switchDesignProfile(HarnessSession& session,
    const QPointer<RemoteSessionBinding>& host, const std::optional<QStringList>& capabilities, int round)
{
    if (!host || !host->client)
        return designFailed(std::make_exception_ptr(SessionRuntimeError::notConnected()));
    const std::weak_ptr<RemoteSessionLink> weak = weak_from_this();
    const QPointer<HarnessSession> mirror(&session);
    const std::optional<QString> wanted = wantedDesignProfile(*this, session, capabilities);
    // An idle moment after this tells a busy refusal to try again at once.
    const int revision = m_designIdleRevision;
    return host->client->switchSessionProfile(session.id, wanted, std::nullopt)
        .then(&session,
            [weak, mirror, host, capabilities, round, revision, wanted](QFuture<HostdSessionProfileSwitch> done) {
                const auto link = weak.lock();
                if (!link || !mirror)
                    throw HostError::cancelled();
                HostdSessionProfileSwitch reply;
                try {
                    reply = awaitHostResult(done);
                } catch (const HostdClient::Failure& failure) {
                    if (failure.kind() == HostdClient::Failure::Kind::hostUpdateRequired) {
                        link->noteHostUpdate(*mirror, wanted);
                        return QtFuture::makeReadyFuture();
                    }
                    if (failure.kind() != HostdClient::Failure::Kind::sessionBusy)
                        throw;
                    QFuture<void> idle = revision == link->m_designIdleRevision ? link->m_designIdleWaiters.wait()
                                                                                : QtFuture::makeReadyFuture();
                    return idle
                        .then(mirror.data(),
                            [weak, mirror, round] {
                                const auto owner = weak.lock();
                                if (!owner || !mirror || owner->closed)
                                    throw HostError::cancelled();
                                return owner->prepareDesignProfile(*mirror, round);
                            })
                        .unwrap();
                }
                link->profile = std::optional<std::optional<QString>>(std::in_place, reply.profile);
                link->designNeedsHostUpdate = false;
                Q_EMIT mirror->changed();
                if (wantedDesignProfile(*link, *mirror, capabilities) == reply.profile || round + 1 >= designRounds)
                    return QtFuture::makeReadyFuture();
                return link->prepareDesignProfile(*mirror, round + 1);
            })
        .unwrap();
}

void RemoteSessionLink::noteHostUpdate(HarnessSession& session, const std::optional<QString>& wanted)
{
    if (designNeedsHostUpdate)
        return;
    designNeedsHostUpdate = true;
    const QString current = profile && *profile ? **profile : QStringLiteral("Default");
    const std::optional<Project> work = session.designWorkProject();
    const HarnessItem note(QStringLiteral("design-profile-host-update"), HarnessItem::Kind::note,
        QStringLiteral("Update Mirovanti host on ") + RemoteSessionLoading::hostName(work ? *work : currentProject())
            + QStringLiteral(" to move this conversation to another account. It stays on ") + current
            + QStringLiteral("; new sessions use ") + wanted.value_or(QStringLiteral("Default")) + QLatin1Char('.'));
    session.remoteUpsert(note);
    pendingItems.push_back(note);
}

} // namespace mirovanti
