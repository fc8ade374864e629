/*
 * Runs a program on a pseudo-terminal and keeps a screen model in step with it. Output goes from
 * the reader's thread through a queued call to takeOutput() and feed(), and is then announced to
 * views through a frame timer. Input waits in m_input until the non-blocking master accepts it.
 * start(), terminate() and childFinished() share m_running, m_child, m_retiring and
 * m_pendingLaunch, which decide whether a launch happens now or waits for the program before it.
 */
#include "core/Terminal/TerminalSession.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace mirovanti {

namespace {

// A frame of the view at 60 Hz.
constexpr int frameMs = 16;

} // namespace

TerminalSession::TerminalSession(int rows, int columns, QObject* parent)
    : QObject(parent)
    , m_screen(rows, columns)
{
    // Bytes the screen itself sends go out as plain input; pasted text is queued with a mark, so
    // that a later interrupt key can drop it and keep the rest.
    m_screen.setCallbacks({
        .output = [this](QByteArrayView bytes) { write(bytes); },
        .pasted = [this](QByteArrayView bytes) { queueInput(bytes, true); },
        .titleChanged = [this](const QString& title) { Q_EMIT titleChanged(title); },
        .directoryChanged = [this](const QString& path) { Q_EMIT directoryChanged(path); },
        .bell = [this] { Q_EMIT bell(); },
    });
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setInterval(frameMs);
    // An expiry that finds output pending tells it and begins another frame; one that finds none
    // leaves the timer stopped, so the next output is told at once. Output fed at 0, 5 and 12 ms
    // is announced at 0 and 16 ms.
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        if (std::exchange(m_outputPending, false)) {
            Q_EMIT outputArrived();
            m_frameTimer.start();
        }
    });
    m_retireTimer.setSingleShot(true);
    m_retireTimer.setInterval(retireTimeoutMs);
    connect(&m_retireTimer, &QTimer::timeout, this, [this] {
        // It did not end in time: the reaper collects it whenever it does.
        m_retiring.reset();
        retired();
    });
}

TerminalSession::~TerminalSession()
{
    closeTerminal();
}

qint32 TerminalSession::processID() const
{
    // Both checks are needed: m_child stays set after its program has ended, and m_running is
    // already true while a launch still waits without a child.
    return m_running && m_child ? qint32(m_child->pid()) : 0;
}

void TerminalSession::start(const Launch& launch)
{
    m_running = true;
    if (m_retiring) {
        // A second start() during the wait replaces the launch held here and begins the timeout
        // again.
        m_pendingLaunch = launch;
        m_retireTimer.start();
        return;
    }
    launchNow(launch);
}

void TerminalSession::launchNow(const Launch& launch)
{
    // After a program has ended by itself its terminal and reader may still be open; they go
    // before the new ones are made.
    closeTerminal();
    m_child.reset();
    ChildProcess::Options options;
    options.executable = launch.executable;
    options.arguments = launch.arguments;
    options.environment = launch.environment;
    options.workingDirectory = launch.workingDirectory;
    options.pty = ChildProcess::PtySize {m_screen.columns(), m_screen.rows()};
    try {
        m_child = ChildProcess::start(options);
    } catch (const ChildProcessError& error) {
        failLaunch(QString::fromUtf8(error.what()));
        return;
    }
    m_master.reset(m_child->takePty());
    ::fcntl(m_master.get(), F_SETFL, ::fcntl(m_master.get(), F_GETFL) | O_NONBLOCK);
    startReader();
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_master.get(), QSocketNotifier::Write);
    // An idle terminal is nearly always writable, so a notifier left on with nothing queued would
    // keep waking the event loop. flushInput() enables it only while bytes wait.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, [this] { flushInput(); });
    connect(m_child.get(), &ChildProcess::finished, this, &TerminalSession::childFinished);
}

void TerminalSession::failLaunch(const QString& message)
{
    const QByteArray text = QByteArray("\r\n") + message.toUtf8() + QByteArray("\r\n");
    m_screen.feed(text);
    Q_EMIT outputRead(text);
    // Reported from the event loop, as a program that ends at once would be.
    QTimer::singleShot(0, this, [this] {
        // By now another start() may have produced a child, or terminate() may have ended the run;
        // this failure is then no longer news.
        if (m_child || !m_running)
            return;
        Q_EMIT outputArrived();
        m_running = false;
        Q_EMIT processEnded(127);
    });
}

void TerminalSession::terminate()
{
    if (!m_running)
        return;
    m_running = false;
    // The waiting launch has no process or terminal yet, so forgetting it is enough; the program
    // in m_retiring is still waited for.
    if (m_pendingLaunch) {
        m_pendingLaunch.reset();
        return;
    }
    closeTerminal();
    if (!m_child)
        return;
    m_child->disconnect(this);
    m_child->sendSignal(SIGTERM);
    m_retiring = std::move(m_child);
    // With the status already known there is nothing to wait for, and keeping the child would only
    // hold back the next start().
    if (m_retiring->exitStatus()) {
        m_retiring.reset();
        return;
    }
    connect(m_retiring.get(), &ChildProcess::finished, this, [this] {
        m_retireTimer.stop();
        m_retiring.reset();
        retired();
    });
}

void TerminalSession::retired()
{
    // Emptied before launching: if it stayed set, a later terminate() would take the running
    // program for one that still waits and would not signal it.
    if (std::optional<Launch> launch = std::exchange(m_pendingLaunch, std::nullopt))
        launchNow(*launch);
}

