// The conversation's side of its transcript archive: the rows compaction
// moved into the project's session archive, counted, read whole for exports
// and paged back into the chat.

#include "app/Harness/Session/HarnessSession.h"
#include "core/Foundation/ReceivedFuture.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "core/Sessions/SessionArchive.h"

#include <QPointer>

namespace mirovanti {

// Rows with a parent are left out, so a row and its children count as one.
qint64 HarnessSession::liveRootRows() const
{
    return std::count_if(m_items.begin(), m_items.end(), [](const HarnessItem& row) { return !row.parentID(); });
}

qint64 HarnessSession::archivedRowCount() const
{
    // The host's count and the one in the compaction record may differ, and the larger wins: 120
    // from the link and 150 in the record give 150.
    if (remoteLink)
        return std::max(remoteLink->archivedRows, m_archive.compaction ? m_archive.compaction->archivedCount : 0);
    // A conversation the archive keeps no record of has no archived rows.
    if (!isArchived())
        return 0;
    return SessionArchive::store(projectID, projectPath).archivedRowCount(uuidText(id));
}

// Returns archived and live rows as one list without changing the session. A remote conversation,
// or one with nothing saved, gives just its live rows.
std::vector<HarnessItem> HarnessSession::fullTranscript() const
{
    if (remoteLink || !isArchived())
        return m_items;
    SessionArchive& archive = SessionArchive::store(projectID, projectPath);
    const QString key = uuidText(id);
    std::optional<std::vector<HarnessItem>> saved = archive.savedTranscript(key);
    if (!saved)
        return m_items;
    if (m_items.empty())
        return std::move(*saved);
    // The archived rows, then the live rows: joined by position, since a
    // conversation kept before its ids were unique reused archived ones. Live
    // rows that begin as the archive ends are the ones a compaction is still
    // writing out, and are there once.
    const qint64 archived = std::min<qint64>(archive.archivedRowCount(key), qint64(saved->size()));
    // What follows the archived rows in the saved copy is an older state of the live rows; it is
    // cut off and m_items takes its place.
    saved->erase(saved->begin() + qsizetype(archived), saved->end());
    const auto same = [](const HarnessItem& a, const HarnessItem& b) { return a.id() == b.id() && a.kind() == b.kind(); };
    // The longest match is tried first. With a b c d archived and c d e live, an overlap of 3
    // fails (b c d against c d e), 2 fits, and only e is appended. With no match all live rows are
    // appended.
    std::size_t overlap = std::min(saved->size(), m_items.size());
    while (overlap > 0 && !std::equal(saved->end() - qsizetype(overlap), saved->end(), m_items.begin(), same))
        --overlap;
    saved->insert(saved->end(), m_items.begin() + qsizetype(overlap), m_items.end());
    return std::move(*saved);
}

RowIDFloor HarnessSession::archivedIDFloor() const
{
    // A conversation restored in this run had its archive made then; without one nothing was archived.
    SessionArchive* archive = remoteLink || !isArchived() ? nullptr : SessionArchive::loaded(projectID);
    // Asks for an archive that is already loaded instead of opening one, so a null pointer is an
    // expected result and gives an empty floor.
    return archive ? archive->archivedIDFloor(uuidText(id)) : RowIDFloor {};
}

// Fetches one page of archived rows and puts it in front of those already paged in. The future is
// ready at once when a page is already loading, nothing is archived or the limit is below 1.
QFuture<void> HarnessSession::loadEarlier(int limit)
{
    if (remoteLink)
        return loadEarlierRemote(limit);
    const qint64 archived = archivedRowCount();
    if (m_earlierPageLoading || archived < 1 || limit < 1)
        return QtFuture::makeReadyFuture();
    m_earlierPageLoading = true;
    const auto anchorOf = [](const std::vector<HarnessItem>& earlier) {
        return earlier.empty() ? std::nullopt : std::optional(earlier.front().id());
    };
    // The id of the oldest row paged in so far; the first page is asked for without an anchor.
    const std::optional<QString> anchor = anchorOf(m_archive.earlierItems);
    const std::optional<QUuid> selected = selectedThreadID(projectID);
    QPointer<HarnessSession> self(this);
    return receivedBy(this, SessionArchive::store(projectID, projectPath)
        .archivedPageAsync(uuidText(id), anchor, limit))
        .then(this, [self, archived, anchor, anchorOf, selected](const SessionArchive::Page& page) {
            if (!self)
                return;
            // Cleared before the checks below, so a page that is thrown away does not block the
            // next request.
            self->m_earlierPageLoading = false;
            std::vector<HarnessItem>& earlier = self->m_archive.earlierItems;
            // What was read no longer fits what is shown.
            if (self->archivedRowCount() != archived || anchorOf(earlier) != anchor
                || selectedThreadID(self->projectID) != selected)
                return;
            earlier.insert(earlier.begin(), page.rows.begin(), page.rows.end());
            // With 250 rows archived and 100 paged in there is more to fetch; at 250 there is not.
            self->m_archive.hasMoreEarlier = qint64(earlier.size()) < self->archivedRowCount();
            Q_EMIT self->changed();
        });
}

QFuture<void> HarnessSession::loadEarlierRemote(int limit)
{
    // Unlike the local path, the first live row serves as the anchor until a page has been loaded.
    // With no rows at all there is no anchor and nothing is requested.
    const auto anchorOf = [](const HarnessSession& session) -> std::optional<QString> {
        if (!session.m_archive.earlierItems.empty())
            return session.m_archive.earlierItems.front().id();
        if (!session.m_items.empty())
            return session.m_items.front().id();
        return std::nullopt;
    };
    const std::optional<QString> anchor = anchorOf(*this);
    if (m_earlierPageLoading || !m_archive.hasMoreEarlier || limit < 1 || !remoteLink->binding || !anchor)
        return QtFuture::makeReadyFuture();
    m_earlierPageLoading = true;
    QPointer<HarnessSession> self(this);
    return remoteLink->binding->earlierPage(*this, *anchor, limit)
        .then(this,
              [self, anchor, anchorOf](const RemoteSessionBinding::EarlierPage& page) {
                  if (!self)
                      return;
                  self->m_earlierPageLoading = false;
                  // The front row changed during the wait, so the page would no longer join what
                  // is shown.
                  if (anchorOf(*self) != anchor)
                      return;
                  // Ids already among the live or earlier rows are skipped, so a page that
                  // overlaps them adds no row twice.
                  QSet<QString> shown;
                  for (const auto* rows : {&self->m_items, &self->m_archive.earlierItems})
                      for (const HarnessItem& row : *rows)
                          shown.insert(row.id());
                  std::vector<HarnessItem> fresh;
                  for (const HarnessItem& row : page.rows)
                      if (!shown.contains(row.id()))
                          fresh.push_back(row);
                  std::vector<HarnessItem>& earlier = self->m_archive.earlierItems;
                  earlier.insert(earlier.begin(), fresh.begin(), fresh.end());
                  // Judged by the page as received, before duplicates are removed. An empty page
                  // ends the paging even if the host says there is more.
                  self->m_archive.hasMoreEarlier = !page.rows.empty() && page.hasMore;
                  Q_EMIT self->changed();
              })
        .onFailed(this, [self](const std::exception& error) {
            if (!self)
                return;
            // Without this a failed request would leave the flag set and block further pages.
            self->m_earlierPageLoading = false;
            self->remoteError(error);
        });
}

void HarnessSession::setHasMoreEarlier(bool more)
{
    m_archive.hasMoreEarlier = more;
    Q_EMIT changed();
}

void HarnessSession::setRemoteCompaction(const std::optional<TranscriptCompaction>& record)
{
    // An unchanged record sends no signal, so repeated host updates cause no needless refresh.
    if (m_archive.compaction == record)
        return;
    m_archive.compaction = record;
    Q_EMIT changed();
}

// Lets go of the oldest paged-in rows and keeps those next to the live ones: of 300 rows with 100
// to keep, the first 200 go. A negative number counts as 0.
void HarnessSession::dropEarlier(int keepingLast)
{
    std::vector<HarnessItem>& earlier = m_archive.earlierItems;
    const std::size_t before = earlier.size();
    const std::size_t keep = std::size_t(std::max(keepingLast, 0));
    if (before > keep)
        earlier.erase(earlier.begin(), earlier.end() - std::ptrdiff_t(keep));
    // For a remote session, dropping rows proves there is more to fetch; if none were dropped, the
    // earlier answer stands. A local session compares with the archive's count instead.
    m_archive.hasMoreEarlier = remoteLink ? keep < before || m_archive.hasMoreEarlier
                                          : qint64(earlier.size()) < archivedRowCount();
    Q_EMIT changed();
}

} // namespace mirovanti
