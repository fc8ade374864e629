/*
 * Builds a git command line, runs it through a ProjectHost and turns git's own failures as well as
 * the host's errors into a Result, so callers test one failed flag and can show output as the
 * explanation. remote() is a small query on top of run(). isBranchName() touches no host; callers
 * use it to vet a name before it joins the arguments.
 */
#include "app/Harness/Commands/ManagerGit.h"

#include "core/Host/HostError.h"
#include "core/Host/ProjectHost.h"

#include <QStringDecoder>

namespace mirovanti::ManagerGit {

QFuture<Result> run(const QStringList& arguments, const QString& directory, const std::shared_ptr<ProjectHost>& host,
                    bool trimmed, HostTimeLimit timeLimit)
{
    HostProcessSpec spec(QStringLiteral("/usr/bin/env"));
    spec.arguments = QStringList { QStringLiteral("git"), QStringLiteral("-C"), directory } + arguments;
    spec.mergeStderr = true;
    // A remote asking for credentials fails at once instead of waiting for a prompt nobody sees;
    // an empty GIT_ASKPASS also keeps git from a desktop's password helper.
    spec.environment.insert(QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0"));
    spec.environment.insert(QStringLiteral("GIT_ASKPASS"), QString());
    spec.timeout = timeLimit;
    QFuture<HostProcessResult> started;
    // A host may throw here, before there is a future to attach onFailed to, so this path needs
    // its own conversion to a failed Result.
    try {
        started = host->run(spec);
    } catch (const std::exception& error) {
        return QtFuture::makeReadyFuture(Result { QStringLiteral("couldn't run git: ") + QString::fromUtf8(error.what()), true });
    }
    return started
        .then([trimmed](const HostProcessResult& result) {
            QStringDecoder decoder(QStringDecoder::Utf8);
            QString output = decoder.decode(result.stdout);
            // Output that isn't valid UTF-8 is dropped whole, while failed still follows the exit
            // status alone, so an empty output can come with a successful run.
            if (decoder.hasError())
                output.clear();
            // For " M a.txt" and a line feed, the trimmed form is "M a.txt" and the other " M
            // a.txt"; in porcelain status that blank is the index column.
            if (trimmed)
                output = output.trimmed();
            else if (output.endsWith(QLatin1Char('\n')))
                output.chop(1);
            return Result { output, result.status.reason != HostExitStatus::Reason::Exit || result.status.code != 0 };
        })
        .onFailed([](const HostError& error) {
            const QString message = error.kind() == HostError::Kind::Transport ? error.detail() : error.message();
            return Result { QStringLiteral("couldn't run git: ") + message, true };
        })
        .onFailed([](const std::exception& error) {
            return Result { QStringLiteral("couldn't run git: ") + QString::fromUtf8(error.what()), true };
        });
}

QFuture<std::optional<QString>> remote(const QString& directory, const std::shared_ptr<ProjectHost>& host)
{
    return run({ QStringLiteral("remote"), QStringLiteral("get-url"), QStringLiteral("origin") }, directory, host)
        .then([](const Result& result) {
            return result.failed || result.output.isEmpty() ? std::nullopt : std::optional(result.output);
        });
}

bool isBranchName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String("@") || name.startsWith(QLatin1Char('-'))
        || name.startsWith(QLatin1Char('+')) || name.startsWith(QLatin1Char(':')) || name.startsWith(QLatin1Char('/'))
        || name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1String(".lock"))
        || name.contains(QLatin1String("..")) || name.contains(QLatin1String("//")) || name.contains(QLatin1String("@{")))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral(" ~^:?*[\\").contains(c))
            return false;
    const QStringList components = name.split(QLatin1Char('/'));
    // The checks above see only the whole name, so "topic/.tmp" and "a.lock/b" get past them and
    // are refused here, component by component.
    return std::none_of(components.begin(), components.end(), [](const QString& part) {
        return part.startsWith(QLatin1Char('.')) || part.endsWith(QLatin1String(".lock"));
    });
}

} // namespace mirovanti::ManagerGit