void TerminalSession::childFinished(ChildProcess::ExitStatus status)
{
    // What the program wrote before it ended is shown before its end is told:
    // what the reader has, then what the terminal still holds.
    qsizetype read = 0;
    if (m_reader) {
        // The reader's chunks are older than what the terminal still holds, so it is stopped and
        // emptied before readRemaining() reads the descriptor directly.
        m_reader->stop();
        read = takeOutput() + readRemaining();
        // Others holding the terminal may still write to it.
        if (m_master.valid())
            startReader();
    }
    // Output already fed but held back for the next frame counts too, even when nothing was read
    // just now.
    if (read > 0 || m_outputPending) {
        m_frameTimer.stop();
        m_outputPending = false;
        Q_EMIT outputArrived();
    }
    // Cleared before the signal, so that a start() made by a handler is not undone afterwards.
    m_running = false;
    // An end by signal 9 gives 137, a normal exit gives its own code, and a negative code leaves
    // this empty.
    std::optional<int> code;
    if (status.signaled)
        code = 128 + status.code;
    else if (status.code >= 0)
        code = status.code;
    Q_EMIT processEnded(code);
}

void TerminalSession::reset()
{
    m_screen.reset();
    Q_EMIT screenReset();
}

void TerminalSession::resize(int rows, int columns, int* line)
{
    if (rows == m_screen.rows() && columns == m_screen.columns())
        return;
    m_screen.resize(rows, columns, line);
    if (m_master.valid()) {
        winsize size {};
        // Read back from the screen, not taken from the arguments, so the terminal is told the
        // size the screen really has.
        size.ws_row = static_cast<unsigned short>(m_screen.rows());
        size.ws_col = static_cast<unsigned short>(m_screen.columns());
        ::ioctl(m_master.get(), TIOCSWINSZ, &size);
    }
    Q_EMIT sizeChanged(m_screen.rows(), m_screen.columns());
}

void TerminalSession::write(QByteArrayView bytes)
{
    queueInput(bytes, false);
}

void TerminalSession::queueInput(QByteArrayView bytes, bool pasted)
{
    if (!m_master.valid() || bytes.isEmpty())
        return;
    // The key must come alone: a two-byte write that contains \x03 is queued like other input and
    // leaves a waiting paste in place.
    const bool interrupt = !pasted && bytes.size() == 1 && (bytes[0] == '\x03' || bytes[0] == '\x1a' || bytes[0] == '\x1c');
    if (interrupt && dropPaste()) {
        // What the terminal holds of it would keep the key from the line discipline.
        UniqueFd peer(::ioctl(m_master.get(), TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (peer.valid())
            ::tcflush(peer.get(), TCIFLUSH);
    }
    // Neighbours of one kind share an entry, and a change of kind begins a new one. This keeps the
    // order and lets dropPaste() remove whole entries.
    if (!m_input.empty() && m_input.back().pasted == pasted)
        m_input.back().bytes.append(bytes.data(), bytes.size());
    else
        m_input.push_back({QByteArray(bytes.data(), bytes.size()), pasted});
    flushInput();
}

bool TerminalSession::dropPaste()
{
    const auto kept = std::remove_if(m_input.begin(), m_input.end(), [](const Input& input) { return input.pasted; });
    const bool dropped = kept != m_input.end();
    m_input.erase(kept, m_input.end());
    return dropped;
}

void TerminalSession::flushInput()
{
    while (!m_input.empty()) {
        QByteArray& bytes = m_input.front().bytes;
        const ssize_t count = ::write(m_master.get(), bytes.constData(), size_t(bytes.size()));
        if (count < 0 && errno == EINTR)
            continue;
        // The terminal is full; the rest stays at the front until the write notifier calls this
        // again.
        if (count < 0 && errno == EAGAIN)
            break;
        if (count <= 0) {
            // The terminal is gone: nobody reads the rest.
            m_input.clear();
            break;
        }
        if (count < bytes.size())
            bytes.remove(0, count);
        else
            m_input.pop_front();
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(!m_input.empty());
}

void TerminalSession::startReader()
{
    m_reader = std::make_unique<TerminalReader>(m_master.get(), [this] {
        // On the reader's thread: the screen is fed on the session's.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // An earlier call, or childFinished(), may have taken the chunks already; then
                // nothing is announced.
                if (takeOutput() > 0)
                    announceOutput();
            },
            Qt::QueuedConnection);
    });
}

void TerminalSession::feed(QByteArrayView bytes)
{
    m_screen.feed(bytes);
    Q_EMIT outputRead(bytes);
}

qsizetype TerminalSession::takeOutput()
{
    if (!m_reader)
        return 0;
    qsizetype total = 0;
    for (const QByteArray& chunk : m_reader->take()) {
        feed(chunk);
        total += chunk.size();
    }
    return total;
}

qsizetype TerminalSession::readRemaining()
{
    if (!m_master.valid())
        return 0;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qsizetype total = 0;
    // The descriptor is non-blocking, so an empty terminal ends the loop instead of stalling the
    // thread. Only an interrupted read is tried again.
    for (;;) {
        const ssize_t count = ::read(m_master.get(), buffer.data(), size_t(buffer.size()));
        if (count > 0) {
            feed(QByteArrayView(buffer.constData(), count));
            total += count;
        } else if (!(count < 0 && errno == EINTR)) {
            return total;
        }
    }
}

void TerminalSession::announceOutput()
{
    if (m_frameTimer.isActive()) {
        m_outputPending = true;
        return;
    }
    Q_EMIT outputArrived();
    m_frameTimer.start();
}

void TerminalSession::closeTerminal()
{
    // The reader and the notifier use the descriptor by number, so they must be gone before it is
    // closed and the number can be reused.
    m_reader.reset();
    m_writeNotifier.reset();
    m_master.reset();
    m_input.clear();
}

} // namespace mirovanti
