#include "app/Shell/TerminationSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mirovanti::TerminationSignals {

namespace {

int signalPipe[2] = { -1, -1 };

// Async-signal-safe: one byte into the pipe, read on the main thread.
void forwardTerminationSignal(int signal)
{
    const int saved = errno;
    const char number = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &number, 1);
    errno = saved;
}

} // namespace

void install(std::function<void(int)> action)
{
    if (signalPipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [action = std::move(action)] {
        char number = 0;
        while (::read(signalPipe[0], &number, 1) == 1)
            action(int(number));
    });
    struct sigaction handler { };
    handler.sa_handler = forwardTerminationSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : { SIGTERM, SIGINT, SIGHUP }) {
        ::sigaction(signal, &handler, nullptr);
        sigaddset(&held, signal);
    }
    // The entry held them until now; one that came meanwhile arrives here at once.
    pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

} // namespace mirovanti::TerminationSignals
