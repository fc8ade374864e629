/*
 * Runs one engine conversation for a test. Starting it spawns the process through the broker, and
 * each line that arrives is kept and then fed to the session core, which reports to the recording
 * host. Sending and interrupting use the process id stored at the start, so the start comes first.
 * Turn ends are read from the host's recorded calls.
 */
#include "tests/core/RealPeer/CoreConversation.h"

#include "core/Brisenta/FoundationEngineLauncher.h"
#include "tests/support/TestEnvironment.h"

namespace mirovanti::test {

namespace {

// The real CLIs end promptly on SIGTERM; no test waits out the usual grace.
constexpr double grace = 1.0;

} // namespace

CoreConversation::CoreConversation(HarnessProvider provider)
    : host(provider)
    , core(host)
{
    auto launcher = std::make_shared<FoundationEngineLauncher>();
    launcher->terminationGrace = grace;
    broker.setLauncher(launcher);
    broker.terminationGrace = grace;
}

CoreConversation::~CoreConversation()
{
    broker.terminateAll();
}

void CoreConversation::start(const SpawnArgs& args)
{
    process = broker.spawn(args, [this](const QString& line) {
        lines << line;
        core.ingest(line);
    });
    host.process = process;
}

bool CoreConversation::send(const QString& text)
{
    turns.push_back(QUuid::createUuid());
    host.appendItem(HarnessItem(QStringLiteral("user-%1").arg(turns.size()), HarnessItem::Kind::user, text));
    // Clears the stop request an earlier interrupt left set.
    host.setStopRequested(false);
    host.setBusy(true);
    return broker.write(process, text, {}, turns.back());
}

void CoreConversation::interrupt()
{
    host.setStopRequested(true);
    broker.interrupt(process);
}

bool CoreConversation::waitForTurnEnds(int count, int timeoutMs)
{
    return waitUntil([&] { return turnEnds().size() >= count; }, timeoutMs);
}

QStringList CoreConversation::turnEnds() const
{
    QStringList out;
    // "finish " is 7 characters long, so "finish completed" yields "completed".
    for (const QString& call : host.calls)
        if (call.startsWith(QLatin1String("finish ")))
            out << call.mid(7);
    return out;
}

} // namespace mirovanti::test
