#pragma once

// The one launcher of child processes. The caller names the executable (a
// path, run as given: no shell, no search path), its arguments, its whole
// environment and its folder; each standard stream goes to the null device, a
// new pipe, the program's own stream or a descriptor the caller passes. The
// child is set up (signal dispositions, process group or session, priority,
// folder, streams) before its exec (the group and the folder by its keeper),
// so nothing it starts escapes its group, and launch failures come back as
// exceptions with the system's reason.
//
// Every child ends with everything it started when the program dies, however
// it dies: the child runs under a keeper (core/System/Keeper), a small program
// of ours that is a child subreaper, so every descendant stays below it
// whatever session or group it makes, and that kills them all once its pipe
// to the program ends. The child's exit status comes through the keeper. The
// named exceptions are a child that outlives the program (a file manager, a
// terminal window), one that alone ends with it, and a terminal's shell, whose
// session is hung up. Their parent-death signal follows the thread that made
// the child, so such a child asked for from any thread but the main one is
// made on one spawner thread that lives as long as the program.
//
// A ChildProcess belongs to the thread that started it: that thread's event
// loop watches the child's exit (a pidfd) and drains the stdin buffer, and
// `finished` is emitted there. Started on a thread whose loop is not running
// (a pool worker, a plain std::thread), it emits nothing unless
// waitForFinished collects it, and writes wait for the pipe instead of
// buffering. write, closeStdin, sendSignal, exitDescriptor, exitStatus and
// waitForFinished may be called from any thread; detach and destruction
// happen on the owning thread. Destroying it never kills the child: a child still running is
// reaped in the background when it ends.
//
//   ChildProcess::Options o;
//   o.executable = "/usr/bin/git";
//   o.arguments = {"status", "--porcelain"};
//   o.environment = ChildProcess::currentEnvironment();
//   o.stdoutMode = ChildProcess::Stdio::pipe();
//   auto child = ChildProcess::start(o);      // throws ChildProcessError
//   int out = child->takeStdout();            // read it on a thread of your own
//   connect(child.get(), &ChildProcess::finished, ...);

#include "core/Foundation/Error.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

class QSocketNotifier;

namespace mirovanti {

class ChildProcessError : public Error {
public:
    enum class Kind {
        Launch, // the child could not be started
        StdinClosed, // no stdin pipe, or it was closed, or the child has ended
        StdinWrite, // writing to the stdin pipe failed (systemError tells why)
    };
    ChildProcessError(Kind kind, const QString& message, int systemError = 0)
        : Error(message)
        , m_kind(kind)
        , m_systemError(systemError)
    {
    }
    Kind kind() const { return m_kind; }
    // The error number behind the failure; 0 when there is none.
    int systemError() const { return m_systemError; }

private:
    Kind m_kind;
    int m_systemError;
};

class ChildProcess : public QObject {
    Q_OBJECT
public:
    // Where one standard stream of the child goes.
    struct Stdio {
        enum class Mode {
            Null, // the null device
            Pipe, // a new pipe; the program keeps the other end
            Inherit, // the program's own stream of the same number
            Descriptor, // the caller's descriptor `fd`, duplicated into the child
            Stdout, // standard error only: wherever standard output goes
        };
        Mode mode = Mode::Null;
        int fd = -1;

        static Stdio null() { return {}; }
        static Stdio pipe() { return { Mode::Pipe }; }
        static Stdio inherit() { return { Mode::Inherit }; }
        static Stdio descriptor(int fd) { return { Mode::Descriptor, fd }; }
        static Stdio toStdout() { return { Mode::Stdout }; }
    };

    struct PtySize {
        int columns = 80;
        int rows = 24;
    };

    // What ends with the program.
    enum class Lifetime {
        // The child and every descendant, through a keeper.
        WholeTree,
        // The child alone, by a parent-death signal: what it starts lives on
        // (a project's dev server, adopted at the next start).
        ChildOnly,
        // Nothing: a program the person keeps when this one ends (a file
        // manager, a terminal window, the browser server's program).
        Detached,
    };

