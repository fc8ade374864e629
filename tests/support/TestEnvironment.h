#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>

namespace mirovanti {
class Defaults;
}

namespace mirovanti::test {

// Folder of the test sources (fixtures, fakes).
QString sourceDir();
// Path of a file under tests/fixtures.
QString fixture(const QString& relative);
// The lines of a recorded file under tests/fixtures, blank ones left out; a
// file that cannot be read fails the test.
QStringList fixtureLines(const QString& relative);
// Path of a fake executable under tests/fakes.
QString fake(const QString& name);
// The built `mirovanti` executable.
QString mirovantiExecutable();
// The private HOME this test process runs in (set up before any test).
QString home();
// The environment that gives a program this test process starts ports of its own: the phone
// server's, and the first the dev servers try. Each test process holds a slot of its own among
// all that run on this computer until it ends, so programs started side by side never meet.
QMap<QString, QString> programPorts();
// Removes every value of a user-defaults domain (tests that share one process
// start from nothing).
void clearDefaults(Defaults& defaults);
// The same for the application's own domain, which then notes the Google step
// of the first start as done, as every home the tests start the program in
// does; tests of the step remove the note.
void clearStandardDefaults();
// Removes the program's saved projects: the tests of one executable share a
// home, and each program started there begins without the last one's.
void clearSavedProjects();
// How long a test waits for an event before it fails: long enough for a
// machine with every core busy.
inline constexpr int eventTimeoutMs = 15000;
// Runs this thread's event loop until the condition holds or the time is up;
// answers the condition's last value. A condition that holds ends the wait at once.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = eventTimeoutMs);
// Runs `work` with a watchdog that, should it run far longer than any busy
// machine needs, opens the FIFO at `path` for writing, so that a read waiting
// on it ends and the test fails instead of hanging; true when it had to.
bool waitedOnFifo(const QString& path, const std::function<void()>& work);
// How many descriptors this process has open, to tell a leak.
qsizetype openDescriptorCount();
// The process has ended: it is gone from the process table or a zombie.
bool processGone(qint32 pid);
// The processes this one started (directly or under their keeper) that run
// `command` (the kernel's name) in `folder` and have not ended, zombies left out.
QList<qint32> runningChildrenIn(const QString& command, const QString& folder);
// For a test of what a run does once: in a process started for the current test
// alone, true; elsewhere runs the test again in such a process (a home of its
// own, none of the state the tests before it left in this process), takes its
// result as this test's, and answers false.
bool inARunOfItsOwn();
// Under CI (`CI=true`, which the runner and .ci/run set) the suite's own set-up
// has installed every tool, package and service its tests use.
bool onCI();

} // namespace mirovanti::test

// A test that needs what the suite installs (the real CLIs, the preview runtime
// from npm, a keyring, Xvfb, ...) skips without it on a developer's machine;
// under CI a missing one is a broken set-up, so the test fails naming it.
#define SKIP_MISSING(why)                                                                                        \
    switch (0)                                                                                                   \
    case 0:                                                                                                      \
    default:                                                                                                     \
        if (::mirovanti::test::onCI())                                                                           \
            FAIL() << "missing under CI, where the suite's set-up provides it: " << (why);                      \
        else                                                                                                     \
            GTEST_SKIP() << (why)

// Readable values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}
