/*
 * Keeps each account's sign-in state current by running checks and sign-outs on worker threads and
 * publishing their results through the store. Work is put together from the profile first, then
 * run without access to the store, and its continuation publishes only if its ticket still counts.
 * Checks are shared through m_checks, so callers can join a running one or accept a recent answer,
 * while m_signingOut tracks sign-outs separately. CommandSignInStore supplies the work for engines
 * that are asked through status and logout commands.
 */
#include "app/Models/EngineSignIn.h"

#include "core/Brisenta/EngineProbe.h"
#include "core/Engines/EngineAuthStatus.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/LocalHost.h"
#include "app/Models/GeminiProfiles.h"

#include <QElapsedTimer>
#include <QtConcurrent>

namespace mirovanti {

namespace {

// How long a status or logout command may take.
constexpr double signInCommandSeconds = 4;

// Readings are milliseconds since the first call, so they compare only with each other within one
// run. An elapsed timer is used because a change of the system's date must not make an answer look
// fresh or old.
const QElapsedTimer& signInClock()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock;
}

} // namespace

template <class Account>
std::optional<QFuture<void>> SignInProfileStore<Account>::refreshSignInState(const QUuid& id)
{
    // The ticket is taken before it is known whether a check is possible, so an older check still
    // running goes stale even when this one ends at once as unknown.
    const quint64 ticket = nextSignInTicket(id);
    std::optional<Check> check = signInCheck(profile(id));
    if (!check) {
        setSignInState(id, {});
        return std::nullopt;
    }
    setSignInState(id, {SignInState::Kind::checking});
    QFuture<void> done = receivedBy(this, QtConcurrent::run([check = std::move(*check)]() -> SignInState {
                             try {
                                 return check();
                             } catch (const std::exception&) {
                                 // A check that throws ends as the default state, unknown, so
                                 // "checking" does not remain on show.
                                 return {};
                             }
                         }))
                             .then(this, [this, id, ticket](const SignInState& state) {
                                 // A stale check publishes nothing, but its future still finishes
                                 // for whoever waits on it.
                                 if (!isCurrentSignInTicket(id, ticket))
                                     return;
                                 setSignInState(id, state);
                                 if (auto shared = m_checks.find(id); shared != m_checks.end())
                                     shared->answeredAtMs = signInClock().elapsed();
                                 // The hook runs after the state is stored, so an override already
                                 // sees the account as signed in.
                                 if (state.kind == SignInState::Kind::signedIn)
                                     signedIn(id);
                             });
    // This replaces the account's earlier entry. The empty answer time marks the check as running,
    // which is what lets checkSignInState() join it.
    m_checks.insert(id, {ticket, done, signInClock().elapsed(), std::nullopt});
    return done;
}

template <class Account>
qint64 SignInProfileStore<Account>::signInClockMs()
{
    return signInClock().elapsed();
}

template <class Account>
auto SignInProfileStore<Account>::currentCheck(const QUuid& id) const -> const SharedCheck*
{
    const auto shared = m_checks.constFind(id);
    // A sign-out leaves the entry in m_checks; the newer ticket is what retires it. The pointer
    // refers into the hash, so it must not be kept across a change to m_checks.
    return shared != m_checks.cend() && isCurrentSignInTicket(id, shared->ticket) ? &*shared : nullptr;
}

template <class Account>
std::optional<QFuture<void>> SignInProfileStore<Account>::checkSignInState(const QUuid& id)
{
    if (const SharedCheck* shared = currentCheck(id)) {
        if (!shared->answeredAtMs)
            return shared->done;
        // An answer 29,999 ms old is still taken, while one 30,000 ms old leads to a new check.
        // The state is already published, so a finished future is enough.
        if (signInClock().elapsed() - *shared->answeredAtMs < qint64(sharedCheckSeconds) * 1000)
            return QtFuture::makeReadyFuture();
    }
    return refreshSignInState(id);
}

template <class Account>
std::optional<QFuture<void>> SignInProfileStore<Account>::checkSignInStateSince(const QUuid& id, qint64 sinceMs)
{
    // With sinceMs at 5000, a check started at 5000 counts and one started at 4999 does not, even
    // if it is still running, since it may have read the account too early.
    if (const SharedCheck* shared = currentCheck(id); shared && shared->startedAtMs >= sinceMs)
        return shared->answeredAtMs ? QtFuture::makeReadyFuture() : shared->done;
    return refreshSignInState(id);
}

