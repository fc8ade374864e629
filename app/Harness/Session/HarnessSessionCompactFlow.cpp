// The compaction a person asks for, and the one that runs by itself at the
// threshold: the transcript step, then the engine's own context.

#include "app/Harness/Parts/CompactActivity.h"
#include "core/Harness/CompactionPolicy.h"
#include "core/Harness/CompactionThreshold.h"
#include "app/Harness/Session/HarnessSession.h"

#include <QPointer>
#include <QPromise>

namespace mirovanti {

// Compacts a conversation in two stages, transcript rows first and the engine's context second,
// behind one future whose value is the transcript stage's result. The id stays in the shared
// CompactActivity while a run lasts, so a second call meanwhile gets false at once. The automatic
// entry adds its own gates, then takes the same path with the default number of kept rows. A
// remote conversation skips both local stages and waits for compactRemote.
QFuture<bool> HarnessSession::performCompact(int keepRootRows)
{
    CompactActivity& activity = CompactActivity::shared();
    if (activity.compacting().contains(id))
        return QtFuture::makeReadyFuture(false);
    activity.setCompacting(id, true);
    activity.setMessage(id, std::nullopt);
    const QUuid conversation = id;
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    // Clears the mark before publishing the result, so whoever waits on the future can start
    // another compaction straight away. The promise sits behind a shared pointer because QPromise
    // cannot be copied, while this lambda is copied into the continuations.
    const auto finish = [conversation, promise](bool compacted) {
        CompactActivity::shared().setCompacting(conversation, false);
        promise->addResult(compacted);
        promise->finish();
    };
    // The conversation is already marked when these checks run, so a refusal has to go through
    // finish; a plain return would leave it marked and block later calls.
    const auto refuse = [&](const QString& text) {
        activity.setMessage(id, text);
        finish(false);
        return promise->future();
    };
    if (!showsCompaction())
        return refuse(QStringLiteral("Compaction is unavailable for this conversation."));
    if (m_isBusy)
        return refuse(QStringLiteral("Wait for this turn to finish, then compact again."));
    if (remoteLink) {
        compactRemote().then(this, finish);
        return promise->future();
    }
    QPointer<HarnessSession> self(this);
    compactTranscript(keepRootRows).then(this, [self, finish](bool compacted) {
        // A transcript stage that archived nothing ends the run here, and the engine's context is
        // left alone.
        if (!compacted || !self) {
            finish(compacted);
            return;
        }
        const EngineCompactStrategy strategy = CompactionThreshold::nativeEngineCompaction()
            ? EngineCompactStrategy::native
            : EngineCompactStrategy::handoff;
        self->compactEngineContext(strategy).then(self.data(), [self, finish](const EngineCompactOutcome& outcome) {
            if (self)
                switch (outcome.kind) {
                case EngineCompactOutcome::Kind::unavailable:
                    // Only a transcript that was already whole in the archive has no record.
                    if (!self->m_archive.compaction)
                        CompactActivity::shared().setMessage(self->id,
                                                             QStringLiteral("Transcript checked. ") + outcome.text);
                    break;
                // The random part of the id keeps repeated failures as separate rows. These notes
                // also begin with "compact-", so appendEngineCompactNote counts them when it
                // numbers its own.
                case EngineCompactOutcome::Kind::failed: {
                    HarnessItem note(QStringLiteral("compact-note-") + uuidText(QUuid::createUuid()),
                                     HarnessItem::Kind::note,
                                     QStringLiteral("Older messages were archived, but ") + productName(self->provider())
                                         + QStringLiteral(" could not compact its context: ") + outcome.text);
                    note.setIsError(true);
                    self->appendItem(std::move(note));
                    self->persistSession();
                    break;
                }
                case EngineCompactOutcome::Kind::compacted: break;
                }
            // The rows are archived whatever became of the engine's context.
            finish(true);
        });
    });
    return promise->future();
}

QFuture<bool> HarnessSession::compactAutomaticallyIfNeeded(const CompactionThreshold& threshold)
{
    CompactActivity& activity = CompactActivity::shared();
    if (!threshold.automatic || !showsCompaction() || m_isBusy || activity.compacting().contains(id)
        || !compactionOffer())
        return QtFuture::makeReadyFuture(false);
    const qint64 roots = liveRootRows();
    if (!activity.shouldAttemptAutomatic(id, roots))
        return QtFuture::makeReadyFuture(false);
    // Noted before the run and after the gates above: a failed run counts as an attempt at this
    // row count, a skipped one does not.
    activity.noteAutomaticAttempt(id, roots);
    return performCompact(CompactionPolicy::defaultKeepRootRows);
}

} // namespace mirovanti
