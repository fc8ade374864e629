#include "app/MirovantiEntry.h"
#include "core/Net/HttpRequest.h"
#include "core/System/ChildProcess.h"

#include <csignal>

int main(int argc, char** argv)
{
    // A write to a closed pipe must fail with EPIPE, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // A desktop session starts programs with 1,024 descriptors: half of them for
    // the clients of the loopback servers would let a few hundred sockets lock
    // a paired phone out.
    const quint64 files = mirovanti::ChildProcess::raiseDescriptorLimit();
    if (const quint64 wanted = 2 * quint64(mirovanti::HttpLimits().maxConnections); files < wanted)
        qWarning("Mirovanti may open %llu descriptors (the hard limit); its loopback servers want %llu",
            static_cast<unsigned long long>(files), static_cast<unsigned long long>(wanted));
    return mirovanti::MirovantiEntry::main(argc, argv);
}
