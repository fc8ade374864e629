// The conversation's side of the transcript archive: the archived rows paged
// back into the chat and the compaction offer. The archive itself is not
// kept yet; these hold what a conversation without one shows.

#include "Harness/CompactActivity.h"
#include "Harness/HarnessSession.h"
#include "Harness/CompactionThreshold.h"

namespace mirovanti {

void HarnessSession::setArchive(Archive archive)
{
    m_archive = std::move(archive);
    Q_EMIT changed();
}

QFuture<void> HarnessSession::loadEarlier(int /*limit*/)
{
    return QtFuture::makeReadyFuture();
}

void HarnessSession::dropEarlier(int keepingLast)
{
    std::vector<HarnessItem>& earlier = m_archive.earlierItems;
    const std::size_t keep = std::size_t(std::max(keepingLast, 0));
    if (earlier.size() > keep)
        earlier.erase(earlier.begin(), earlier.end() - std::ptrdiff_t(keep));
    m_archive.hasMoreEarlier = std::size_t(std::max(m_archive.archivedRowCount, 0)) > earlier.size();
    Q_EMIT changed();
}

bool HarnessSession::showsCompaction() const
{
    return !isDesignAgent && !isBrowserAgent() && !isStrandedRemote() && !isClosed;
}

std::optional<QString> HarnessSession::compactUnavailableReason() const
{
    if (m_isBusy)
        return QStringLiteral("Wait for this turn to finish, then compact again.");
    if (CompactActivity::shared().compacting().contains(id))
        return QStringLiteral("Compaction is already in progress.");
    return QStringLiteral("There are not enough completed turns to compact yet.");
}

QFuture<bool> HarnessSession::performCompact(int /*keepRootRows*/)
{
    return QtFuture::makeReadyFuture(false);
}

void HarnessSession::snoozeCompaction()
{
    CompactActivity::shared().setMessage(id, std::nullopt);
}

QFuture<bool> HarnessSession::compactAutomaticallyIfNeeded(const CompactionThreshold& /*threshold*/)
{
    return QtFuture::makeReadyFuture(false);
}

} // namespace mirovanti
