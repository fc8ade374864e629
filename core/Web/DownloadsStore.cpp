/*
 * Keeps the list of downloads and, in a separate table joined by id, the callbacks that stop them.
 * An item enters through `add`, receives progress while it runs, and ends by completing, failing
 * or being cancelled. Each ending first takes the callback out of the table, so it can run at most
 * once. Ended items stay listed until they are removed or cleared.
 */
#include "core/Web/DownloadsStore.h"

#include "core/Foundation/ByteCountText.h"

#include <QFileInfo>

namespace mirovanti {

QString DownloadItem::sizeText() const
{
    if (bytesDone <= 0)
        return {};
    return byteCountText(bytesDone);
}

DownloadsStore& DownloadsStore::shared()
{
    static DownloadsStore store;
    return store;
}

bool DownloadsStore::hasFinishedItems() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](const DownloadItem& item) { return !item.isRunning(); });
}

// The pointer leads into `m_items`, so it must not be kept across a change of the list.
DownloadItem* DownloadsStore::item(const QUuid& id)
{
    for (DownloadItem& item : m_items)
        if (item.id == id)
            return &item;
    return nullptr;
}

// An unknown id gives an empty function, so callers test it before the call.
std::function<void()> DownloadsStore::takeCanceller(const QUuid& id)
{
    return m_cancellers.take(id);
}

void DownloadsStore::add(const DownloadItem& item, std::function<void()> canceller)
{
    m_items.prepend(item);
    m_cancellers.insert(item.id, std::move(canceller));
    Q_EMIT changed();
}

void DownloadsStore::update(const QUuid& id, double progress, qint64 bytesDone, qint64 totalBytes)
{
    DownloadItem* found = item(id);
    if (!found || !found->isRunning())
        return;
    found->progress = progress;
    found->bytesDone = bytesDone;
    if (totalBytes > 0)
        found->totalBytes = totalBytes;
    Q_EMIT changed();
}

void DownloadsStore::complete(const QUuid& id)
{
    takeCanceller(id);
    DownloadItem* found = item(id);
    if (!found)
        return;
    found->state = DownloadItem::State::completed;
    found->progress = 1.0;
    if (const QFileInfo file(found->destination); file.exists() && file.isFile()) {
        found->bytesDone = file.size();
        found->totalBytes = file.size();
    } else if (found->totalBytes > 0) {
        // Without a file to measure, the count is raised to the announced total: 900 of 1000 bytes
        // becomes 1000.
        found->bytesDone = std::max(found->bytesDone, found->totalBytes);
    }
    Q_EMIT changed();
}

void DownloadsStore::fail(const QUuid& id)
{
    takeCanceller(id);
    DownloadItem* found = item(id);
    // A late error from a transfer that was already cancelled must not turn it into a failed one.
    if (!found || !found->isRunning())
        return;
    found->state = DownloadItem::State::failed;
    Q_EMIT changed();
}

void DownloadsStore::cancel(const QUuid& id)
{
    // The callback runs before the item is looked up, because it may itself change the list or the
    // item's state.
    if (const std::function<void()> stop = takeCanceller(id))
        stop();
    DownloadItem* found = item(id);
    if (!found || !found->isRunning())
        return;
    found->state = DownloadItem::State::cancelled;
    Q_EMIT changed();
}

void DownloadsStore::remove(const QUuid& id)
{
    if (const std::function<void()> stop = takeCanceller(id))
        stop();
    if (m_items.removeIf([&](const DownloadItem& item) { return item.id == id; }) > 0)
        Q_EMIT changed();
}

void DownloadsStore::clear()
{
    if (m_items.removeIf([](const DownloadItem& item) { return !item.isRunning(); }) > 0)
        Q_EMIT changed();
}

} // namespace mirovanti
