/*
 * Holds one long-running ssh master for a server and runs further ssh commands through its control
 * socket. Connecting checks the record and the socket folder, starts the master on a probed port
 * and polls it until it answers; the blocking work runs on the thread pool and its errors travel
 * through the returned futures. Callbacks on the master's process fill a shared Master record,
 * which the polling and stopping code reads. m_mutex guards the connection's port, flags and
 * current master, and heldMutex the program-wide pid set. Locks nest in one order: m_mutex, then a
 * Master's mutex, then heldMutex.
 */
#include "app/Host/SSHConnection.h"

#include "core/Foundation/PrivateRuntimeFolder.h"
#include "core/Foundation/ShellQuote.h"
#include "core/Host/HostFutures.h"
#include "core/System/ProcessTable.h"

#include <QCryptographicHash>
#include <QDir>
#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <csignal>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace mirovanti {

using namespace std::chrono_literals;

// What the master's own callbacks share with the connection; they hold this,
// not the connection, so a dropped connection is not kept alive by them.
struct SSHConnection::Master {
    // Set once the spawn has succeeded, before the callbacks that read it are attached.
    std::shared_ptr<HostProcess> process;
    QFuture<HostExitStatus> exit;
    std::mutex mutex;
    std::condition_variable changed;
    // Empty while the process runs; the continuation on its wait future fills it and wakes
    // waitForExit.
    std::optional<HostExitStatus> status;
    // Holds stderr text too, because the master is spawned with both streams merged.
    QByteArray output;
    bool outputEnded = false;

    std::optional<HostExitStatus> exitStatus()
    {
        std::lock_guard lock(mutex);
        return status;
    }
    // Everything the master printed, trimmed, once its output has closed.
    QString printed()
    {
        // The wait has no time limit, so call it after the master has exited or been stopped, and
        // without m_mutex held.
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return outputEnded; });
        return QString::fromUtf8(output).trimmed();
    }
    bool waitForExit(std::chrono::milliseconds limit)
    {
        // An exit recorded earlier returns true at once; false means the limit passed with no
        // status yet.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [this] { return status.has_value(); });
    }
};

