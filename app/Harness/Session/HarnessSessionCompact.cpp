// Compacting a conversation's transcript: its older rows move into the
// project's session archive behind a compaction record, after every wait
// checked again against the rows by id. Also whether compaction is shown,
// possible and offered, and the snooze of the offer.

#include "app/Harness/Parts/CompactActivity.h"
#include "core/Harness/CompactionPolicy.h"
#include "core/Harness/CompactionThreshold.h"
#include "core/Foundation/ReceivedFuture.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Host/HostdClient.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "core/Sessions/SessionArchive.h"

#include <QPointer>
#include <QPromise>
#include <limits>

namespace mirovanti {

namespace {

const QString kCompactingAlready = QStringLiteral("Compaction is already in progress.");
const QString kCompactWaitForTurn = QStringLiteral("Wait for this turn to finish, then compact again.");
const QString kCompactTooShort = QStringLiteral("There are not enough completed turns to compact yet.");

// The archive's list of records is the evidence that a conversation was saved; compactTranscript
// asks before it starts and again after the write.
bool archiveHoldsRecord(const SessionArchive& archive, const QString& key)
{
    return std::any_of(archive.records().begin(), archive.records().end(),
                       [&](const SessionRecord& record) { return record.id == key; });
}

// Whether the rows chosen for the archive still lead the live rows.
bool stillLeads(const std::vector<HarnessItem>& items, const std::vector<HarnessItem>& cut)
{
    // Compared by id only, so an edited row still fits. With a b cut, live rows a b c pass, while
    // b c or a alone fail.
    return items.size() >= cut.size()
        && std::equal(cut.begin(), cut.end(), items.begin(),
                      [](const HarnessItem& a, const HarnessItem& b) { return a.id() == b.id(); });
}

// The host's daemon said it compacts sessions.
bool hostCompacts(const RemoteSessionBinding& binding)
{
    // Capabilities that are not known yet count as no support.
    const RemoteSessionBinding::CapabilityState& state = binding.capabilities();
    return state.kind == RemoteSessionBinding::CapabilityState::Kind::known
        && state.names.contains(QStringLiteral("compaction"));
}

// Running totals for a compaction record. Those of earlier compactions are added to those of the
// rows now being cut, so the record covers the whole archive.
struct CompactionTotals {
    qint64 userTurns = 0;
    qint64 toolCalls = 0;
    qint64 bytes = 0;

