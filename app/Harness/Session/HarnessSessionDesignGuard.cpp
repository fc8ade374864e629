// The design turn guard of a design conversation: a snapshot of the Work
// project before each turn, the comparison after it, and the revert or
// dismissal of what is pending, here or through the host daemon.
#include "app/Harness/Session/HarnessSession.h"

#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Host/HostdClient.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostError.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalHost.h"

#include <QPromise>

namespace mirovanti {

// Three fields carry a design turn's changes from one step to the next. m_designTurnBefore holds
// the snapshot from before the turn until the settling step consumes it, m_designTurnPending lets
// the next turn wait for that comparison, and m_designTurnDiff gathers the results until they are
// reverted or dismissed. Changes to the diff go through setDesignTurnDiff, which emits changed
// only when the value differs.
void HarnessSession::setDesignTurnDiff(std::optional<DesignTurnDiff> diff)
{
    if (diff == m_designTurnDiff)
        return;
    m_designTurnDiff = std::move(diff);
    Q_EMIT changed();
}

// Built anew from the current context on each call. Without one, for a remote conversation or a
// project on another host, turns are delivered unguarded.
std::optional<DesignTurnGuard> HarnessSession::designTurnGuard() const
{
    if (remoteLink || !designContext || designContext->hostID != LocalHost::shared().id())
        return std::nullopt;
    return DesignTurnGuard(*designContext, LocalHost::sharedHost());
}

void HarnessSession::beginDesignTurnGuard(const EngineTurn& turn)
{
    std::optional<DesignTurnGuard> guard = designTurnGuard();
    if (!guard) {
        deliverDrainedTurn(turn);
        return;
    }
    // A stop or another turn taken meanwhile leaves this one undelivered.
    const std::optional<QUuid> task = m_retrievalTask;
    // The previous turn's closing snapshot must be done before this turn can write, or this turn's
    // changes would be counted as the earlier one's. A future that was never set is not valid and
    // is replaced by a finished one.
    QFuture<void> settled = m_designTurnPending.isValid() ? m_designTurnPending : QtFuture::makeReadyFuture();
    settled.then(this, [this, guard = std::move(*guard), task, turn](const QFuture<void>&) mutable {
        receivedBy(this, guard.snapshot())
            .then(this, [this, task, turn](const QFuture<std::optional<DesignTurnGuard::Snapshot>>& taken) {
                const auto active = activeTurn();
                if (m_retrievalTask != task || !active || active->id != turn.id)
                    return;
                // A snapshot that could not be taken does not hold the turn back. The field stays
                // empty, and settleDesignTurnGuard then returns without a comparison.
                m_designTurnBefore = taken.resultCount() > 0 ? awaitHostResult(taken) : std::nullopt;
                deliverDrainedTurn(turn);
            });
    });
}

void HarnessSession::settleDesignTurnGuard(const DesignTurnWrites& writes)
{
    std::optional<DesignTurnGuard> guard = designTurnGuard();
    if (!guard || !m_designTurnBefore)
        return;
    // Taking the snapshot out makes it serve one comparison; a second call for the same turn finds
    // nothing and returns.
    const DesignTurnGuard::Snapshot before = *std::exchange(m_designTurnBefore, std::nullopt);
    // Dropped unfinished when the conversation goes, which ends the future too.
    auto settled = std::make_shared<QPromise<void>>();
    settled->start();
    // Published before the closing snapshot is requested, so a turn that begins in between already
    // waits for it.
    m_designTurnPending = settled->future();
    QFuture<std::optional<DesignTurnGuard::Snapshot>> after = guard->snapshot();
    receivedBy(this, after).then(this, [this, guard = std::move(*guard), before, writes, settled](
                         const QFuture<std::optional<DesignTurnGuard::Snapshot>>& taken) {
        // With no closing snapshot the pending diff stays as it was, but the promise still
        // finishes and releases the next turn.
        if (taken.resultCount() > 0 && awaitHostResult(taken)) {
            DesignTurnDiff result = guard.attributed(DesignTurnGuard::compare(before, *awaitHostResult(taken)), writes);
            if (m_designTurnDiff)
                result = m_designTurnDiff->merged(result);
            setDesignTurnDiff(result.isEmpty() ? std::nullopt : std::optional(std::move(result)));
        }
        settled->finish();
    });
}

QFuture<void> HarnessSession::revertDesignTurnDiff(const QSet<QString>& including)
{
    if (!m_designTurnDiff)
        return QtFuture::makeReadyFuture();
    const DesignTurnDiff diff = *m_designTurnDiff;
    QFuture<void> reverting;
    if (remoteLink) {
        if (!remoteLink->binding || !remoteLink->binding->client)
            return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(HostError::notConnected()));
        // A QSet has no stable order; sorting makes the request the same for the same paths.
        QStringList paths(including.begin(), including.end());
        paths.sort();
        reverting = remoteLink->binding->client->designRevert(id, {HostdDesignRevertRequest::revert, paths});
    } else {
        std::optional<DesignTurnGuard> guard = designTurnGuard();
        if (!guard)
            return QtFuture::makeReadyFuture();
        reverting = receivedBy(this, guard->revert(diff, including));
    }
    return reverting.then(this, [this, diff] {
        // A turn settled during the revert may have replaced the diff. Only the one this call
        // started from is cleared, so newer changes stay pending.
        if (m_designTurnDiff == diff)
            setDesignTurnDiff(std::nullopt);
    });
}

// Dismissing forgets the diff and leaves local files as they are. For a remote conversation the
// diff is cleared only after the client's request succeeds; a failed request keeps it.
QFuture<void> HarnessSession::dismissDesignTurnDiff()
{
    if (!remoteLink) {
        setDesignTurnDiff(std::nullopt);
        return QtFuture::makeReadyFuture();
    }
    if (!remoteLink->binding || !remoteLink->binding->client)
        return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(HostError::notConnected()));
    return remoteLink->binding->client->designRevert(id, {HostdDesignRevertRequest::dismiss, std::nullopt})
        .then(this, [this] { setDesignTurnDiff(std::nullopt); });
}

} // namespace mirovanti