    struct Options {
        QString executable;
        QStringList arguments; // after argv[0], which is the executable
        QMap<QString, QString> environment; // the child's whole environment
        QString workingDirectory; // empty: the program's current folder
        Stdio stdinMode;
        Stdio stdoutMode;
        Stdio stderrMode;
        // The child leads a process group of its own, so a signal can reach
        // everything it starts.
        bool newProcessGroup = false;
        Lifetime lifetime = Lifetime::WholeTree;
        std::optional<int> niceness;
        // The child runs on a new pseudo-terminal of this size, as the leader
        // of a new session with the terminal as its controlling terminal, with
        // every signal at its default; the Stdio fields are not read. It keeps
        // a terminal's rules rather than its lifetime's: when the program ends
        // (or the lifetime is ChildOnly) it is hung up, as when its terminal
        // closes, and what the person detached from it lives on; Detached
        // leaves it alone.
        std::optional<PtySize> pty;
    };

    struct ExitStatus {
        bool signaled = false; // ended by a signal rather than by exiting
        int code = 0; // the exit code, or the number of that signal
        bool operator==(const ExitStatus&) const = default;
    };

    // Throws ChildProcessError (Kind::Launch) when the child cannot be
    // started; no descriptor is left open then.
    static std::unique_ptr<ChildProcess> start(const Options& options);
    // The program's own environment.
    static QMap<QString, QString> currentEnvironment();
    // Raises the program's soft limit on open descriptors to its hard limit;
    // once, at the start, before any child is started. Every child started here gets
    // back the soft limit the program was started with, so engines, shells
    // and tools see what they saw before. Returns the soft limit now.
    static quint64 raiseDescriptorLimit();

    ~ChildProcess() override;

    pid_t pid() const { return m_pid; }
    // The keeper the child runs under; -1 when it has none.
    pid_t keeperPid() const { return m_keeperPid; }

    // The program's ends of the output pipes and the terminal's master side,
    // now owned by the caller; -1 when there is none or it was taken.
    int takeStdout();
    int takeStderr();
    int takePty();

    // Writes to the stdin pipe in order and never blocks the owning thread:
    // what the pipe cannot take now is buffered and written as it drains.
    // Throws at once when stdin is closed or the pipe is broken (EPIPE).
    void write(QByteArrayView data);
    // Ends the child's input once the buffered bytes are written.
    void closeStdin();

    // Sends a signal to the child, or to its whole process group; does
    // nothing once the child has ended and been collected.
    void sendSignal(int signal, bool toGroup = false);
    // Kills the child and every descendant it has, also once the child itself
    // has ended while what it started runs on. Without a keeper: the child and
    // the group or session it leads.
    void endTree();

    // Readable once the child has ended, also when it ended before this is
    // asked, so a thread that polls its own descriptors can wait for the end
    // beside them; waitForFinished(0) then collects it. It stays this
    // object's; -1 once detached.
    int exitDescriptor() const;

    std::optional<ExitStatus> exitStatus() const;
    // Blocks the calling thread until the child ends (msecs < 0: no limit)
    // and collects it; true when it has ended. Works without an event loop.
    bool waitForFinished(int msecs = -1);

    // Lets the child go without killing it: stdin is closed, `finished` is not
    // emitted, and the child is reaped in the background when it ends.
    void detach();

Q_SIGNALS:
    // Once, on the owning thread (or on the thread whose waitForFinished
    // collected the child).
    void finished(mirovanti::ChildProcess::ExitStatus status);

private:
    ChildProcess() = default;
    int endWatch() const;
    void watchExit();
    void collect();
    void command(char kind, int number);
    void letKeeperGo();
    void writeBuffered();
    void clearStdinBuffer();
    void enableStdinNotifier();
    void releaseStdin();
    bool onOwningThread() const;
    void breakStdin(int error);
    ChildProcessError stdinFailure() const;

    pid_t m_pid = -1;
    bool m_hasEventLoop = false;

    mutable std::mutex m_mutex;
    // The child's pidfd, or with a keeper the keeper's.
    int m_pidfd = -1;
    // With a keeper: its pid, the pipe of its reports (readable once the
    // child has ended) and the pipe of commands, whose end ends the tree.
    pid_t m_keeperPid = -1;
    int m_reports = -1;
    int m_commands = -1;
    std::optional<ExitStatus> m_status;
    bool m_detached = false;
    QSocketNotifier* m_exitNotifier = nullptr;

    int m_stdout = -1;
    int m_stderr = -1;
    int m_pty = -1;

    int m_stdin = -1;
    bool m_stdinOpen = false;
    QByteArray m_stdinBuffer; // bytes before m_stdinOffset are written
    qsizetype m_stdinOffset = 0;
    int m_stdinError = 0;
    QSocketNotifier* m_stdinNotifier = nullptr;
};

} // namespace mirovanti
