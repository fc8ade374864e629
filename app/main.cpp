#include "app/MirovantiEntry.h"

#include <csignal>

int main(int argc, char** argv)
{
    // A write to a closed pipe must fail with EPIPE, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    return mirovanti::MirovantiEntry::main(argc, argv);
}
