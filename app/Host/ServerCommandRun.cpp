#include "app/Host/ServerCommandRun.h"

#include "app/Host/HostRegistry.h"
#include "app/Host/HostdClient.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "core/Host/HostdRoute.h"

#include <QPromise>
#include <QTimer>

namespace mirovanti {

ServerCommandRun::ServerCommandRun(QObject* parent)
    : QObject(parent)
{
}

ServerCommandRun::~ServerCommandRun()
{
    // The server's process goes on; whoever waits hears the run is over.
    if (m_running)
        finish(std::nullopt, false);
}

HostdProcessRequest ServerCommandRun::request(const QString& command, const QString& directory)
{
    HostdProcessRequest request;
    request.executable = QStringLiteral("/bin/sh");
    request.arguments = {QStringLiteral("-lc"), command};
    request.inheritEnvironment = true;
    request.workingDirectory = directory;
    request.stdin = QStringLiteral("none");
    request.mergeStderr = true;
    request.killProcessGroup = true;
    request.lifetime = QStringLiteral("detached");
    return request;
}

QFuture<void> ServerCommandRun::start(const QString& command, const QString& directory,
                                      std::shared_ptr<HostdClient> client)
{
    if (m_running || !client)
        return QtFuture::makeReadyFuture();
    m_running = true;
    m_output.clear();
    m_outputBytes = 0;
    m_exitCode.reset();
    m_error.reset();
    m_tracker.reset();
    m_early.clear();
    // One decoder per run: a character split between two chunks stays whole.
    m_decoder = QStringDecoder(QStringDecoder::Utf8);
    m_ended = std::make_shared<QPromise<void>>();
    m_ended->start();
    const QFuture<void> ended = m_ended->future();
    const int run = ++m_run;
    m_client = std::move(client);

    // Subscribed before the request: an exit announced before the reply is not lost.
    m_subscription = m_client->events().subscribe(this, [this, run](const HostdEvent& event) {
        if (run == m_run && m_running)
            receive(event);
    });
    // A stopped stream (the host disconnected) brings no exit any more. The
    // observer runs inside the stream, which the run must not let go of there.
    m_streamObserver = m_client->events().addStateObserver([self = QPointer(this), run](const HostdEventStream::State& state) {
        if (state.phase != HostdEventStream::Phase::idle)
            return;
        QTimer::singleShot(0, self.data(), [self, run] {
            if (self && run == self->m_run && self->m_running)
                self->finish(std::nullopt);
        });
    });
    Q_EMIT changed();

    receivedBy(this, m_client->send(HostdRoutes::spawn(request(command, directory))))
        .then(this, [this, run](QFuture<QByteArray> reply) {
            if (run != m_run || !m_running)
                return;
            HostdProcessStarted started;
            try {
                started = HostdClient::decodeReply<HostdProcessStarted>(awaitHostResult(reply), "HostdProcessStarted");
            } catch (const std::exception& error) {
                m_error = HostRegistry::describe(error);
                finish(std::nullopt);
                return;
            }
            m_processID = started.id;
            m_tracker.emplace(started.id, true);
            for (const HostdEvent& event : std::exchange(m_early, {}))
                if (run == m_run && m_running)
                    receive(event);
        });
    return ended;
}

void ServerCommandRun::receive(const HostdEvent& event)
{
    if (!m_tracker) {
        m_early.push_back(event);
        return;
    }
    apply(m_tracker->receive(event));
}

void ServerCommandRun::apply(const HostdProcessTracker::Step& step)
{
    if (!step.stdout.isEmpty())
        append(step.stdout);
    if (step.exit)
        finish(step.exit->code);
    else if (step.askState)
        askState();
}

// After a resync the process may have ended unseen: its state says.
void ServerCommandRun::askState()
{
    const int run = m_run;
    receivedBy(this, m_client->process(m_processID)).then(this, [this, run](QFuture<HostdProcessState> reply) {
        if (run != m_run || !m_running)
            return;
        HostdProcessState state;
        try {
            state = awaitHostResult(reply);
        } catch (const std::exception&) {
            // Unanswered: the run reads on, and a later resync asks again.
        }
        apply(m_tracker->stateReceived(state));
    });
}

void ServerCommandRun::append(const QByteArray& bytes)
{
    const QString text = m_decoder.decode(bytes);
    m_output += text;
    m_outputBytes += text.toUtf8().size();
    if (m_outputBytes > outputLimit) {
        qsizetype from = m_output.size() - outputKept;
        // Never half a surrogate pair.
        if (from > 0 && m_output.at(from).isLowSurrogate())
            ++from;
        m_output = m_output.mid(std::max<qsizetype>(from, 0));
        m_outputBytes = m_output.toUtf8().size();
    }
    Q_EMIT changed();
}

void ServerCommandRun::finish(std::optional<qint32> exitCode, bool announce)
{
    m_exitCode = exitCode;
    m_running = false;
    m_tracker.reset();
    m_early.clear();
    m_subscription.cancel();
    if (m_streamObserver)
        m_client->events().removeStateObserver(*m_streamObserver);
    m_streamObserver.reset();
    // Every caller runs from the event loop, never inside the client's own code.
    m_client.reset();
    const std::shared_ptr<QPromise<void>> ended = std::exchange(m_ended, {});
    if (announce)
        Q_EMIT changed();
    if (ended)
        ended->finish();
}

} // namespace mirovanti
