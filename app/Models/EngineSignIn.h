#pragma once

#include "Models/EngineProfileStore.h"

#include <QDateTime>
#include <QFuture>

namespace mirovanti {

// Whether an account is signed in, and as whom, as its engine's status
// command last said.
template <class Account>
struct EngineSignInState {
    enum class Kind {
        signedIn,
        unknown,  // never checked, no program found, or output that could not be read
        checking, // a check or a sign-out runs
        signedOut
    };

    Kind kind = Kind::unknown;
    std::optional<Account> account; // signedIn only

    static EngineSignInState signedIn(Account account) { return {Kind::signedIn, std::move(account)}; }

    QString label(const QDateTime& now = QDateTime::currentDateTimeUtc()) const
    {
        switch (kind) {
        case Kind::signedIn: {
            QString summary;
            if constexpr (requires(const Account& a) { a.summary(now); })
                summary = account->summary(now);
            else
                summary = account->summary();
            return summary.isEmpty() ? QStringLiteral("Signed in") : summary;
        }
        case Kind::checking:
            return QStringLiteral("Checking…");
        case Kind::signedOut:
            return QStringLiteral("Not signed in");
        case Kind::unknown:
            break;
        }
        return QStringLiteral("Not checked");
    }

    bool operator==(const EngineSignInState&) const = default;
};

// A profile store whose engine tells sign-in through a status command run
// in the account's environment, and signs out through a logout command.
// Every check carries a ticket; one that ends after a newer check, a
// sign-out, a re-pointing or a removal of its account is dropped.
template <class Account>
class SignInProfileStore : public EngineProfileStore {
public:
    using SignInState = EngineSignInState<Account>;

    const QHash<QUuid, SignInState>& signInState() const { return m_signInState; }
    // Checks the account in the background; none (and the state unknown)
    // when the engine's program is missing. The future ends once the state
    // is published.
    std::optional<QFuture<void>> refreshSignInState(const QUuid& id);
    void refreshAllSignInStates();
    // Logs the account out, then checks it; its usage becomes unknown.
    void signOut(const QUuid& id);

protected:
    using EngineProfileStore::EngineProfileStore;

    // What a check runs, put together on the main thread. `read` runs on a
    // worker thread and must not touch the store.
    struct StatusCommand {
        QString executable;
        Environment environment;
        QStringList status;
        QStringList logout;
        std::function<SignInState(const QString& output, qint32 exitStatus)> read;
    };
    // None when the engine's program is missing.
    virtual std::optional<StatusCommand> statusCommand(const EngineProfile& profile, bool signingOut) const = 0;
    // A check found the account signed in.
    virtual void signedIn(const QUuid&) {}

private:
    void forgetSignIn(const QUuid& id, bool drop) override;
    void setSignInState(const QUuid& id, const SignInState& state);

    QHash<QUuid, SignInState> m_signInState;
};

} // namespace mirovanti
