/*
 * Asks the MCP servers of a conversation's Claude process for their state and has the dropped ones
 * reconnect. A pass is a chain of control requests: a first status, the reconnects one after the
 * other, then a final status, and each reply starts the next step on one shared run. Between steps
 * the pass ends early when its promise is cancelled, the conversation is gone or the process was
 * replaced. A caller gets the statuses through a future; the background refresh uses the same pass
 * and ignores its result.
 */
#include "app/Harness/Session/HarnessSession.h"

#include "core/Brisenta/BrisentaError.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/HostFutures.h"

#include <QDeadlineTimer>
#include <QPromise>
#include <QTimer>
#include <algorithm>

namespace mirovanti {

namespace {

using namespace std::chrono_literals;
using Statuses = HarnessSession::MCPStatuses;

// A server is asked to reconnect at most once a minute by one conversation.
constexpr qint64 reconnectThrottleMs = 60 * 1000;

Json statusRequest()
{
    return {{"subtype", "mcp_status"}};
}

Json reconnectRequest(const QString& server)
{
    return {{"subtype", "mcp_reconnect"}, {"serverName", server.toStdString()}};
}

// One reconnect pass, carried from reply to reply on the main thread.
struct StaleMCPReconnect {
    // Not owned. It turns null when the conversation is destroyed, so a late reply finds no
    // dangling pointer.
    QPointer<HarnessSession> session;
    QPromise<Statuses> promise;
    // The process generation the pass began with; replaced() compares it with the current one.
    QUuid generation;
    // The baseline to compare with. Without one, only a server reported as failed counts as
    // dropped.
    std::optional<Statuses> configured;
    bool throttled = true;
    std::chrono::milliseconds reconnectTimeout {};
    // Bounds the reconnects only. The final status is still asked once this has passed, with its
    // own statusTimeout.
    std::optional<QDeadlineTimer> deadline;
    std::chrono::milliseconds statusTimeout {};
    bool preventsIdleRelease = false;
    // Also the result of the pass when nothing is stale or the process was replaced midway.
    Statuses first;
    QStringList stale;
    qsizetype next = 0;
};
using Run = std::shared_ptr<StaleMCPReconnect>;

void finish(const Run& run, const Statuses& statuses)
{
    run->promise.addResult(statuses);
    run->promise.finish();
}

void fail(const Run& run, const std::exception_ptr& error)
{
    run->promise.setException(error);
    run->promise.finish();
}

// Ends a pass that was cancelled or whose conversation is gone.
bool cancelled(const Run& run)
{
    if (run->session && !run->promise.isCanceled())
        return false;
    // A pass whose conversation is gone was not cancelled by its caller, so it is cancelled here;
    // the caller then sees a cancelled future, not a finished one without a result.
    run->promise.future().cancel();
    run->promise.finish();
    return true;
}

// Ends a pass whose engine process was replaced, with the first statuses.
bool replaced(const Run& run)
{
    // Reads the session unchecked, so cancelled() has to be asked first.
    if (run->session->processGeneration() == run->generation)
        return false;
    finish(run, run->first);
    return true;
}

// Picks the servers to reconnect from the first statuses: dropped, not disabled for the project
// and, in a throttled pass, not tried within the last minute.
QStringList staleServers(const Run& run)
{
    const HarnessSession& session = *run->session;
    const QSet<QString> disabled = ClaudeMCPServers::disabled(session.projectID, Defaults::standard());
    const QHash<QString, QDateTime> attempts = run->throttled ? session.mcpReconnectAttempts
                                                              : QHash<QString, QDateTime>();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList stale;
    for (auto it = run->first.cbegin(); it != run->first.cend(); ++it) {
        const QString& name = it.key();
        const bool connected = it->kind == ClaudeMCPServers::Status::Kind::connected;
        bool dropped = false;
        // With a baseline, connected then and failed now is dropped; failed both times is not, nor
        // is a server the baseline lacks.
        if (run->configured) {
            const auto baseline = run->configured->constFind(name);
            dropped = baseline != run->configured->cend()
                && baseline->kind == ClaudeMCPServers::Status::Kind::connected && !connected;
        } else {
            dropped = it->kind == ClaudeMCPServers::Status::Kind::failed;
        }
        const auto attempt = attempts.constFind(name);
        // An attempt 45 seconds old gives 45000, below 60000, and the server is skipped; at
        // exactly 60000 it may be tried again.
        const bool recent = attempt != attempts.cend() && attempt->msecsTo(now) < reconnectThrottleMs;
        if (dropped && !recent && !disabled.contains(name))
            stale << name;
    }
    std::sort(stale.begin(), stale.end());
    return stale;
}

void finalStatus(const Run& run)
{
    if (cancelled(run) || replaced(run))
        return;
    // Taking the reply as a future lets the continuation run after a failed request too, so the
    // error reaches the caller's promise.
    run->session->requestMCP(statusRequest(), run->statusTimeout, run->preventsIdleRelease)
        .then(QtFuture::Launch::Sync, [run](const QFuture<Json>& reply) {
            if (cancelled(run))
                return;
            try {
                finish(run, ClaudeMCPServers::parseStatus(awaitHostResult(reply)));
            } catch (...) {
                fail(run, std::current_exception());
            }
        });
}

// Sends one reconnect and is called again by its reply, so the servers are asked in turn, never
// side by side.
void reconnectNext(const Run& run)
{
    if (cancelled(run) || replaced(run))
        return;
    if (run->next == run->stale.size()) {
        finalStatus(run);
        return;
    }
    std::chrono::milliseconds timeout = run->reconnectTimeout;
    if (run->deadline) {
        // Rounded up, so a reconnect that runs out its time ends past the deadline, not short of it.
        const auto left = run->deadline->remainingTimeAsDuration();
        // The servers left over are not marked as attempted, so the throttle does not hold them
        // back in a later pass.
        if (left <= 0ns) {
            finalStatus(run);
            return;
        }
        // With a timeout of 8 s and 4999.3 ms left, the request gets 5000 ms.
        timeout = std::min(timeout, std::chrono::ceil<std::chrono::milliseconds>(left));
    }
    // The index moves on before the request is sent: a request that has already failed runs its
    // continuation at once and re-enters this function.
    const QString name = run->stale.at(run->next++);
    // Noted before the outcome is known, so failed attempts count for the throttle as well.
    // Unthrottled passes note theirs too.
    run->session->mcpReconnectAttempts.insert(name, QDateTime::currentDateTimeUtc());
    // The reply and any failure of a reconnect are of no use: the final status tells.
    run->session->requestMCP(reconnectRequest(name), timeout, run->preventsIdleRelease)
        .then(QtFuture::Launch::Sync, [run](const QFuture<Json>&) { reconnectNext(run); });
}

void firstStatus(const Run& run, const QFuture<Json>& reply)
{
    if (cancelled(run))
        return;
    try {
        run->first = ClaudeMCPServers::parseStatus(awaitHostResult(reply));
    } catch (...) {
        fail(run, std::current_exception());
        return;
    }
    // Comes after the parse because replaced() hands out run->first.
    if (replaced(run))
        return;
    run->stale = staleServers(run);
    if (run->stale.isEmpty())
        finish(run, run->first);
    else
        reconnectNext(run);
}

// Wraps an error in a finished future, so requestMCP reports a missing process the same way as a
// failed request.
QFuture<Json> failedRequest(const QString& message)
{
    QPromise<Json> promise;
    QFuture<Json> future = promise.future();
    promise.start();
    promise.setException(std::make_exception_ptr(BrisentaError(message)));
    promise.finish();
    return future;
}

} // namespace

bool HarnessSession::canControlMCP() const
{
    return provider() == HarnessProvider::claude && m_processID.has_value();
}

QFuture<Json> HarnessSession::requestMCP(const Json& request, std::chrono::milliseconds timeout,
                                         bool preventsIdleRelease)
{
    if (!canControlMCP())
        return failedRequest(QStringLiteral("No running Claude session."));
    return BrisentaAgent::shared().requestControl(*m_processID, request, timeout, preventsIdleRelease);
}

QFuture<HarnessSession::MCPStatuses>
HarnessSession::reconnectStaleMCP(const std::optional<MCPStatuses>& configured, bool throttled,
                                  std::chrono::milliseconds reconnectTimeout,
                                  std::optional<std::chrono::milliseconds> budget,
                                  std::chrono::milliseconds statusTimeout, bool preventsIdleRelease)
{
    auto run = std::make_shared<StaleMCPReconnect>();
    run->session = this;
    run->generation = m_processGeneration;
    run->configured = configured;
    run->throttled = throttled;
    run->reconnectTimeout = reconnectTimeout;
    // The clock starts before the first status, so a budget of 12 s leaves 10 s for reconnects if
    // that status takes 2 s.
    if (budget)
        run->deadline = QDeadlineTimer(*budget);
    run->statusTimeout = statusTimeout;
    run->preventsIdleRelease = preventsIdleRelease;
    run->promise.start();
    QFuture<MCPStatuses> statuses = run->promise.future();
    requestMCP(statusRequest(), statusTimeout, preventsIdleRelease)
        .then(QtFuture::Launch::Sync, [run](const QFuture<Json>& reply) { firstStatus(run, reply); });
    return statuses;
}

void HarnessSession::startMCPRefresh()
{
    if (!canControlMCP() || m_mcpRefreshTask)
        return;
    const QUuid task = QUuid::createUuid();
    // Set before the timer fires, so a second call in the meantime returns early.
    m_mcpRefreshTask = task;
    QTimer::singleShot(0, this, [this, task] {
        // The id is gone or different if the process was renewed while the timer waited.
        if (m_mcpRefreshTask != task)
            return;
        // If the first status takes 1 s and one server uses up its 8 s, the next gets the 3 s left
        // of 12.
        m_mcpRefresh = reconnectStaleMCP(std::nullopt, true, 8s, 12s, 3s, false);
        // Statuses and errors are dropped: the refresh only nudges the servers.
        const auto settle = [self = QPointer(this), task] {
            // The id keeps a late end of an old refresh from clearing a newer one.
            if (self && self->m_mcpRefreshTask == task) {
                self->m_mcpRefreshTask.reset();
                self->m_mcpRefresh = {};
            }
        };
        // A refresh that is already over settles while the continuation is
        // attached and clears the member; this copy keeps the future alive
        // until the attaching returns.
        QFuture<MCPStatuses> refresh = m_mcpRefresh;
        // The continuation is skipped when the refresh is cancelled, hence the second handler.
        refresh.then(QtFuture::Launch::Sync, [settle](const QFuture<MCPStatuses>&) { settle(); }).onCanceled(settle);
    });
}

void HarnessSession::renewProcessGeneration()
{
    // The new id makes passes still under way end at their next replaced() check.
    m_processGeneration = QUuid::createUuid();
    m_mcpRefreshTask.reset();
    std::exchange(m_mcpRefresh, {}).cancel();
}

} // namespace mirovanti
