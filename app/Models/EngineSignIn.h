#pragma once

#include "app/Models/EngineProfileStore.h"

#include <QDateTime>
#include <QFuture>
#include <QStringList>
#include <optional>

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
    QStringList warnings; // unknown only: what the status command printed instead of an answer

    static EngineSignInState signedIn(Account account) { return {Kind::signedIn, std::move(account)}; }
    static EngineSignInState unknownAfter(QStringList warnings) { return {Kind::unknown, std::nullopt, std::move(warnings)}; }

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

// A profile store that knows whether each account is signed in. Every check
// carries a ticket; one that ends after a newer check, a sign-out, a
// re-pointing or a removal of its account is dropped.
template <class Account>
class SignInProfileStore : public EngineProfileStore {
public:
    using SignInState = EngineSignInState<Account>;

    const QHash<QUuid, SignInState>& signInState() const { return m_signInState; }
    // Checks the account in the background; none (and the state unknown)
    // when it cannot be checked. The future ends once the state is published.
    std::optional<QFuture<void>> refreshSignInState(const QUuid& id);
    // Joins the check under way for the account, or takes the answer of one
    // that ended less than `sharedCheckSeconds` ago; else checks it now.
    // Start-up asks from several places at once (the engine status, every
    // account pill) and each status command costs a second of CPU.
    std::optional<QFuture<void>> checkSignInState(const QUuid& id);
    // Joins or takes a check of the account that started at or after
    // `sinceMs` (on `signInClockMs`); else checks it now.
    std::optional<QFuture<void>> checkSignInStateSince(const QUuid& id, qint64 sinceMs);
    void checkAllSignInStates();
    static constexpr int sharedCheckSeconds = 30;
    // The monotonic clock checks are timed on, in milliseconds.
    static qint64 signInClockMs();
    // Signs the account out in the background; its usage becomes unknown.
    void signOut(const QUuid& id);

protected:
    using EngineProfileStore::EngineProfileStore;

    // Work put together on the main thread and run on a worker thread; it
    // must not touch the store.
    using Check = std::function<SignInState()>;
    // What a sign-out leaves: the account's state, and what the store keeps of
    // a sign-out that happened (run on the main thread; may be empty).
    struct SignedOut {
        SignInState state;
        std::function<void()> record;
    };
    using SignOut = std::function<SignedOut()>;

    // None when the account cannot be checked (the engine's program is missing).
    virtual std::optional<Check> signInCheck(const EngineProfile& profile) const = 0;
    // None when the account cannot be signed out.
    virtual std::optional<SignOut> signOutWork(const EngineProfile& profile) = 0;
    // A check found the account signed in.
    virtual void signedIn(const QUuid&) {}
    void setSignInState(const QUuid& id, const SignInState& state);

private:
    void forgetSignIn(const QUuid& id, bool drop) override;

    QHash<QUuid, SignInState> m_signInState;
    // The last check of each account; its answer counts while its ticket is
    // current (no newer check, sign-out, re-pointing or removal).
    struct SharedCheck {
        quint64 ticket = 0;
        QFuture<void> done;
        qint64 startedAtMs = 0;
        std::optional<qint64> answeredAtMs;
    };
    // The current check of the account, if any.
    const SharedCheck* currentCheck(const QUuid& id) const;
    QHash<QUuid, SharedCheck> m_checks;
    // The ticket of each sign-out under way.
    QHash<QUuid, quint64> m_signingOut;
};

// A profile store whose engine tells sign-in through a status command run
// in the account's environment, and signs out through a logout command.
template <class Account>
class CommandSignInStore : public SignInProfileStore<Account> {
public:
    using typename SignInProfileStore<Account>::SignInState;

protected:
    using SignInProfileStore<Account>::SignInProfileStore;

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

private:
    using typename SignInProfileStore<Account>::Check;
    using typename SignInProfileStore<Account>::SignOut;
    std::optional<Check> signInCheck(const EngineProfile& profile) const override;
    // Logs the account out, then checks it.
    std::optional<SignOut> signOutWork(const EngineProfile& profile) override;
};

} // namespace mirovanti
