#include "core/Sessions/OneShotRun.h"

#include "core/Foundation/StoredFile.h"
#include "core/System/ChildProcess.h"
#include "core/System/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>

namespace mirovanti {

namespace {

// A private folder for one run: the runtime folder when there is one.
std::optional<QString> makeRunFolder(const QString& purpose)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString parent = !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    QByteArray folder = QFile::encodeName(parent + QStringLiteral("/mirovanti-") + purpose + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(folder.data()))
        return std::nullopt;
    return QFile::decodeName(folder);
}

// Removes the run's folder when the run ends, whichever way.
struct RunFolder {
    QString path;
    ~RunFolder() { QDir(path).removeRecursively(); }
};

QByteArray readStart(const QString& path, qint64 limit)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(limit) : QByteArray();
}

UniqueFd openFile(const QString& path, int flags)
{
    return UniqueFd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC));
}

} // namespace

OneShotRun::Outcome OneShotRun::run(const QByteArray& input) const
{
    Outcome outcome;
    const std::optional<QString> made = makeRunFolder(purpose);
    if (!made) {
        outcome.problem = QStringLiteral("No private folder could be made for the run.");
        return outcome;
    }
    const QString folder = *made;
    const RunFolder removal { folder };
    const QString inputFile = folder + QStringLiteral("/input");
    const QString outputFile = folder + QStringLiteral("/output");
    const QString errorFile = folder + QStringLiteral("/error");
    QStringList args = arguments;
    try {
        writeFileAtomically(inputFile, input, 0600);
        writeFileAtomically(outputFile, {}, 0600);
        if (keepError)
            writeFileAtomically(errorFile, {}, 0600);
    } catch (const std::exception& error) {
        outcome.problem = QString::fromUtf8(error.what());
        return outcome;
    }
    if (prepare && !prepare(folder, args)) {
        outcome.problem = QStringLiteral("The run could not be prepared.");
        return outcome;
    }
    const UniqueFd in = openFile(inputFile, O_RDONLY);
    const UniqueFd out = openFile(outputFile, O_WRONLY);
    const UniqueFd err = keepError ? openFile(errorFile, O_WRONLY) : UniqueFd();
    if (!in.valid() || !out.valid() || (keepError && !err.valid())) {
        outcome.problem = QStringLiteral("The run's files could not be opened.");
        return outcome;
    }
    ChildProcess::Options options;
    options.executable = executable;
    options.arguments = args;
    options.environment = environment;
    options.workingDirectory = folder;
    options.stdinMode = inputOnStandardInput ? ChildProcess::Stdio::descriptor(in.get()) : ChildProcess::Stdio::null();
    options.stdoutMode = ChildProcess::Stdio::descriptor(out.get());
    options.stderrMode = keepError ? ChildProcess::Stdio::descriptor(err.get()) : ChildProcess::Stdio::null();
    options.newProcessGroup = true;
    std::unique_ptr<ChildProcess> child;
    try {
        child = ChildProcess::start(options);
    } catch (const ChildProcessError& error) {
        outcome.problem = QString::fromUtf8(error.what());
        return outcome;
    }
    if (!child->waitForFinished(int(timeoutSeconds * 1000))) {
        child->sendSignal(SIGTERM, true);
        if (!child->waitForFinished(200)) {
            child->sendSignal(SIGKILL, true);
            child->waitForFinished();
        }
        outcome.end = Outcome::End::timedOut;
        return outcome;
    }
    const std::optional<ChildProcess::ExitStatus> status = child->exitStatus();
    outcome.end = status && !status->signaled ? Outcome::End::exited : Outcome::End::signaled;
    outcome.status = status ? status->code : 0;
    outcome.output = readStart(outputFile, readLimit);
    if (keepError)
        outcome.error = readStart(errorFile, readLimit);
    return outcome;
}

} // namespace mirovanti