template <class Account>
void SignInProfileStore<Account>::checkAllSignInStates()
{
    // The list is copied because each check can emit a signal at once, and a listener that changes
    // the profiles would otherwise upset the loop.
    for (const EngineProfile& profile : std::vector(profiles()))
        checkSignInState(profile.id);
}

template <class Account>
void SignInProfileStore<Account>::signOut(const QUuid& id)
{
    std::optional<SignOut> work = signOutWork(profile(id));
    if (!work)
        return;
    // The new ticket makes checks already under way stale before the logout starts.
    const quint64 ticket = nextSignInTicket(id);
    // The sign-out is tracked here and not by the account's current ticket, so a check started
    // meanwhile cannot cause its outcome to be dropped.
    m_signingOut.insert(id, ticket);
    setSignInState(id, {SignInState::Kind::checking});
    receivedBy(this, QtConcurrent::run([work = std::move(*work)]() -> SignedOut {
        try {
            return work();
        } catch (const std::exception&) {
            return {};
        }
    })).then(this, [this, id, ticket](const SignedOut& outcome) {
        // A re-pointing, a removal or a later sign-out took over meanwhile.
        if (m_signingOut.value(id) != ticket)
            return;
        m_signingOut.remove(id);
        if (outcome.record)
            outcome.record();
        // The sign-out's word is the last: checks still under way read the
        // account as it was before it.
        nextSignInTicket(id);
        setSignInState(id, outcome.state);
        // Limits read before the sign-out no longer hold.
        if (hasProfile(id))
            resetUsage(id);
    });
}

template <class Account>
void SignInProfileStore<Account>::forgetSignIn(const QUuid& id, bool drop)
{
    // Removing the entry makes a sign-out still under way discard its outcome, including the
    // record it would have run.
    m_signingOut.remove(id);
    if (!drop)
        setSignInState(id, {});
    else if (m_signInState.remove(id))
        Q_EMIT signInStateChanged(id);
}

template <class Account>
void SignInProfileStore<Account>::setSignInState(const QUuid& id, const SignInState& state)
{
    const auto current = m_signInState.constFind(id);
    // Equality covers the account and the warnings too, so listeners are told of a new account
    // name but not of an identical repeat.
    if (current != m_signInState.cend() && *current == state)
        return;
    m_signInState.insert(id, state);
    Q_EMIT signInStateChanged(id);
}

// ---- Status commands ---------------------------------------------------------------------

template <class Account>
auto CommandSignInStore<Account>::signInCheck(const EngineProfile& profile) const -> std::optional<Check>
{
    std::optional<StatusCommand> command = statusCommand(profile, false);
    if (!command)
        return std::nullopt;
    // The closure owns the command and does not capture the store, as it runs on a worker thread.
    return [command = std::move(*command)] {
        const EngineProbe::Result result = EngineProbe::run(command.executable, command.status, command.environment,
                                                            signInCommandSeconds, LocalHost::shared());
        return command.read(result.output, result.status);
    };
}

template <class Account>
auto CommandSignInStore<Account>::signOutWork(const EngineProfile& profile) -> std::optional<SignOut>
{
    std::optional<StatusCommand> command = statusCommand(profile, true);
    if (!command)
        return std::nullopt;
    return [command = std::move(*command)]() -> typename SignInProfileStore<Account>::SignedOut {
        // The logout's own result is ignored; the status command run after it decides the state.
        // Each has its own limit of 4 seconds, so the two together may take about 8.
        EngineProbe::run(command.executable, command.logout, command.environment, signInCommandSeconds,
                         LocalHost::shared());
        const EngineProbe::Result result = EngineProbe::run(command.executable, command.status, command.environment,
                                                            signInCommandSeconds, LocalHost::shared());
        return {command.read(result.output, result.status), {}};
    };
}

// The member templates are defined in this source file, so each account type needs its
// instantiation here or its users fail to link. Gemini has no CommandSignInStore line because only
// the two command-based engines use that class.
template class SignInProfileStore<ClaudeAuthStatus::Account>;
template class SignInProfileStore<CodexAuthStatus::Account>;
template class SignInProfileStore<GeminiAccount>;
template class CommandSignInStore<ClaudeAuthStatus::Account>;
template class CommandSignInStore<CodexAuthStatus::Account>;

} // namespace mirovanti
