// The keeper a child of the program runs under: its own small program without
// Qt, so that a child costs one more small exec. It starts the child, and as a
// child subreaper it becomes the parent of every descendant whose own parent
// ends, whatever session or group that descendant made for itself. When its
// command pipe ends (the program is gone, however it died) or it is told to, it
// kills every descendant. The child's end reaches the program through it; it
// stays while anything below it runs, and leaves once nothing does.

#include "core/System/ChildKeeperWire.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <iterator>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace mirovanti::keeper;

namespace {

int reportPipe = -1;

// Signals the program's end may bring to its whole group (a Control-C, a
// hang-up, a terminate): the keeper outlives them to end the tree once the
// program has gone. Its child gets them back as the keeper found them.
constexpr int kOutlived[] = { SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE };

void sendReport(Report report)
{
    // Once the program is gone there is nobody to tell.
    while (write(reportPipe, &report, sizeof report) < 0 && errno == EINTR) { }
}

bool readParent(pid_t pid, pid_t& parent)
{
    char path[32];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    const ssize_t count = read(fd, text, sizeof text - 1);
    close(fd);
    if (count <= 0)
        return false;
    text[count] = '\0';
    // The name in parentheses may hold anything, so the fields start after the last ')'.
    const char* end = strrchr(text, ')');
    if (!end || end[1] != ' ' || !end[2] || end[3] != ' ')
        return false;
    parent = pid_t(strtol(end + 4, nullptr, 10));
    return true;
}

struct Member {
    pid_t pid;
    pid_t parent;
};

// Sends SIGKILL to every descendant not sent one before; returns how many got one now.
size_t killDescendants(std::vector<pid_t>& killed)
{
    std::vector<Member> table;
    if (DIR* proc = opendir("/proc")) {
        while (const dirent* entry = readdir(proc)) {
            char* end = nullptr;
            const long pid = strtol(entry->d_name, &end, 10);
            pid_t parent = 0;
            if (pid > 0 && *end == '\0' && readParent(pid_t(pid), parent))
                table.push_back({ pid_t(pid), parent });
        }
        closedir(proc);
    }
    std::vector<pid_t> below { getpid() };
    for (size_t before = 0; before != below.size();) {
        before = below.size();
        for (const Member& member : table) {
            bool known = false, parentKnown = false;
            for (const pid_t pid : below) {
                known = known || pid == member.pid;
                parentKnown = parentKnown || pid == member.parent;
            }
            if (parentKnown && !known)
                below.push_back(member.pid);
        }
    }
    size_t sent = 0;
    for (size_t i = 1; i < below.size(); ++i) {
        bool before = false;
        for (const pid_t pid : killed)
            before = before || pid == below[i];
        if (!before) {
            kill(below[i], SIGKILL);
            killed.push_back(below[i]);
            ++sent;
        }
    }
    return sent;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 7)
        return 127;
    const int commands = atoi(argv[1]);
    reportPipe = atoi(argv[2]);
    const bool newGroup = argv[3][0] == 'g';
    const char* folder = argv[4][0] ? argv[4] : nullptr;
    const char* path = argv[5];
    char** childArguments = argv + 6;
    // Neither pipe reaches the child.
    fcntl(commands, F_SETFD, FD_CLOEXEC);
    fcntl(reportPipe, F_SETFD, FD_CLOEXEC);

    if (prctl(PR_SET_CHILD_SUBREAPER, 1) < 0) {
        sendReport({ Report::Failed, StepPrepare, errno });
        return 127;
    }
    struct sigaction found[std::size(kOutlived)];
    for (size_t i = 0; i < std::size(kOutlived); ++i) {
        struct sigaction ignore { };
        ignore.sa_handler = SIG_IGN;
        sigaction(kOutlived[i], &ignore, &found[i]);
    }
    sigset_t childEnds, none;
    sigemptyset(&childEnds);
    sigaddset(&childEnds, SIGCHLD);
    sigemptyset(&none);
    sigprocmask(SIG_BLOCK, &childEnds, nullptr);
    const int childSignals = signalfd(-1, &childEnds, SFD_CLOEXEC | SFD_NONBLOCK);

