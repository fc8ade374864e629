#include "Models/EngineSignIn.h"

#include "Brisenta/EngineProbe.h"
#include "Engines/EngineAuthStatus.h"
#include "Host/LocalHost.h"

#include <QtConcurrent>

namespace mirovanti {

namespace {

// How long a status or logout command may take.
constexpr double signInCommandSeconds = 4;

} // namespace

template <class Account>
std::optional<QFuture<void>> SignInProfileStore<Account>::refreshSignInState(const QUuid& id)
{
    const quint64 ticket = nextSignInTicket(id);
    const std::optional<StatusCommand> command = statusCommand(profile(id), false);
    if (!command) {
        setSignInState(id, {});
        return std::nullopt;
    }
    setSignInState(id, {SignInState::Kind::checking});
    return QtConcurrent::run([command = *command]() -> SignInState {
               const EngineProbe::Result result = EngineProbe::run(command.executable, command.status,
                                                                   command.environment, signInCommandSeconds,
                                                                   LocalHost::shared());
               try {
                   return command.read(result.output, result.status);
               } catch (const std::exception&) {
                   return {};
               }
           })
        .then(this, [this, id, ticket](const SignInState& state) {
            if (!isCurrentSignInTicket(id, ticket))
                return;
            setSignInState(id, state);
            if (state.kind == SignInState::Kind::signedIn)
                signedIn(id);
        });
}

template <class Account>
void SignInProfileStore<Account>::refreshAllSignInStates()
{
    for (const EngineProfile& profile : std::vector(profiles()))
        refreshSignInState(profile.id);
}

template <class Account>
void SignInProfileStore<Account>::signOut(const QUuid& id)
{
    const std::optional<StatusCommand> command = statusCommand(profile(id), true);
    if (!command)
        return;
    const quint64 ticket = nextSignInTicket(id);
    setSignInState(id, {SignInState::Kind::checking});
    QtConcurrent::run([command = *command]() -> SignInState {
        EngineProbe::run(command.executable, command.logout, command.environment, signInCommandSeconds,
                         LocalHost::shared());
        const EngineProbe::Result result = EngineProbe::run(command.executable, command.status, command.environment,
                                                            signInCommandSeconds, LocalHost::shared());
        try {
            return command.read(result.output, result.status);
        } catch (const std::exception&) {
            return {};
        }
    }).then(this, [this, id, ticket](const SignInState& state) {
        if (isCurrentSignInTicket(id, ticket))
            setSignInState(id, state);
        // The logout happened whatever was checked since: limits read
        // before it no longer hold.
        if (hasProfile(id))
            resetUsage(id);
    });
}

template <class Account>
void SignInProfileStore<Account>::forgetSignIn(const QUuid& id, bool drop)
{
    if (!drop)
        setSignInState(id, {});
    else if (m_signInState.remove(id))
        Q_EMIT signInStateChanged(id);
}

template <class Account>
void SignInProfileStore<Account>::setSignInState(const QUuid& id, const SignInState& state)
{
    const auto current = m_signInState.constFind(id);
    if (current != m_signInState.cend() && *current == state)
        return;
    m_signInState.insert(id, state);
    Q_EMIT signInStateChanged(id);
}

template class SignInProfileStore<ClaudeAuthStatus::Account>;
template class SignInProfileStore<CodexAuthStatus::Account>;

} // namespace mirovanti
