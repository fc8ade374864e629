/*
 * Sets up the store of agy accounts and supplies the steps particular to agy: making a home,
 * checking its sign-in, signing out and releasing the home. The check asks the logs first, then
 * the cached address, then the older credential files. Sign-out and check are tied by
 * `signOutLogOffsets`: a sign-out notes how long each log is, the check reads only past that, and
 * a recorded sign-in clears the note.
 */
#include "app/Models/GeminiProfiles.h"

#include "core/Brisenta/ExecutableLookup.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/LocalHost.h"
#include "app/Models/GeminiKeychain.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>
#include <sys/stat.h>

namespace mirovanti {

GeminiProfiles& GeminiProfiles::shared()
{
    static GeminiProfiles store(Defaults::standard());
    return store;
}

// The settings are matched by position, so their order must follow the fields of the base store's
// settings type.
GeminiProfiles::GeminiProfiles(Defaults& defaults)
    : SignInProfileStore({QStringLiteral("geminiProfiles"),
                          defaultProfileIdentifier,
                          TintColor::green,
                          QStringLiteral("HOME"),
                          {},
                          QStringLiteral(".gemini-profiles"),
                          QStringLiteral(".gemini"),
                          QStringLiteral(".gemini"),
                          QStringLiteral("~ (shared)"),
                          prepareDirectory,
                          60,
                          120,
                          true},
                         defaults)
{
    // The lookup runs when the program is asked for, not when the store is made.
    usageExecutable = [] { return ExecutableLookup::which(QStringLiteral("agy"), std::nullopt, QDir::homePath()); };
    usageProbe = [](const QString& executable, const Environment& environment) {
        return EngineUsageProbe::agy(executable, environment, LocalHost::shared());
    };
}

void GeminiProfiles::prepareDirectory(const QString& home)
{
    // `.gemini` must stay out of this list: agy's logs and credential files lie in it, and a link
    // would make accounts share them.
    static const QStringList linked = {
        QStringLiteral(".gitconfig"), QStringLiteral(".git-credentials"), QStringLiteral(".ssh"),
        QStringLiteral(".zshrc"),     QStringLiteral(".zprofile"),        QStringLiteral(".zshenv"),
        QStringLiteral(".bashrc"),    QStringLiteral(".bash_profile"),    QStringLiteral(".profile"),
        QStringLiteral(".npmrc"),     QStringLiteral(".config"),          QStringLiteral(".local"),
        QStringLiteral(".cache"),     QStringLiteral(".nvm"),             QStringLiteral(".cargo"),
        QStringLiteral(".rustup"),    QStringLiteral(".pyenv"),           QStringLiteral(".claude"),
        QStringLiteral(".claude.json"), QStringLiteral(".codex"),         QStringLiteral(".cursor"),
        QStringLiteral(".aws"),       QStringLiteral(".netrc")};
    makeHomeFolder(home);
    // A failed keychain is only logged, so the home still gets its links below.
    try {
        GeminiKeychain::prepare(home);
    } catch (const Error& error) {
        qWarning("Gemini keychain preparation failed: %s", error.what());
    }
    const QString realHome = QDir::homePath();
    for (const QString& name : linked) {
        // With a `.ssh` in the real home, the profile home gets a link `.ssh` to it. Names the
        // real home lacks are skipped, so no link is made to nothing.
        const QString source = realHome + QLatin1Char('/') + name;
        const QString target = home + QLatin1Char('/') + name;
        struct stat item {};
        // Nothing in the profile home is replaced, not even a dangling link.
        if (!QFileInfo::exists(source) || ::lstat(QFile::encodeName(target).constData(), &item) == 0)
            continue;
        QFile::link(source, target);
    }
}

QString GeminiProfiles::agyHome(const EngineProfile& profile)
{
    // A profile without a directory of its own runs in the person's real home.
    return profile.resolvedDirectory().value_or(QDir::homePath());
}

bool GeminiProfiles::releaseHome(const EngineProfile& profile)
{
    try {
        GeminiKeychain::remove(agyHome(profile));
        return true;
    } catch (const GeminiKeychain::Failure& error) {
        // A home that may not hold a keychain of its own holds none of ours.
        if (error.kind() == GeminiKeychain::Failure::Kind::refused)
            return true;
        qWarning("Gemini keychain removal failed: %s", error.what());
        return false;
    }
}

void GeminiProfiles::recordSignIn(const QString& email, const QUuid& id)
{
    // The log sizes of the last sign-out are dropped together with caching the address; if they
    // stayed, older lines would remain hidden from the check. The sign-in state is set only when
    // `update` reports success.
    const bool known = update(id, [&](EngineProfile& profile) {
        profile.signOutLogOffsets.reset();
        profile.cachedEmail = email;
    });
    if (known)
        setSignInState(id, GeminiSignInState::signedIn({email}));
}

void GeminiProfiles::signedIn(const QUuid& id)
{
    // The address comes from the sign-in state already held for the account; without one, an empty
    // address is recorded.
    recordSignIn(signInState().value(id).account.value_or(GeminiAccount {}).email, id);
}

auto GeminiProfiles::signInCheck(const EngineProfile& profile) const -> std::optional<Check>
{
    // The values are copied into the closure, so the check can run later without touching the
    // profile or the store.
    return [home = agyHome(profile), cached = profile.cachedEmail,
            after = profile.signOutLogOffsets.value_or(LogOffsets {})] {
        if (std::optional<GeminiSignInState> logged = latestLogSignIn(home, cached, after))
            return *logged;
        // The credential files are asked only when no address is cached; a sign-out clears the
        // cache, so they count again after it.
        return cached ? GeminiSignInState::signedIn({*cached}) : legacySignIn(home);
    };
}

auto GeminiProfiles::signOutWork(const EngineProfile& profile) -> std::optional<SignOut>
{
    // The work and its `record` step hold `this`, so the store must outlive both.
    return [this, id = profile.id, home = agyHome(profile), isDefault = profile.id == defaultProfileIdentifier] {
        SignedOut outcome;
        try {
            GeminiKeychain::signOut(home, isDefault);
        } catch (const Error& error) {
            qWarning("Gemini sign-out failed: %s", error.what());
            // After a failure the outcome carries neither a new state nor a `record` step, so the
            // cached address and the noted log sizes stay as they are.
            return outcome;
        }
        outcome.state = {GeminiSignInState::Kind::signedOut};
        // `offsets` is measured here, when the closure is made right after the removal, and not
        // when `record` runs. Lines agy writes in between therefore still count.
        outcome.record = [this, id, offsets = logOffsets(home)] {
            update(id, [&](EngineProfile& signedOut) {
                signedOut.cachedEmail.reset();
                signedOut.signOutLogOffsets = offsets;
            });
        };
        return outcome;
    };
}

} // namespace mirovanti
