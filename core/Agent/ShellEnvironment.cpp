/*
 * Works out the PATH that child programs are started with. A process-wide cache asks the login
 * shell for it, picks the path out of the printed text and adds node's folder; while there is no
 * answer, a path made from the application's own PATH and the install folders is used. Starting an
 * engine takes the environment's PATH or the cached one, then adds the folders of the executable,
 * node and the script's interpreter. The cache's answer and flags are shared between threads and
 * change only under its lock, while the probe itself runs with the lock released.
 */
#include "core/Agent/ShellEnvironment.h"

#include "core/Brisenta/EngineProbe.h"
#include "core/Brisenta/ExecutableLookup.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Harness/HarnessText.h"
#include "core/Foundation/Environment.h"
#include "core/Host/LocalHost.h"
#include "core/Remote/PhoneLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <pwd.h>
#include <unistd.h>

namespace mirovanti {

namespace {

bool onMainThread()
{
    // Without an application object this is false, so the caller counts as a background thread: it
    // may wait and gets the longer probe limit.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QStringList parts(const QString& path)
{
    return path.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// `path` with the folder that holds `name` made part of it, and whether
// `name` can be found at all.
std::pair<QString, bool> ensuring(const QString& name, const QString& path, const QString& home)
{
    // A hit here returns `path` untouched. Only a miss asks the wider lookup, whose folder is
    // appended last, so the folders already listed keep their precedence.
    for (const QString& folder : parts(path))
        if (isExecutableFile(folder + QLatin1Char('/') + name))
            return {path, true};
    if (const auto found = ExecutableLookup::which(name, QString(), home))
        return {ShellEnvironment::merged(path, {QFileInfo(*found).path()}), true};
    return {path, false};
}

} // namespace

QString ShellEnvironment::loginShell(const Environment& environment)
{
    if (const QString shell = environment.value(QStringLiteral("SHELL")); !shell.isEmpty())
        return shell;
    // A desktop session does not always pass SHELL on: the account's own shell.
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_shell && *account->pw_shell)
        return QString::fromLocal8Bit(account->pw_shell);
    return QStringLiteral("/bin/sh");
}

std::optional<QString> ShellEnvironment::probeLoginShell(double timeoutSeconds)
{
    const Environment own = processEnvironment();
    // "-l" and "-i" together make the shell read its login and its interactive startup files,
    // since either may change PATH. Those files can print text of their own, which is why the
    // output goes through parse.
    const auto result = EngineProbe::run(loginShell(own),
                                         {QStringLiteral("-lic"), QStringLiteral("printf %s \"$PATH\"")}, own,
                                         timeoutSeconds, LocalHost::shared());
    if (result.status == 0) {
        // Output without a search path is no failure: nothing is logged.
        const auto found = parse(result.output);
        // Adding node's folder before the answer is returned means the cache holds the completed
        // path, and later callers don't repeat the lookup.
        return found ? std::optional(ensuring(QStringLiteral("node"), *found, QDir::homePath()).first) : std::nullopt;
    }
    PhoneLog::lifecycle(QStringLiteral("shell-path-probe-failed"),
                        QStringLiteral("status=%1 timeout=%2").arg(result.status).arg(QString::number(timeoutSeconds, 'f', 1)));
    return std::nullopt;
}

namespace {

ShellPathCache& sharedCache()
{
    // Created on first use and never deleted, so a thread still running while the process exits
    // can't meet a destroyed mutex.
    static ShellPathCache* cache = new ShellPathCache([] { return ShellEnvironment::fallbackPath(QDir::homePath()); },
                                                      ShellEnvironment::probeLoginShell);
    return *cache;
}

} // namespace

ShellPathCache::ShellPathCache(std::function<QString()> fallback, Probe probe)
    : m_fallback(std::move(fallback))
    , m_probe(std::move(probe))
{
}

QString ShellPathCache::path()
{
    return probeOnce(true);
}

QString ShellPathCache::availablePath()
{
    std::optional<QString> answer;
    {
        std::lock_guard guard(m_lock);
        answer = m_answer;
    }
    return answer ? *answer : m_fallback();
}

QString ShellPathCache::refresh()
{
    return probeOnce(false);
}

QString ShellPathCache::probeOnce(bool joinOnly)
{
    std::optional<QString> answer;
    {
        std::unique_lock guard(m_lock);
        // path() stops here after any finished probe, even a failed one, so a broken shell costs
        // one wait and not one per call. refresh() passes false and goes on.
        if (joinOnly && (m_answer || m_attempted)) {
            answer = m_answer;
        } else if (m_probing) {
            // Other threads sleep until the flag clears and then share that result, even if it is
            // none, without starting a probe of their own. The main thread takes whatever answer
            // is stored now.
            if (!onMainThread())
                m_probed.wait(guard, [this] { return !m_probing; });
            answer = m_answer;
        } else {
            // Set before unlocking, so a thread that enters during the probe finds it under way
            // and doesn't start a second shell.
            m_probing = true;
            guard.unlock();
            // The lock is free during the probe, so availablePath() and the main thread can read
            // the cache while the shell is still busy.
            const std::optional<QString> probed = m_probe(onMainThread() ? 4.0 : 20.0);
            guard.lock();
            m_probing = false;
            m_attempted = true;
            if (probed)
                m_answer = probed;
            answer = m_answer;
            m_probed.notify_all();
        }
    }
    // The fallback is worked out after unlocking, because it checks folders on disk. It isn't
    // stored as the answer, so a later refresh can still supply the shell's path.
    return answer ? *answer : m_fallback();
}

namespace ShellEnvironment {

QString path()
{
    return sharedCache().path();
}

QString availablePath()
{
    return sharedCache().availablePath();
}

QString refreshPath()
{
    return sharedCache().refresh();
}

QString pathForThisThread()
{
    return onMainThread() ? availablePath() : path();
}

QString fallbackPath(const QString& home)
{
    // Only an unset PATH gets the default. One that is set but empty contributes nothing, and the
    // install folders alone remain.
    const QString base = qEnvironmentVariableIsSet("PATH") ? qEnvironmentVariable("PATH") : QStringLiteral("/usr/bin:/bin");
    QStringList existing;
    for (const QString& folder : ExecutableLookup::installDirectories(home))
        if (QFileInfo::exists(folder))
            existing << folder;
    return merged(base, existing);
}

QString merged(const QString& base, const QStringList& adding)
{
    QStringList out;
    // "/usr/bin::/bin:/usr/bin" with {"/opt/x", "/bin"} gives "/usr/bin:/bin:/opt/x": the base
    // comes first, so its folders win a lookup.
    for (const QString& entry : parts(base) + adding)
        if (!entry.isEmpty() && !out.contains(entry))
            out << entry;
    return out.join(QLatin1Char(':'));
}

std::optional<QString> parse(const QString& output)
{
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Read from the end, since startup files may print before the path. The first line found with
    // a slash decides: "welcome" followed by "/usr/bin:/bin" gives the path, but a final
    // "/usr/bin" gives none, and earlier lines aren't tried.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->contains(QLatin1Char('/')))
            continue;
        const QString line = text::trimmedSpacesAndTabs(*it);
        if (parts(line).size() < 2)
            return std::nullopt;
        return line;
    }
    return std::nullopt;
}

std::optional<QString> interpreter(const QString& file)
{
    // An unreadable file becomes empty bytes and so has no interpreter. The limit keeps a large
    // binary from being read whole just to see its first line.
    const QByteArray head = readSupportFilePart(file, 0, 256).value_or(QByteArray());
    if (!head.startsWith("#!"))
        return std::nullopt;
    QString line = QString::fromUtf8(head.mid(2));
    if (const qsizetype end = line.indexOf(QLatin1Char('\n')); end >= 0)
        line.truncate(end);
    QStringList words;
    // Repeated spaces leave empty pieces, which the inner split drops, so any mix of spaces and
    // tabs separates words.
    for (const QString& piece : line.split(QLatin1Char(' ')))
        words << piece.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
    if (words.isEmpty() || (words.first() != QLatin1String("/usr/bin/env") && words.first() != QLatin1String("/bin/env")))
        return std::nullopt;
    // Skips env's options and variable settings: "#!/usr/bin/env -S FOO=1 python3 -u" gives
    // "python3".
    for (const QString& word : words.mid(1))
        if (!word.startsWith(QLatin1Char('-')) && !word.contains(QLatin1Char('=')))
            return word;
    return std::nullopt;
}

EngineSpawnPath engineSpawnPath(const QString& executable, const QString& path, const QString& home)
{
    QString searchPath = path;
    // Only an absolute path says which folder the executable is in; a bare name adds nothing.
    if (executable.startsWith(QLatin1Char('/')))
        searchPath = merged(searchPath, {QFileInfo(executable).path()});
    searchPath = ensuring(QStringLiteral("node"), searchPath, home).first;
    const auto name = interpreter(executable);
    if (!name)
        return {searchPath, std::nullopt};
    const auto [withInterpreter, found] = ensuring(*name, searchPath, home);
    if (found)
        return {withInterpreter, std::nullopt};
    return {searchPath, *name};
}

std::optional<QString> settleEnginePath(Environment& environment, const QString& executable)
{
    // path() can block on the login shell, so it is called only when PATH is absent. An empty PATH
    // counts as present.
    const QString base = environment.contains(QStringLiteral("PATH")) ? environment.value(QStringLiteral("PATH"))
                                                                       : path();
    const EngineSpawnPath settled = engineSpawnPath(executable, base, QDir::homePath());
    // Stored even when an interpreter is missing, so the environment is changed whatever this
    // returns.
    environment.insert(QStringLiteral("PATH"), settled.path);
    return settled.missingInterpreter;
}

} // namespace ShellEnvironment
} // namespace mirovanti
