/*
 * Runs a command as a child process and turns its output into Qt signals. Output and errors share
 * one pipe, read whenever the notifier fires; the bytes go through a decoder that keeps its state
 * between reads. When the child finishes, the pipe is read once more before the end is announced.
 * The descriptor belongs to this object and is closed on destruction.
 */
#include "app/Models/SignInProcess.h"

#include "core/System/ChildProcess.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace mirovanti {

SignInProcess::SignInProcess(const QString& executable, const QStringList& arguments, const Environment& environment,
                             QObject* parent)
    : QObject(parent)
{
    ChildProcess::Options options;
    options.executable = executable;
    options.arguments = arguments;
    options.environment = environment;
    options.stdinMode = ChildProcess::Stdio::pipe();
    options.stdoutMode = ChildProcess::Stdio::pipe();
    options.stderrMode = ChildProcess::Stdio::toStdout();
    options.newProcessGroup = true;
    m_child = ChildProcess::start(options);
    // Made non-blocking next, because readAvailable reads until nothing is left and a blocking
    // read would then stall the thread.
    m_output = m_child->takeStdout();
    ::fcntl(m_output, F_SETFL, ::fcntl(m_output, F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(m_output, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignInProcess::readAvailable);
    connect(m_child.get(), &ChildProcess::finished, this, [this] {
        // The exit may be seen before the last output: read what is there first.
        readAvailable();
        Q_EMIT ended();
    });
}

SignInProcess::~SignInProcess()
{
    if (m_output >= 0)
        ::close(m_output);
}

qint32 SignInProcess::pid() const
{
    return m_child->pid();
}

bool SignInProcess::isRunning() const
{
    return !m_child->exitStatus();
}

void SignInProcess::write(const QByteArray& bytes)
{
    try {
        m_child->write(bytes);
    } catch (const std::exception&) {
        // The end of the program and the confirmation decide.
    }
}

void SignInProcess::closeInput()
{
    m_child->closeStdin();
}

void SignInProcess::terminate()
{
    if (!isRunning())
        return;
    // getpgid gives -1 on failure, and negating that would signal process 1, so the group is
    // checked before the kill.
    const pid_t group = ::getpgid(m_child->pid());
    if (group >= 1 && group != ::getpgrp())
        ::kill(-group, SIGTERM);
    m_child->sendSignal(SIGTERM);
}

void SignInProcess::readAvailable()
{
    if (m_output < 0)
        return;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(m_output, buffer, sizeof buffer);
        if (count > 0) {
            // If a read ends inside a character, say after the first byte of a two-byte one, the
            // text can be empty and nothing is emitted yet.
            const QString text = m_decoder.decode(QByteArrayView(buffer, count));
            if (!text.isEmpty())
                Q_EMIT output(text);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // A pipe at its end stays readable, so a notifier left enabled would keep firing.
        if (count == 0) {
            // End of output: every writer has closed its end.
            m_notifier->setEnabled(false);
        }
        return;
    }
}

} // namespace mirovanti
