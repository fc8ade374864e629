/*
 * Ties the shared sign-in store to the `codex` command. The constructor hands the base class the
 * settings of a Codex home and the usage probe; statusCommand() supplies the command lines for
 * checking and signing out, with codexSignInState() to read the answer. A new home is filled by
 * prepareDirectory(), which is passed to the base as a callback.
 */
#include "app/Models/CodexProfiles.h"

#include "core/Brisenta/ExecutableLookup.h"
#include "core/Foundation/CLIWarnings.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/LocalHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace mirovanti {

namespace {

std::optional<QString> codexExecutable()
{
    return ExecutableLookup::which(QStringLiteral("codex"), std::nullopt, QDir::homePath());
}

CodexSignInState codexSignInState(const QString& output, qint32 exitStatus)
{
    // Output that gives no clear answer becomes unknown, with its warnings kept. A login reported
    // without account details falls through to signed out.
    const CodexAuthStatus::Status status = CodexAuthStatus::parse(output, exitStatus);
    if (!status.loggedIn)
        return CodexSignInState::unknownAfter(CLIWarnings::split(output).warnings);
    if (*status.loggedIn && status.account)
        return CodexSignInState::signedIn(*status.account);
    return {CodexSignInState::Kind::signedOut};
}

} // namespace

CodexProfiles& CodexProfiles::shared()
{
    // Built on the first call and shared from then on.
    static CodexProfiles store(Defaults::standard());
    return store;
}

CodexProfiles::CodexProfiles(Defaults& defaults)
    : CommandSignInStore({QStringLiteral("codexProfiles"),
                          defaultProfileIdentifier,
                          TintColor::green,
                          QStringLiteral("CODEX_HOME"),
                          {QStringLiteral("CODEX_HOME")},
                          QStringLiteral(".codex-profiles"),
                          QStringLiteral(".codex"),
                          {},
                          QStringLiteral("~/.codex (shared)"),
                          prepareDirectory,
                          60,
                          120,
                          true},
                         defaults)
{
    usageExecutable = codexExecutable;
    usageProbe = [](const QString& executable, const Environment& environment) {
        const QString version = QCoreApplication::applicationVersion();
        // An application without a version reports "0", so the probe gets a non-empty text.
        return EngineUsageProbe::codex(executable, environment, version.isEmpty() ? QStringLiteral("0") : version,
                                       LocalHost::shared());
    };
}

void CodexProfiles::prepareDirectory(const QString& folder)
{
    // The shared config.toml is copied once, when the home is first made; a
    // folder that existed already receives nothing.
    const bool existed = QFileInfo::exists(folder);
    // Whether the folder existed has to be read before this call, as afterwards it does in either
    // case.
    makeHomeFolder(folder);
    if (existed)
        return;
    const QString shared = QDir::homePath() + QStringLiteral("/.codex/config.toml");
    // A missing shared file is no error; the home then starts without a config.toml.
    if (QFileInfo::exists(shared))
        QFile::copy(shared, folder + QStringLiteral("/config.toml"));
}

auto CodexProfiles::statusCommand(const EngineProfile& profile, bool) const -> std::optional<StatusCommand>
{
    const std::optional<QString> executable = codexExecutable();
    if (!executable)
        return std::nullopt;
    Environment environment = processEnvironment();
    apply(profile.id, environment);
    // The signing-out flag changes nothing here: the command carries the arguments for both the
    // check and the logout.
    return StatusCommand {*executable, environment, {QStringLiteral("login"), QStringLiteral("status")},
                          {QStringLiteral("logout")}, codexSignInState};
}

} // namespace mirovanti
