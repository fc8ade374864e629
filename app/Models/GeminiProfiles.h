#pragma once

#include "app/Models/EngineSignIn.h"

namespace mirovanti {

// The Google account agy is signed in with.
struct GeminiAccount {
    QString email;

    QString summary() const { return email; }
    bool operator==(const GeminiAccount&) const = default;
};

using GeminiSignInState = EngineSignInState<GeminiAccount>;

// agy accounts: agy runs with HOME set to the profile's home, which links the
// person's tool configuration and dotfiles from the real home and holds a
// login keychain of its own. Whether an account is signed in is read from
// agy's log files, without running agy.
class GeminiProfiles : public SignInProfileStore<GeminiAccount> {
public:
    // agy's log files by path, each with a size in bytes.
    using LogOffsets = QMap<QString, quint64>;

    static inline const QUuid defaultProfileIdentifier = QUuid::fromString(u"6E310000-0000-4000-A000-000000000001");
    static GeminiProfiles& shared();
    explicit GeminiProfiles(Defaults& defaults);

    // Makes the home (0700), readies its keychain and links the person's
    // dotfiles and tool folders into it; nothing there is ever replaced.
    static void prepareDirectory(const QString& home);

    // An agy sign-in ended with this account: it is cached, and older log
    // lines count again.
    void recordSignIn(const QString& email, const QUuid& id);

    // What the newest log file of the home says, read past `after` and within
    // its last 64 KiB; none when it says nothing.
    static std::optional<GeminiSignInState> latestLogSignIn(const QString& home,
                                                            const std::optional<QString>& cachedEmail,
                                                            const LogOffsets& after = {});
    // The current size of each log file of the home.
    static LogOffsets logOffsets(const QString& home);
    // What a piece of agy's log says; the last line that decides wins.
    static std::optional<GeminiSignInState> parseAuthLog(const QString& text, const std::optional<QString>& cachedEmail);
    // What agy's older credential files say.
    static GeminiSignInState legacySignIn(const QString& home);

private:
    std::optional<Check> signInCheck(const EngineProfile& profile) const override;
    // Removes agy's sign-in and notes how far each log had grown, so the
    // lines before never count again.
    std::optional<SignOut> signOutWork(const EngineProfile& profile) override;
    void signedIn(const QUuid& id) override;
    // The account's keychain goes first; when it cannot, the account stays.
    bool releaseHome(const EngineProfile& profile) override;
    // The home agy runs with for the profile.
    static QString agyHome(const EngineProfile& profile);
};

} // namespace mirovanti