namespace {

// The masters this program holds, which reaping must never touch.
std::mutex heldMutex;
// Callers must hold heldMutex for as long as they use the returned reference.
std::set<qint32>& heldMasters()
{
    static std::set<qint32> pids;
    return pids;
}

// Eight hex digits are the first four bytes of the digest, taken over the id as given, before any
// lowering or filtering.
QString hex8(const QString& hostID)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(hostID.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
}

// Shared by file reads and forwards: the trimmed error then output, else a status sentence.
QString failureText(const HostProcessResult& result)
{
    const QString text = (QString::fromUtf8(result.stderr) + QString::fromUtf8(result.stdout)).trimmed();
    if (!text.isEmpty())
        return text;
    return QStringLiteral("ssh exited with status ") + QString::number(result.status.code);
}

// BatchMode keeps ssh from asking whether to trust a new server's key: the
// person is told how to answer it once.
QString withHostKeyAdvice(const QString& printed, const HostRecord& host)
{
    // The arg calls below bind to the literal, not to the joined text, so a percent sign in ssh's
    // own output is not taken for a placeholder.
    if (!printed.contains(QLatin1String("Host key verification failed.")))
        return printed;
    return printed
        + QStringLiteral(" Connect once with ssh -p %1 %2 in a terminal to trust this server's key, then Connect again.")
              .arg(host.sshPort)
              .arg(SSHConnection::target(host));
}

bool succeeded(const HostExitStatus& status)
{
    // An end for another reason than a normal exit fails here whatever its code.
    return status.reason == HostExitStatus::Reason::Exit && status.code == 0;
}

// An empty part passes, which is why destinationProblem tests the address for emptiness itself.
bool unsafePart(const QString& part)
{
    return part.startsWith(QLatin1Char('-'))
        || std::any_of(part.begin(), part.end(), [](QChar c) { return c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

} // namespace

// The control path is built from m_record, not from the moved-from parameter; this relies on
// m_record being declared before m_controlPath.
SSHConnection::SSHConnection(HostRecord record, ProjectHost& runner, Options options)
    : m_record(std::move(record))
    , m_controlPath(controlSocketPath(m_record.id))
    , m_runner(runner)
    , m_options(std::move(options))
{
}

// Gives up the pid, so a later reapStaleMasters for the same control path no longer skips that
// process. m_mutex is not needed: pool work holds a shared pointer to the connection, so none is
// running here.
SSHConnection::~SSHConnection()
{
    std::lock_guard lock(heldMutex);
    if (m_master && m_master->process->pid())
        heldMasters().erase(*m_master->process->pid());
}

std::optional<int> SSHConnection::localPort() const
{
    std::lock_guard lock(m_mutex);
    return m_localPort;
}

std::optional<qint32> SSHConnection::masterPid() const
{
    std::lock_guard lock(m_mutex);
    // m_masterHeld becomes true only after m_master is set, and m_master is not cleared
    // afterwards, so the pointer needs no test.
    return m_masterHeld ? m_master->process->pid() : std::nullopt;
}

QFuture<HostExitStatus> SSHConnection::masterExit() const
{
    std::lock_guard lock(m_mutex);
    // An ended master stays in m_master, so a late caller still gets its finished future; after a
    // reconnect the future is the newer master's.
    if (!m_master)
        return QtFuture::makeExceptionalFuture<HostExitStatus>(std::make_exception_ptr(HostError::notConnected()));
    return m_master->exit;
}

// --- Paths and argument lists ----------------------------------------------

QString SSHConnection::controlFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/mirovanti-ssh");
    // The temporary folder may be shared between users, so the uid keeps their folders apart.
    return QDir::tempPath() + QStringLiteral("/mirovanti-ssh-") + QString::number(getuid());
}

QString SSHConnection::controlSocketPath(const QString& hostID)
{
    return controlSocketPath(hostID, controlFolder());
}

QString SSHConnection::controlSocketPath(const QString& hostID, const QString& folder)
{
    // Keeping just a-z, 0-9 and the hyphen means the id cannot bring a slash into the file name.
    QString name;
    for (const QChar character : hostID.toLower()) {
        if ((character >= QLatin1Char('a') && character <= QLatin1Char('z'))
            || (character >= QLatin1Char('0') && character <= QLatin1Char('9')) || character == QLatin1Char('-'))
            name.append(character);
    }
    // A socket address holds little more than 100 bytes; 86 leaves room on every system.
    const int room = 86 - int(folder.toUtf8().size()) - 1 - 4;
    // The 1 and 4 taken off above are the slash and ".ctl". A 28-byte folder leaves room for 53,
    // so the name is capped at 24, and a 36-character id becomes 15 characters, a hyphen and 8
    // digest digits. A 75-byte folder leaves 6, which is raised to 8, so a longer name becomes the
    // bare digest.
    const int length = std::min(24, std::max(room, 8));
    // A cut name ends in a digest of the whole id, so two hosts never share a socket.
    if (name.size() > length)
        name = length >= 10 ? name.left(length - 9) + QLatin1Char('-') + hex8(hostID) : hex8(hostID);
    // Without this an id with no usable character would give the bare file name ".ctl".
    if (name.isEmpty())
        name = QStringLiteral("host");
    return folder + QLatin1Char('/') + name + QStringLiteral(".ctl");
}

std::optional<QString> SSHConnection::preparePrivateFolder(const QString& folder)
{
    // The result of mkdir is ignored because the folder usually exists already; the checks below
    // decide, and they also catch a folder that could not be made.
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    // Beyond a private folder: exactly 0700, so ssh can make its sockets and no mode bit is odd.
    struct stat status {};
    // lstat looks at a symbolic link itself instead of following it. The mask 07777 includes the
    // setuid, setgid and sticky bits, so a folder with mode 02700 is refused as well.
    if (!isPrivateFolder(folder) || ::lstat(path.constData(), &status) != 0 || (status.st_mode & 07777) != 0700)
        return QStringLiteral("the SSH control folder ") + folder + QStringLiteral(" is not private");
    return std::nullopt;
}

// connectBlocking asks this before it touches the folder or starts ssh, and passes the sentence on
// as the error.
std::optional<QString> SSHConnection::destinationProblem(const HostRecord& host)
{
    if (host.address.isEmpty() || unsafePart(host.address))
        return QStringLiteral("Address must not start with \"-\" or contain spaces.");
    if (unsafePart(host.user))
        return QStringLiteral("User must not start with \"-\" or contain spaces.");
    return std::nullopt;
}

QString SSHConnection::target(const HostRecord& host)
{
    return host.user + QLatin1Char('@') + host.address;
}

// Shared start of the other argument lists; options added later must come before the "--" that
// precedes the target. With a keepalive every 15 seconds and 3 allowed misses, ssh gives up on a
// silent server after about 45 seconds.
QStringList SSHConnection::baseArguments(const HostRecord& host, const QString& controlPath)
{
    QStringList arguments = {QStringLiteral("-S"), controlPath,
                             QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                             QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=15"),
                             QStringLiteral("-o"), QStringLiteral("ServerAliveCountMax=3"),
                             QStringLiteral("-p"), QString::number(host.sshPort)};
    // Without a key path ssh falls back to its own configuration, default keys and agent.
    if (host.sshKeyPath)
        arguments << QStringLiteral("-i") << *host.sshKeyPath;
    return arguments;
}

QStringList SSHConnection::masterArguments(const HostRecord& host, const QString& controlPath, int localPort)
{
    QStringList arguments = {QStringLiteral("-N"), QStringLiteral("-M"), QStringLiteral("-o"),
                             QStringLiteral("ControlPersist=no"), QStringLiteral("-o"),
                             QStringLiteral("ExitOnForwardFailure=yes")};
    arguments << baseArguments(host, controlPath) << QStringLiteral("-L")
              << QStringLiteral("127.0.0.1:%1:127.0.0.1:%2").arg(localPort).arg(host.hostdPort)
              << QStringLiteral("--") << target(host);
    return arguments;
}

// With -O ssh passes the operation to the master behind the control socket instead of opening a
// session; this file uses "check" and "exit" here.
QStringList SSHConnection::controlArguments(const HostRecord& host, const QString& controlPath, const QString& operation)
{
    return baseArguments(host, controlPath) << QStringLiteral("-O") << operation << QStringLiteral("--") << target(host);
}

// "cancel" must repeat the port pair given to "forward", because ssh finds the forwarding by that
// specification.
QStringList SSHConnection::forwardArguments(
    const HostRecord& host, const QString& controlPath, const QString& operation, int localPort, int remotePort)
{
    return baseArguments(host, controlPath) << QStringLiteral("-O") << operation << QStringLiteral("-L")
                                            << QStringLiteral("127.0.0.1:%1:127.0.0.1:%2").arg(localPort).arg(remotePort)
                                            << QStringLiteral("--") << target(host);
}

QStringList SSHConnection::shellArguments(const HostRecord& host, const QString& controlPath, const QString& command)
{
    // The command is one argument here, but the server's shell parses it, so quoting inside it
    // matters there.
    return baseArguments(host, controlPath) << QStringLiteral("--") << target(host) << command;
}

QStringList SSHConnection::readFileArguments(const HostRecord& host, const QString& controlPath, const QString& path)
{
    // ssh joins these words with spaces into one line for the remote shell, hence the quoted path.
    // The second "--" belongs to cat and keeps a path with a leading hyphen from being read as an
    // option.
    return baseArguments(host, controlPath) << QStringLiteral("--") << target(host) << QStringLiteral("cat")
                                            << QStringLiteral("--") << remotePathWord(path);
}

QString SSHConnection::remotePathWord(const QString& path)
{
    // A shell expands the tilde only outside quotes, so "~/my notes.txt" becomes ~/'my notes.txt'.
    // Other forms, such as "~" alone, are quoted whole and stay literal.
    if (path.startsWith(QLatin1String("~/")))
        return QStringLiteral("~/") + shellQuoted(path.mid(2));
    return shellQuoted(path);
}

std::optional<int> SSHConnection::bindProbe(int port)
{
    // Without the range check the cast below would wrap: 65536 would become 0 and ask for any
    // port.
    if (port < 0 || port > 65535)
        return std::nullopt;
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return std::nullopt;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    std::optional<int> bound;
    // For port 0 the system chooses a port at bind, and getsockname reads back which one. The
    // socket is closed before returning, so the port is not reserved and callers must cope with
    // losing it.
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        bound = ntohs(address.sin_port);
    ::close(socket);
    return bound;
}

bool SSHConnection::isStaleMaster(
    const QString& command, quint32 ownerUid, const QStringList& arguments, const QString& controlPath)
{
    if (ownerUid != getuid() || command != QLatin1String("ssh") || !arguments.contains(QLatin1String("-M")))
        return false;
    // The flag and its value are compared as neighbours, so the loop stops one short of the end;
    // an empty list skips it.
    for (qsizetype index = 0; index + 1 < arguments.size(); ++index) {
        if (arguments[index] == QLatin1String("-S") && arguments[index + 1] == controlPath)
            return true;
    }
    return false;
}

// --- Running ssh -------------------------------------------------------------

HostProcessResult SSHConnection::runControl(const QStringList& arguments, std::chrono::milliseconds timeout)
{
    // Blocks the calling thread until ssh ends. Other standard exceptions become a transport
    // HostError, so callers have one type to catch; an ssh that ran but failed is for them to see
    // in the returned status.
    HostProcessSpec spec(m_options.sshPath);
    spec.arguments = arguments;
    spec.timeout = timeout;
    try {
        return awaitHostResult(m_runner.run(spec));
    } catch (const HostError&) {
        throw;
    } catch (const std::exception& error) {
        throw HostError::transport(QString::fromUtf8(error.what()));
    }
}

std::shared_ptr<SSHConnection::Master> SSHConnection::liveMaster() const
{
    std::lock_guard lock(m_mutex);
    // Tests that the process is held and running, not that a check has succeeded, so a master
    // still connecting counts as live.
    if (!m_masterHeld || m_master->exitStatus())
        return nullptr;
    return m_master;
}

// Asks with Terminate, allows two seconds, then sends Kill. It does not wait for the exit after
// Kill; startMaster does so indirectly by waiting for the output to close.
void SSHConnection::stopMaster(const std::shared_ptr<Master>& master)
{
    if (master->exitStatus())
        return;
    awaitHostResult(master->process->signal(HostSignal::Terminate));
    if (!master->waitForExit(2s))
        awaitHostResult(master->process->signal(HostSignal::Kill));
}

void SSHConnection::reapStaleMasters()
{
    // A copy is taken so that heldMutex is not kept locked during the scan of the process table.
    std::set<qint32> held;
    {
        std::lock_guard lock(heldMutex);
        held = heldMasters();
    }
    for (const qint32 pid : ProcessTable::pids()) {
        // Masters of this program's other connections are skipped by pid before their arguments
        // are looked at.
        if (held.count(pid) || pid == getpid())
            continue;
        const std::optional<ProcessInfo> info = ProcessTable::info(pid);
        const std::optional<QStringList> arguments = ProcessTable::arguments(pid);
        // The process may end between the listing and these reads, so missing details mean it is
        // passed over.
        if (info && arguments && isStaleMaster(info->command, info->ownerUid, *arguments, m_controlPath))
            ::kill(pid, SIGTERM);
    }
}

QFuture<int> SSHConnection::connect()
{
    // The captured pointer keeps the connection alive until the work ends, and what
    // connectBlocking throws reaches the caller through the future.
    return runOnPool([self = shared_from_this()] { return self->connectBlocking(); });
}

int SSHConnection::connectBlocking()
{
    {
        std::lock_guard lock(m_mutex);
        // Reuse needs a known port, a held and running master, and a last check that passed;
        // otherwise a new master is started.
        if (m_localPort && m_masterHeld && !m_master->exitStatus() && m_lastCheckOK)
            return *m_localPort;
    }
    if (const std::optional<QString> problem = destinationProblem(m_record))
        throw HostError::transport(*problem);
    // Taken from the stored path rather than from controlFolder(), so the folder checked is the
    // one the socket goes into even if the environment has changed since.
    const QString folder = QFileInfo(m_controlPath).path();
    if (const std::optional<QString> problem = preparePrivateFolder(folder))
        throw HostError::transport(*problem);
    // A port free when probed may be taken before ssh listens on it; ssh then
    // ends saying so, and another port is tried.
    for (int attempt = 1;; ++attempt) {
        const std::optional<int> port = bindProbe(0);
        if (!port)
            throw HostError::transport(QStringLiteral("no free local port"));
        // Attempts 1 and 2 may come back empty for another port. On attempt 3 startMaster throws
        // instead, so at most three masters are started.
        if (const std::optional<int> connected = startMaster(*port, attempt < 3))
            return *connected;
    }
}

// Spawns a master, publishes it, then polls until it answers, exits or runs out of time. The
// caller must have checked the control folder first.
std::optional<int> SSHConnection::startMaster(int port, bool mayRetry)
{
    // Only inside the checked folder may a stale socket be removed.
    QFile::remove(m_controlPath);
    // Comes before the spawn, so the scan cannot meet the new master while its pid is still
    // unregistered.
    reapStaleMasters();

    HostProcessSpec spec(m_options.sshPath);
    spec.arguments = masterArguments(m_record, m_controlPath, port);
    // Only stdout is consumed below, and the tests for a taken port and an unknown host key read
    // ssh's error text from it.
    spec.mergeStderr = true;
    spec.killProcessGroup = false;
    auto master = std::make_shared<Master>();
    try {
        master->process = awaitHostResult(m_runner.spawn(spec));
    } catch (const HostError&) {
        throw;
    } catch (const std::exception& error) {
        throw HostError::transport(QString::fromUtf8(error.what()));
    }
    // Registered before the exit continuation is attached. The other way round, a master that
    // ended at once could be erased first and inserted afterwards, leaving a dead pid in the set.
    if (const std::optional<qint32> pid = master->process->pid()) {
        std::lock_guard lock(heldMutex);
        heldMasters().insert(*pid);
    }
    // The callbacks hold weak pointers because the Master owns the process they are attached to;
    // strong ones could keep both alive in a circle.
    master->process->stdout()->consume(
        nullptr,
        [master = std::weak_ptr<Master>(master)](const QByteArray& chunk) {
            if (auto held = master.lock()) {
                std::lock_guard lock(held->mutex);
                held->output += chunk;
            }
        },
        [master = std::weak_ptr<Master>(master)] {
            if (auto held = master.lock()) {
                std::lock_guard lock(held->mutex);
                held->outputEnded = true;
                held->changed.notify_all();
            }
        });
    // Launch::Sync runs this as part of finishing the future, so the status is recorded before
    // anyone waiting on masterExit() is told of the end.
    master->exit = master->process->wait().then(QtFuture::Launch::Sync, [master = std::weak_ptr<Master>(master)](HostExitStatus status) {
        if (auto held = master.lock()) {
            std::lock_guard lock(held->mutex);
            held->status = status;
            held->changed.notify_all();
            // The system may give the number to another process later, so an ended master must not
            // keep it in the set.
            if (const std::optional<qint32> pid = held->process->pid()) {
                std::lock_guard heldLock(heldMutex);
                heldMasters().erase(*pid);
            }
        }
        return status;
    });
    {
        // Published before it is ready, so that disconnect can stop a master that is still
        // connecting; the loop below then sees the exit and throws.
        std::lock_guard lock(m_mutex);
        m_master = master;
        m_masterHeld = true;
    }

    // The deadline is tested after a check, not during it: one begun at 19 seconds may run its
    // full 5, so the wait can end near 24.
    const auto deadline = m_options.now() + 20s;
    for (;;) {
        bool ready = false;
        try {
            // A check that cannot run or times out counts as not ready yet; the loop goes on until
            // the master exits or the deadline passes.
            ready = succeeded(runControl(controlArguments(m_record, m_controlPath, QStringLiteral("check")), 5s).status);
        } catch (const HostError&) {
        }
        // The port is stored here and nowhere else, so localPort() does not show a new tunnel
        // before its master has answered.
        if (ready) {
            std::lock_guard lock(m_mutex);
            m_lastCheckOK = true;
            m_localPort = port;
            return port;
        }
        {
            std::lock_guard lock(m_mutex);
            m_lastCheckOK = false;
        }
        if (const std::optional<HostExitStatus> status = master->exitStatus()) {
            // Fetched before m_mutex is taken, since it may wait for the output to close and would
            // block other callers meanwhile.
            const QString printed = master->printed();
            std::lock_guard lock(m_mutex);
            m_masterHeld = false;
            // Returning none sends connectBlocking to probe another port; other failures, or this
            // one on the last attempt, become the error the user reads.
            if (mayRetry && printed.contains(QLatin1String("Address already in use")))
                return std::nullopt;
            throw HostError::transport(printed.isEmpty()
                                           ? QStringLiteral("ssh exited with status ") + QString::number(status->code)
                                           : withHostKeyAdvice(printed, m_record));
        }
        if (m_options.now() >= deadline) {
            // Stopping comes first: printed() waits for the output to close, which a master still
            // running would hold open.
            stopMaster(master);
            const QString printed = master->printed();
            std::lock_guard lock(m_mutex);
            m_masterHeld = false;
            throw HostError::transport(printed.isEmpty() ? QStringLiteral("ssh did not connect within 20 seconds") : printed);
        }
        std::this_thread::sleep_for(250ms);
    }
}

QFuture<void> SSHConnection::disconnect()
{
    return runOnPool([self = shared_from_this()] { self->disconnectBlocking(); });
}

void SSHConnection::disconnectBlocking()
{
    // The pointer is copied under the lock and used after it is released, because the steps below
    // can take several seconds.
    std::shared_ptr<Master> master;
    {
        std::lock_guard lock(m_mutex);
        if (m_masterHeld)
            master = m_master;
    }
    if (master) {
        try {
            // A request through the socket lets ssh close in order. Its result is ignored, since
            // stopMaster signals the process if it is still running.
            runControl(controlArguments(m_record, m_controlPath, QStringLiteral("exit")), 5s);
        } catch (const HostError&) {
        }
        stopMaster(master);
    }
    // Also reached without a held master, so a repeated disconnect just clears the state again.
    // m_master stays, so masterExit() can still report the status.
    std::lock_guard lock(m_mutex);
    m_masterHeld = false;
    m_lastCheckOK = false;
    m_localPort.reset();
}

// --- Commands over the live master -------------------------------------------

QFuture<HostProcessResult> SSHConnection::runRemote(const QString& command, std::chrono::milliseconds timeout)
{
    // Tested on the caller's thread, so without a master the call fails at once and uses no pool
    // thread.
    if (!liveMaster())
        return QtFuture::makeExceptionalFuture<HostProcessResult>(std::make_exception_ptr(HostError::notConnected()));
    return runOnPool([self = shared_from_this(), command, timeout] {
        return self->runControl(shellArguments(self->m_record, self->m_controlPath, command), timeout);
    });
}

QFuture<HostExitStatus> SSHConnection::runRemoteStreaming(
    const QString& command, std::function<void(const QString&)> output)
{
    if (!liveMaster())
        return QtFuture::makeExceptionalFuture<HostExitStatus>(std::make_exception_ptr(HostError::notConnected()));
    HostProcessSpec spec(m_options.sshPath);
    spec.arguments = shellArguments(m_record, m_controlPath, command);
    // The limit for the whole command is ten minutes, since callers of this method cannot pass
    // their own.
    spec.timeout = 600s;
    return runOnPool([self = shared_from_this(), spec, output = std::move(output)] {
        const std::shared_ptr<HostProcess> process = awaitHostResult(self->m_runner.spawn(spec));
        // Counts the output streams that have closed; it is shared because the callbacks run
        // outside this function.
        struct Ends {
            std::mutex mutex;
            std::condition_variable changed;
            int count = 0;
        };
        auto ends = std::make_shared<Ends>();
        const auto ended = [ends] {
            std::lock_guard lock(ends->mutex);
            ++ends->count;
            ends->changed.notify_all();
        };
        const auto deliver = [output](const QByteArray& chunk) { output(QString::fromUtf8(chunk)); };
        process->stderr()->consume(nullptr, deliver, ended);
        process->stdout()->consume(nullptr, deliver, ended);
        {
            std::unique_lock lock(ends->mutex);
            // Waiting for both streams means the chunks have been handed over before the status is
            // given. The pool thread stays occupied until then.
            ends->changed.wait(lock, [&] { return ends->count == 2; });
        }
        return awaitHostResult(process->wait());
    });
}

QFuture<QString> SSHConnection::readRemoteFile(const QString& path)
{
    if (!liveMaster())
        return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(HostError::notConnected()));
    return runOnPool([self = shared_from_this(), path] {
        const HostProcessResult result = self->runControl(
            readFileArguments(self->m_record, self->m_controlPath, path), self->m_options.fileReadLimit);
        // For a missing or unreadable file the error carries cat's own message, by way of
        // failureText.
        if (!succeeded(result.status))
            throw HostError::transport(failureText(result));
        return QString::fromUtf8(result.stdout).trimmed();
    });
}

QFuture<int> SSHConnection::forward(int remotePort, std::optional<int> preferredLocalPort)
{
    if (!liveMaster())
        return QtFuture::makeExceptionalFuture<int>(std::make_exception_ptr(HostError::notConnected()));
    return runOnPool([self = shared_from_this(), remotePort, preferredLocalPort] {
        std::optional<int> port;
        // A preference outside 1 to 65535 is ignored; 0 in particular would make the probe choose
        // any port.
        if (preferredLocalPort && *preferredLocalPort >= 1 && *preferredLocalPort <= 65535)
            port = bindProbe(*preferredLocalPort);
        // True when there was no usable preference or its port was taken. A preferred port that
        // was free at the probe is tried once, and a failure is reported instead of moving to
        // another port.
        const bool picked = !port;
        // A port found free may be taken by another program before the master
        // binds it: one picked here is picked again, a few times.
        for (int attempt = 0;; ++attempt) {
            if (!port)
                port = bindProbe(0);
            if (!port)
                throw HostError::transport(QStringLiteral("no free local port"));
            const HostProcessResult result = self->runControl(
                forwardArguments(self->m_record, self->m_controlPath, QStringLiteral("forward"), *port, remotePort), 10s);
            if (succeeded(result.status))
                return *port;
            // Attempts count from 0, so a picked port gets three tries; whatever made ssh fail
            // leads to the next one.
            if (!picked || attempt == 2)
                throw HostError::transport(failureText(result));
            // Emptying it makes the next round probe again instead of repeating the refused port.
            port.reset();
        }
    });
}

QFuture<void> SSHConnection::cancelForward(int localPort, int remotePort)
{
    // Both a failing status and a HostError are dropped, so a forwarding that is already gone does
    // no harm. The ports must be those the forward used, with the local one as returned by
    // forward().
    return runOnPool([self = shared_from_this(), localPort, remotePort] {
        try {
            self->runControl(
                forwardArguments(self->m_record, self->m_controlPath, QStringLiteral("cancel"), localPort, remotePort),
                10s);
        } catch (const HostError&) {
        }
    });
}

} // namespace mirovanti
