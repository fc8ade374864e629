/*
 * Finds an engine's version by running it with --version, and condenses its accounts and version
 * into one line of text. probeVersion() runs the program and hands successful output to
 * versionLine(), which decodes it, separates warnings from the answer and shortens the first
 * answer line. A failure along the way gives an empty result instead of an exception, and label()
 * then shows the version as unknown.
 */
#include "app/Models/EngineStatus.h"

#include "core/Agent/ShellEnvironment.h"
#include "core/Foundation/CLIWarnings.h"
#include "core/Host/ProjectHost.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace mirovanti {

namespace {

constexpr qint64 versionOutputBytes = 4096;
constexpr int versionLineCharacters = 100;

// The first `count` user-perceived characters of `text`.
QString firstCharacters(const QString& text, int count)
{
    // Cutting at grapheme boundaries keeps a letter and its combining accent together: two
    // characters of "e", accent, "x", "y" are three code units. Shorter text comes back whole, and
    // count must be at least 1 to have an effect.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    for (qsizetype at = graphemes.toNextBoundary(); at >= 0; at = graphemes.toNextBoundary())
        if (++seen == count)
            return text.left(at);
    return text;
}

} // namespace

EngineStatus EngineStatus::notInstalled(HarnessProvider provider)
{
    EngineStatus status;
    status.provider = provider;
    return status;
}

EngineStatus::SignIn EngineStatus::signedIn() const
{
    const auto any = [&](SignIn state) {
        return std::any_of(accounts.begin(), accounts.end(), [&](const Account& a) { return a.signedIn == state; });
    };
    // Yes outranks unknown, and unknown outranks no: accounts of no and unknown give unknown, and
    // only a non-empty list of no gives no.
    if (any(SignIn::yes))
        return SignIn::yes;
    if (accounts.empty() || any(SignIn::unknown))
        return SignIn::unknown;
    return SignIn::no;
}

QString EngineStatus::label() const
{
    if (!executable)
        return QStringLiteral("Not installed");
    QString signIn;
    switch (signedIn()) {
    case SignIn::yes:
        signIn = QStringLiteral("Signed in");
        break;
    case SignIn::no:
        signIn = QStringLiteral("Not signed in");
        break;
    case SignIn::unknown:
        signIn = QStringLiteral("Sign-in unknown");
        break;
    }
    return QStringLiteral("Installed · ") + version.value_or(QStringLiteral("version unknown"))
        + QStringLiteral(" · ") + signIn;
}

void EngineStatus::addWarnings(const QStringList& more)
{
    for (const QString& warning : more)
        if (!warnings.contains(warning))
            warnings << warning;
}

EngineStatus::VersionOutput EngineStatus::versionLine(const QByteArray& output)
{
    // Stateless: a character cut at the end is an error, like any invalid byte.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(output.left(versionOutputBytes));
    if (utf8.hasError())
        return {};
    const CLIWarnings::Output lines = CLIWarnings::split(text);
    // Warnings are passed on only when there is no answer to show; with a version line they are
    // dropped.
    if (lines.answer.isEmpty())
        return {std::nullopt, lines.warnings};
    return {firstCharacters(lines.answer.first(), versionLineCharacters), {}};
}

EngineStatus::VersionOutput EngineStatus::probeVersion(const QString& executable, double timeout, BlockingProjectHost& host)
{
    HostProcessSpec spec(executable);
    spec.arguments = { QStringLiteral("--version") };
    // The program's own folder comes first, so a script finds an interpreter installed beside it:
    // /opt/x/bin/tool searches /opt/x/bin before the shell's path.
    spec.environment.insert(QStringLiteral("PATH"),
        QFileInfo(executable).path() + QLatin1Char(':') + ShellEnvironment::path());
    // Only stdout is read below, so merging lets a version or warning printed to stderr reach
    // versionLine().
    spec.mergeStderr = true;
    spec.timeout = std::chrono::milliseconds(qint64(timeout * 1000));
    // A child left behind in the group is stopped with it, and never holds the output.
    spec.killProcessGroup = true;
    spec.killGrace = std::chrono::seconds(2);
    try {
        const HostProcessResult result = host.runBlocking(spec);
        // Output of a run that was killed or ended with a nonzero code is not taken for a version.
        if (result.status.reason != HostExitStatus::Reason::Exit || result.status.code != 0)
            return {};
        return versionLine(result.stdout);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace mirovanti
