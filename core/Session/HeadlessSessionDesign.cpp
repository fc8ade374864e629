#include "core/Host/HostFutures.h"
#include "core/Session/HeadlessSession.h"

#include "core/Foundation/ReceivedFuture.h"

#include <QFutureWatcher>
#include <QPromise>

// Design turns: the work folder's state is taken before a turn and after it,
// and what the turn changed outside its design is published as one diff.

namespace mirovanti {

namespace {

// Runs `done` with the future once it has finished, failed or been
// cancelled, unless `context` is gone by then.
template <typename T, typename Done>
void headlessWhenDone(QObject* context, QFuture<T> future, Done done)
{
    auto* watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done] {
        watcher->deleteLater();
        done(watcher->future());
    });
    watcher->setFuture(std::move(future));
}

// The snapshot a future holds; none when the guard failed or gave up.
std::optional<DesignTurnGuard::Snapshot> headlessSnapshot(const QFuture<std::optional<DesignTurnGuard::Snapshot>>& taken)
{
    if (taken.isCanceled() || taken.resultCount() == 0)
        return std::nullopt;
    try {
        return awaitHostResult(taken);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

QFuture<void> HeadlessSession::designTurnSettled() const
{
    return m_designPending ? *m_designPending : QtFuture::makeReadyFuture();
}

void HeadlessSession::beginDesignTurn(const EngineTurn& turn)
{
    setEnginePhase(SessionEnginePhase::preparing);
    setBusy(true);
    const std::shared_ptr<DesignTurnGuard> guard = designGuard;
    const QUuid turnID = turn.id;
    // The previous turn's after-snapshot is taken before this turn's before-snapshot.
    headlessWhenDone(this, designTurnSettled(), [this, guard, turnID](const QFuture<void>&) {
        headlessWhenDone(this, guard->snapshot(), [this, turnID](const QFuture<std::optional<DesignTurnGuard::Snapshot>>& taken) {
            const std::optional<EngineTurn> active = m_journal ? m_journal->active() : std::nullopt;
            if (m_isClosed || !active || active->id != turnID)
                return;
            if (m_stopRequested) {
                finishTurn(EngineTurn::State::cancelled);
                return;
            }
            m_designBefore = headlessSnapshot(taken);
            beginOrFail(*active);
        });
    });
}

void HeadlessSession::settleDesignTurn(const DesignTurnWrites& writes)
{
    if (!designGuard || !m_designBefore)
        return;
    const DesignTurnGuard::Snapshot before = *std::exchange(m_designBefore, std::nullopt);
    const std::shared_ptr<DesignTurnGuard> guard = designGuard;
    auto settled = std::make_shared<QPromise<void>>();
    settled->start();
    m_designPending = settled->future();
    headlessWhenDone(this, guard->snapshot(),
                     [this, guard, before, writes, settled](const QFuture<std::optional<DesignTurnGuard::Snapshot>>& taken) {
                         if (const std::optional<DesignTurnGuard::Snapshot> after = headlessSnapshot(taken)) {
                             DesignTurnDiff diff = guard->attributed(DesignTurnGuard::compare(before, *after), writes);
                             // Changes of earlier turns stay listed until the owner acts on them.
                             if (m_designTurnDiff)
                                 diff = m_designTurnDiff->merged(diff);
                             setDesignTurnDiff(diff.isEmpty() ? std::nullopt : std::optional(diff));
                         }
                         settled->finish();
                     });
}

QFuture<void> HeadlessSession::settleDesignTurnNow(const DesignTurnWrites& writes)
{
    settleDesignTurn(writes);
    return designTurnSettled();
}

QFuture<void> HeadlessSession::captureDesignBefore()
{
    if (!designGuard)
        return QtFuture::makeReadyFuture();
    auto taken = std::make_shared<QPromise<void>>();
    taken->start();
    headlessWhenDone(this, designGuard->snapshot(),
                     [this, taken](const QFuture<std::optional<DesignTurnGuard::Snapshot>>& snapshot) {
                         m_designBefore = headlessSnapshot(snapshot);
                         taken->finish();
                     });
    return taken->future();
}

void HeadlessSession::dismissDesignTurnDiff()
{
    setDesignTurnDiff(std::nullopt);
}

QFuture<void> HeadlessSession::revertDesignTurnDiff(const QSet<QString>& including)
{
    if (!designGuard || !m_designTurnDiff)
        return QtFuture::makeReadyFuture();
    const DesignTurnDiff reverting = *m_designTurnDiff;
    // A failed revert fails the future and leaves the diff published.
    return receivedBy(this, designGuard->revert(reverting, including)).then(this, [this, reverting] {
        if (m_designTurnDiff == reverting)
            setDesignTurnDiff(std::nullopt);
    });
}

} // namespace mirovanti
