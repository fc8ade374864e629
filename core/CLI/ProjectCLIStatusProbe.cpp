#include "core/CLI/ProjectCLIStatusProbe.h"

#include "core/CLI/CLICatalog.h"
#include "core/CLI/ProjectCLIEnvironment.h"
#include "core/Foundation/CLIWarnings.h"
#include "core/System/ChildProcess.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace mirovanti::ProjectCLIStatusProbe {

namespace {

constexpr qint64 quietAfterExitMs = 500;
constexpr qint64 killGraceMs = 2000;

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

ProjectCLIStatus signedIn(const QString& account, std::optional<QString> detail = std::nullopt)
{
    return {ProjectCLIStatus::SignedIn {account, std::move(detail)}};
}

} // namespace

bool installed(const QString& command, const QString& path)
{
    if (command.contains(QLatin1Char('/')))
        return isExecutableFile(command);
    if (command.isEmpty())
        return false;
    for (const QString& folder : path.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (isExecutableFile(folder + QLatin1Char('/') + command))
            return true;
    return false;
}

Output run(const QStringList& arguments, const Environment& environment, std::chrono::milliseconds timeout)
{
    if (arguments.isEmpty())
        return {};
    ChildProcess::Options options;
    options.executable = QStringLiteral("/usr/bin/env");
    options.arguments = QStringList {QStringLiteral("--")} + arguments;
    options.environment = environment;
    options.stdinMode = ChildProcess::Stdio::null();
    options.stdoutMode = ChildProcess::Stdio::pipe();
    options.stderrMode = ChildProcess::Stdio::toStdout();
    options.newProcessGroup = true;
    const std::unique_ptr<ChildProcess> child = ChildProcess::start(options);
    const int fd = child->takeStdout();

    // Watched without collecting it, so its pid (the group's id) stays ours to signal.
    const int exitFd = int(syscall(SYS_pidfd_open, child->pid(), 0));

    QElapsedTimer clock;
    clock.start();
    const qint64 limit = timeout.count();
    qint64 lastOutput = 0;
    bool open = true;
    // No such process: it has already ended and been reaped (by its keeper).
    bool exited = exitFd < 0;
    bool terminated = false;
    QByteArray bytes;
    while (true) {
        const qint64 now = clock.elapsed();
        if (!terminated && now >= limit) {
            child->sendSignal(SIGTERM, true);
            terminated = true;
        }
        if (now >= limit + killGraceMs) {
            child->sendSignal(SIGKILL, true);
            break;
        }
        if (exited && (!open || now - lastOutput >= quietAfterExitMs))
            break;
        qint64 wait = (terminated ? limit + killGraceMs : limit) - now;
        if (exited)
            wait = std::min(wait, lastOutput + quietAfterExitMs - now);
        pollfd watched[2] = {{exitFd, POLLIN, 0}, {open ? fd : -1, POLLIN, 0}};
        const int ready = poll(watched, 2, int(std::max<qint64>(1, wait)));
        if (ready < 0 && errno != EINTR)
            break;
        if (watched[0].revents)
            exited = true;
        if (!open || !(watched[1].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[16384];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            open = false;
            continue;
        }
        bytes.append(buffer, count);
        lastOutput = clock.elapsed();
    }
    ::close(exitFd);
    ::close(fd);
    child->waitForFinished();
    const ChildProcess::ExitStatus status = child->exitStatus().value_or(ChildProcess::ExitStatus {true, SIGKILL});
    return {status.code, QString::fromUtf8(bytes)};
}

ProjectCLIStatus parse(const QString& id, const Output& output)
{
    if (output.code != 0)
        return {ProjectCLIStatus::SignedOut {}};
    const CLIWarnings::Output lines = CLIWarnings::split(output.text);
    const CLICatalogEntry* entry = CLICatalog::entry(id);
    if (!entry)
        return {};
    if (lines.answer.isEmpty() && !lines.warnings.isEmpty())
        return {ProjectCLIStatus::Unknown {lines.warnings.join(QLatin1Char('\n'))}};
    // vercel prints a banner before the account.
    const QString text = id == QLatin1String("vercel") ? lines.answer.value(lines.answer.size() - 1).trimmed()
                                                        : lines.answer.join(QLatin1Char('\n')).trimmed();
    if (!entry->accountPattern)
        return signedIn(QStringLiteral("Signed in"));
    const QRegularExpression pattern(*entry->accountPattern);
    const QRegularExpressionMatch match = pattern.isValid() ? pattern.match(text) : QRegularExpressionMatch();
    if (match.hasMatch() && match.capturedStart(1) >= 0)
        return signedIn(match.captured(1));
    if (id == QLatin1String("wrangler"))
        return signedIn(QStringLiteral("Signed in"));
    if (id == QLatin1String("firebase"))
        return {ProjectCLIStatus::SignedOut {}};
    return {};
}

ProjectCLIStatus status(const ProjectCLIRecord& record, const Environment& environment)
{
    const CLIIsolation isolation = record.isolation();
    if (isolation.unsupportedReason)
        return {ProjectCLIStatus::Unsupported {*isolation.unsupportedReason}};
    const CLICatalogEntry* entry = record.custom ? nullptr : CLICatalog::entry(record.id);
    const QString command = record.custom ? record.custom->command : entry ? entry->command : QString();
    if (!installed(command, environment.value(QStringLiteral("PATH"))))
        return {ProjectCLIStatus::NotInstalled {}};
    if (!entry)
        return {};
    const QStringList tokenVariables = entry->isolation.tokenVariables();
    for (const QString& name : tokenVariables) {
        const QString value = environment.value(name);
        if (value.isEmpty() || value == ProjectCLIEnvironment::signedOutToken)
            return {ProjectCLIStatus::SignedOut {}};
    }
    if (entry->statusCommand) {
        try {
            return parse(record.id, run(*entry->statusCommand, environment, statusTimeLimit));
        } catch (const std::exception&) {
            return {};
        }
    }
    if (!tokenVariables.isEmpty())
        return signedIn(QStringLiteral("Signed in"), QStringLiteral("key saved"));
    return {};
}

} // namespace mirovanti::ProjectCLIStatusProbe
