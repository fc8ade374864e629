#include "Models/GeminiProfiles.h"

#include "Brisenta/ExecutableLookup.h"
#include "Foundation/Defaults.h"
#include "Host/LocalHost.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace mirovanti {

GeminiProfiles& GeminiProfiles::shared()
{
    static GeminiProfiles store(Defaults::standard());
    return store;
}

GeminiProfiles::GeminiProfiles(Defaults& defaults)
    : EngineProfileStore({QStringLiteral("geminiProfiles"),
                          defaultProfileIdentifier,
                          TintColor::green,
                          QStringLiteral("HOME"),
                          {},
                          QStringLiteral(".gemini-profiles"),
                          QStringLiteral(".gemini"),
                          QStringLiteral("~ (shared)"),
                          prepareDirectory,
                          60,
                          120,
                          true},
                         defaults)
{
    usageExecutable = [] { return ExecutableLookup::which(QStringLiteral("agy"), std::nullopt, QDir::homePath()); };
    usageProbe = [](const QString& executable, const Environment& environment) {
        return EngineUsageProbe::agy(executable, environment, LocalHost::shared());
    };
}

void GeminiProfiles::prepareDirectory(const QString& home)
{
    static const QStringList linked = {
        QStringLiteral(".gitconfig"), QStringLiteral(".git-credentials"), QStringLiteral(".ssh"),
        QStringLiteral(".zshrc"),     QStringLiteral(".zprofile"),        QStringLiteral(".zshenv"),
        QStringLiteral(".bashrc"),    QStringLiteral(".bash_profile"),    QStringLiteral(".profile"),
        QStringLiteral(".npmrc"),     QStringLiteral(".config"),          QStringLiteral(".local"),
        QStringLiteral(".cache"),     QStringLiteral(".nvm"),             QStringLiteral(".cargo"),
        QStringLiteral(".rustup"),    QStringLiteral(".pyenv"),           QStringLiteral(".claude"),
        QStringLiteral(".claude.json"), QStringLiteral(".codex"),         QStringLiteral(".cursor"),
        QStringLiteral(".aws"),       QStringLiteral(".netrc")};
    QDir().mkpath(home);
    const QString realHome = QDir::homePath();
    for (const QString& name : linked) {
        const QString source = realHome + QLatin1Char('/') + name;
        const QString target = home + QLatin1Char('/') + name;
        struct stat item {};
        // Nothing in the profile home is replaced, not even a dangling link.
        if (!QFileInfo::exists(source) || ::lstat(QFile::encodeName(target).constData(), &item) == 0)
            continue;
        QFile::link(source, target);
    }
}

} // namespace mirovanti