    static CompactionTotals of(const std::vector<HarnessItem>& rows)
    {
        CompactionTotals totals {.bytes = CompactionPolicy::estimatedBytes(rows)};
        for (const HarnessItem& row : rows) {
            // A true comparison adds 1 and a false one 0.
            totals.userTurns += row.kind() == HarnessItem::Kind::user;
            totals.toolCalls += row.kind() == HarnessItem::Kind::tool;
        }
        return totals;
    }
};

} // namespace

bool HarnessSession::showsCompaction() const
{
    return !isDesignAgent && !isBrowserAgent() && !isStrandedRemote() && !isClosed;
}

// An empty result means compaction is possible; otherwise the text can be shown to the user.
// compactionOffer and compactRemote both rely on it, so a new condition here affects the offer as
// well as the action.
std::optional<QString> HarnessSession::compactUnavailableReason() const
{
    if (m_isBusy)
        return kCompactWaitForTurn;
    // Covers both the transcript's compaction and one the engine is running for this conversation.
    if (m_transcriptCompactionInProgress || engineCompactInFlight().contains(id))
        return kCompactingAlready;
    if (remoteLink) {
        if (!remoteLink->binding)
            return QStringLiteral("Reconnect to the server to compact this conversation.");
        // For a remote session the host decides whether there is enough to compact, so the local
        // rows are not examined.
        if (hostCompacts(*remoteLink->binding))
            return std::nullopt;
        return QStringLiteral("This server does not support compaction. Update hostd and reconnect.");
    }
    // A boundary means that some rows can be cut while the default number of root rows stays live.
    if (CompactionPolicy::boundary(m_items, CompactionPolicy::defaultKeepRootRows))
        return std::nullopt;
    // Already compacted: the engine's own context can still be.
    if (archivedRowCount() != 0 && cliID(provider()))
        return std::nullopt;
    return kCompactTooShort;
}

bool HarnessSession::compactionOffer() const
{
    // The snooze ends only when its time is up and 100 more root rows have come. Snoozed at 240
    // rows, the offer stays away after 31 minutes with 300 rows and may return at 340.
    if (m_compactionSnoozedUntil
        && (QDateTime::currentDateTimeUtc() < *m_compactionSnoozedUntil
            || liveRootRows() < m_compactionSnoozedRootRows + 100))
        return false;
    if (!showsCompaction() || compactUnavailableReason())
        return false;
    const CompactionThreshold threshold = CompactionThreshold::current();
    if (!remoteLink)
        return CompactionThreshold::shouldOffer(m_items, threshold);
    if (!remoteLink->binding || !hostCompacts(*remoteLink->binding))
        return false;
    // The rows held here may be only part of a remote conversation, so when they do not reach the
    // threshold, the item count reported by the host is compared with the row limit.
    if (CompactionThreshold::shouldOffer(m_items, threshold))
        return true;
    return threshold.enabled && remoteLink->itemCount.value_or(0) >= threshold.rootRows;
}

// Clears the message and silences the offer for 1,800 seconds, which is 30 minutes. The present
// number of root rows is kept as the base for the growth that compactionOffer requires.
void HarnessSession::snoozeCompaction()
{
    CompactActivity::shared().setMessage(id, std::nullopt);
    m_compactionSnoozedUntil = QDateTime::currentDateTimeUtc().addSecs(1800);
    m_compactionSnoozedRootRows = liveRootRows();
    Q_EMIT changed();
}

// Marks a compaction as running and returns its future together with the function that ends it.
// Every path taken afterwards must call that function, or the flag stays set and later compactions
// are refused.
std::pair<QFuture<bool>, HarnessSession::CompactionEnd> HarnessSession::beginTranscriptCompaction()
{
    m_transcriptCompactionInProgress = true;
    // Shared, so that the copies of the end function held by several continuations settle the same
    // future.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QPointer<HarnessSession> self(this);
    return {promise->future(), [self, promise](bool compacted, const std::optional<QString>& message) {
                // The flag and the message need a living session; the result below is delivered
                // either way, so whoever waits on the future gets an answer.
                if (self) {
                    self->m_transcriptCompactionInProgress = false;
                    if (message)
                        CompactActivity::shared().setMessage(self->id, *message);
                }
                promise->addResult(compacted);
                promise->finish();
            }};
}

// Moves the older rows of a local conversation into the archive and keeps about keepRootRows root
// rows live. The live rows are taken out only after the write has been confirmed, so a failure
// before that leaves them where they were.
QFuture<bool> HarnessSession::compactTranscript(int keepRootRows)
{
    const auto refuse = [this](const QString& text) {
        CompactActivity::shared().setMessage(id, text);
        return QtFuture::makeReadyFuture(false);
    };
    if (m_transcriptCompactionInProgress)
        return refuse(kCompactingAlready);
    if (m_isBusy)
        return refuse(kCompactWaitForTurn);
    if (remoteLink)
        return refuse(QStringLiteral("Use the server compaction action for this conversation."));
    const std::optional<std::size_t> boundary = CompactionPolicy::boundary(m_items, keepRootRows);
    const auto [result, finish] = beginTranscriptCompaction();
    // The conversation must have a record in the archive before rows can be filed under its key;
    // the check below stops when saving did not produce one.
    archiveSession(false);
    SessionArchive& archive = SessionArchive::store(projectID, projectPath);
    const QString key = uuidText(id);
    QPointer<HarnessSession> self(this);
    // Both the session and the archive can go away during the waits, so the continuations hold
    // guarded pointers and test them.
    QPointer<SessionArchive> store(&archive);

    if (!archiveHoldsRecord(archive, key)) {
        finish(false, QStringLiteral("Could not save this conversation in the archive. Try again."));
        return result;
    }
    const qint64 archived = archive.archivedRowCount(key);
    // The page limit is an int, so a larger count is capped instead of wrapping round.
    const int wholeArchive = int(std::min<qint64>(archived, std::numeric_limits<int>::max()));

    if (!boundary) {
        // Nothing new to archive: compacted already when the archive reads back whole.
        if (archived == 0) {
            finish(false, kCompactTooShort);
            return result;
        }
        receivedBy(this, archive.archivedPageAsync(key, std::nullopt, wholeArchive))
            .then(this, [self, store, finish, archived](const SessionArchive::Page& page) {
                // Reading back fewer or more rows than the archive counts is treated as a failed
                // read, as is a storage error.
                if (!self || !store || store->storageError() || qint64(page.rows.size()) != archived)
                    finish(false, QStringLiteral("Could not read the archived conversation. Try again."));
                else
                    finish(true, std::nullopt);
            });
        return result;
    }

    // A copy of the rows up to the boundary, shared by the steps below. It stays fixed while the
    // live rows may change, which lets stillLeads notice a change.
    auto cut = std::make_shared<const std::vector<HarnessItem>>(m_items.begin(),
                                                                m_items.begin() + qsizetype(*boundary));
    // Hands the cut to the archive, waits for the write and takes the rows out.
    const auto archiveCut = [self, store, finish, cut, key, archived](const CompactionTotals& base) {
        if (!self || !store) {
            finish(false, QStringLiteral("Could not save the archive, or the conversation changed. Try again."));
            return;
        }
        HarnessSession& session = *self;
        const CompactionTotals added = CompactionTotals::of(*cut);
        // The record is cumulative: with 200 rows archived and 40 cut it says 240, and generation
        // 3 becomes 4. A first compaction is generation 1.
        const TranscriptCompaction record {
            .archivedCount = archived + qint64(cut->size()),
            .archivedUserTurns = base.userTurns + added.userTurns,
            .archivedToolCalls = base.toolCalls + added.toolCalls,
            .archivedBytes = base.bytes + added.bytes,
            .summary = CompactionPolicy::summary(*cut, session.title()),
            .compactedAt = QDateTime::currentDateTimeUtc(),
            .generation = session.m_archive.compaction ? session.m_archive.compaction->generation + 1 : 1,
        };
        store->archiveCompacted(key, *cut, record);
        // The saved copy now holds only the rows after the cut, while the session still shows all
        // of them; fullTranscript recognises this overlap and lists the cut rows once.
        store->saveCopy(key, std::vector<HarnessItem>(session.m_items.begin() + qsizetype(cut->size()),
                                                      session.m_items.end()));
        // Nothing is removed from the session until the queued writes are done.
        store->waitForWrites().then(&session, [self, store, finish, cut, key, record] {
            // The record itself must have survived: without it nothing was archived.
            if (!self || !store || store->storageError() || !archiveHoldsRecord(*store, key)
                || !stillLeads(self->m_items, *cut)) {
                finish(false, QStringLiteral("Could not save the archive, or the conversation changed. Try again."));
                return;
            }
            HarnessSession& session = *self;
            // Taken from the present rows and not from the copy made before the wait, so rows that
            // arrived meanwhile are kept.
            std::vector<HarnessItem> live(session.m_items.begin() + qsizetype(cut->size()), session.m_items.end());
            session.setItems(std::move(live));
            // Saved again, because the copy written before the wait lacks rows that came during
            // it.
            store->saveCopy(key, session.m_items);
            session.m_archive.compaction = record;
            // Pages loaded before end where the archive used to end. Kept, they would leave a gap
            // where the newly cut rows belong.
            session.m_archive.earlierItems.clear();
            session.m_archive.hasMoreEarlier = true;
            session.m_compactionSnoozedUntil.reset();
            Q_EMIT session.changed();
            session.persistSession();
            finish(true, std::nullopt);
        });
    };

    const std::optional<TranscriptCompaction>& previous = m_archive.compaction;
    // The old record's totals are used when it counts as many rows as the archive holds, or when
    // nothing is archived. A record of 200 against an archive of 180 goes to the recount below.
    if (archived == 0 || (previous && previous->archivedCount == archived)) {
        archiveCut(previous ? CompactionTotals {previous->archivedUserTurns, previous->archivedToolCalls,
                                                previous->archivedBytes}
                            : CompactionTotals {});
        return result;
    }
    // The record and the archive disagree: its totals are counted again from the archive.
    receivedBy(this, archive.archivedPageAsync(key, std::nullopt, wholeArchive))
        .then(this, [self, store, finish, cut, archived, archiveCut](const SessionArchive::Page& page) {
            // Checked before any write, since this path waited for a read during which rows or
            // storage may have changed.
            if (!self || !store || store->storageError() || qint64(page.rows.size()) != archived
                || !stillLeads(self->m_items, *cut)) {
                finish(false, QStringLiteral("Could not read the archive, or the conversation changed. Try again."));
                return;
            }
            archiveCut(CompactionTotals::of(page.rows));
        });
    return result;
}

// Asks the host to compact and then reads the conversation's rows again. The local rows are not
// cut here; the shorter transcript comes from the host.
QFuture<bool> HarnessSession::compactRemote()
{
    const auto refuse = [this](const QString& text) {
        CompactActivity::shared().setMessage(id, text);
        return QtFuture::makeReadyFuture(false);
    };
    if (const std::optional<QString> reason = compactUnavailableReason())
        return refuse(*reason);
    const QPointer<RemoteSessionBinding> binding = remoteLink ? remoteLink->binding : nullptr;
    if (!binding || !binding->client)
        return refuse(QStringLiteral("Reconnect to the server to compact this conversation."));
    const auto [result, finish] = beginTranscriptCompaction();
    QPointer<HarnessSession> self(this);
    // Shared by the request and by the reading of the rows, so a failure in either ends the
    // compaction with the error's text.
    const auto failed = [finish](const std::exception& error) {
        finish(false, QStringLiteral("Could not compact on the server: ") + QString::fromUtf8(error.what()));
    };
    binding->client->compact(id)
        .then(this,
              [self, binding, finish, failed](const Json& reply) {
                  if (!self || !binding) {
                      finish(false, std::nullopt);
                      return;
                  }
                  // A missing field reads as a null value, so the tests below need no separate
                  // check for it.
                  const auto member = [&](const char* key) {
                      const auto it = reply.find(key);
                      return it != reply.end() ? *it : Json();
                  };
                  // A reply without a usable record leaves the present one in place.
                  if (const auto record = TranscriptCompaction::fromWire(member("compaction")))
                      self->m_archive.compaction = record;
                  Q_EMIT self->changed();
                  // Only a true boolean counts, in either field; a missing one or the text "true"
                  // does not.
                  const bool compacted = member("compacted") == Json(true) || member("handoff") == Json(true);
                  // The result waits for this read, so a caller told of success finds the
                  // session's rows already refreshed.
                  binding->readItems(*self)
                      .then(self.data(), [self, finish, compacted] {
                          if (self) {
                              // The snooze ends even when the host declined, since the user has
                              // asked for compaction again.
                              self->m_compactionSnoozedUntil.reset();
                              Q_EMIT self->changed();
                          }
                          if (compacted)
                              finish(true, std::nullopt);
                          else
                              finish(false, QStringLiteral("The server did not compact this conversation. There may "
                                                           "not be enough completed turns yet."));
                      })
                      .onFailed(self.data(), failed);
              })
        .onFailed(this, failed);
    return result;
}

} // namespace mirovanti