    // The child waits for `go` before its exec, so this process has given up
    // its copies of the child's streams by then: a child that closes its
    // input is a closed pipe at once, and its output ends when it and its own
    // descendants close it. A failure before the exec comes back on `failure`.
    int go[2];
    int failure[2];
    if (pipe2(go, O_CLOEXEC) < 0 || pipe2(failure, O_CLOEXEC) < 0) {
        sendReport({ Report::Failed, StepPrepare, errno });
        return 127;
    }
    const pid_t child = fork();
    if (child == 0) {
        for (size_t i = 0; i < std::size(kOutlived); ++i)
            sigaction(kOutlived[i], &found[i], nullptr);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        close(go[1]);
        close(failure[0]);
        char ready;
        while (read(go[0], &ready, 1) < 0 && errno == EINTR) { }
        int step = StepNone;
        if (newGroup && setpgid(0, 0) < 0)
            step = StepPrepare;
        else if (folder && chdir(folder) < 0)
            step = StepFolder;
        else {
            execve(path, childArguments, environ);
            step = StepExec;
        }
        const int failed[2] = { step, errno };
        while (write(failure[1], failed, sizeof failed) < 0 && errno == EINTR) { }
        _exit(127);
    }
    if (child < 0) {
        sendReport({ Report::Failed, StepPrepare, errno });
        return 127;
    }
    close(go[0]);
    close(failure[1]);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int stream = 0; stream < 3; ++stream)
        dup2(null, stream);
    close(go[1]);
    int failed[2] = { StepNone, 0 };
    ssize_t told;
    while ((told = read(failure[0], failed, sizeof failed)) < 0 && errno == EINTR) { }
    close(failure[0]);
    if (told == ssize_t(sizeof failed)) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
        sendReport({ Report::Failed, failed[0], failed[1] });
        return 127;
    }
    sendReport({ Report::Started, child, 0 });

    bool childEnded = false;
    bool ending = false;
    std::vector<pid_t> killed;
    for (;;) {
        bool anyLeft = true;
        for (;;) {
            int status = 0;
            const pid_t ended = waitpid(-1, &status, WNOHANG);
            if (ended < 0 && errno == EINTR)
                continue;
            if (ended < 0)
                anyLeft = false;
            if (ended <= 0)
                break;
            if (ended == child) {
                childEnded = true;
                sendReport({ Report::Exited, WIFSIGNALED(status) ? 1 : 0,
                    WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status) });
            }
        }
        if (!anyLeft && childEnded)
            return 0;
        if (ending) {
            // Everything sent SIGKILL ends soon: wait for one, then look
            // again for what reached this process since.
            if (killDescendants(killed) == 0) {
                siginfo_t info {};
                waitid(P_ALL, 0, &info, WEXITED | WNOWAIT);
            }
            continue;
        }
        pollfd watched[2] = { { commands, POLLIN, 0 }, { childSignals, POLLIN, 0 } };
        // Without a signal descriptor the children's ends are looked for now and then.
        if (poll(watched, 2, childSignals < 0 ? 100 : -1) < 0)
            continue;
        if (watched[1].revents) {
            signalfd_siginfo info;
            while (read(childSignals, &info, sizeof info) > 0) { }
        }
        if (watched[0].revents) {
            char command[64];
            const ssize_t count = read(commands, command, sizeof command);
            if (count < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (count <= 0) {
                ending = true;
                continue;
            }
            for (ssize_t at = 0; at + 1 < count; at += 2) {
                const int number = command[at + 1];
                if (command[at] == EndTree)
                    ending = true;
                else if (command[at] == SignalChild && !childEnded)
                    kill(child, number);
                else if (command[at] == SignalGroup && !childEnded)
                    kill(-child, number);
            }
        }
    }
}
