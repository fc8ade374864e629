/*
 * Folds raw file changes into few events. Each FileWatch callback only posts to the watch queue,
 * where record merges the change into one pending path and a set of kinds. The first change arms a
 * timer, and flush then sends one event and clears what was gathered. This pending state has no
 * lock and relies on being touched on the queue alone.
 */
#include "core/Host/LocalWatch.h"

#include "core/Foundation/SerialQueue.h"

#include <QTimer>
#include <cerrno>

namespace mirovanti {

namespace {

constexpr int kFoldMs = 100;

SerialQueue& watchQueue()
{
    static SerialQueue* queue = new SerialQueue(QStringLiteral("mirovanti.localhost.watch"));
    return *queue;
}

// The kinds of change a watch listens for: a new entry shows as a write of its folder.
FileWatch::Changes maskFor(HostWatchEvents events)
{
    // Attribute changes are listened for only when writes are asked for.
    FileWatch::Changes mask;
    if (events.contains(HostWatchEvents::Write))
        mask |= FileWatch::Write | FileWatch::Attrib;
    if (events.contains(HostWatchEvents::Create))
        mask |= FileWatch::Write;
    if (events.contains(HostWatchEvents::Remove))
        mask |= FileWatch::Delete;
    if (events.contains(HostWatchEvents::Rename))
        mask |= FileWatch::Rename;
    return mask;
}

} // namespace

LocalWatch::LocalWatch(QString root, FileWatch::Changes mask)
    : m_root(std::move(root))
    , m_mask(mask)
{
}

LocalWatch::~LocalWatch()
{
    // Ends the stream for its readers even when cancel was not called.
    m_events->finish();
}

std::shared_ptr<LocalWatch> LocalWatch::start(const QString& root, const QStringList& paths, HostWatchEvents events)
{
    std::shared_ptr<LocalWatch> watch(new LocalWatch(root, maskFor(events)));
    const std::weak_ptr<LocalWatch> weak = watch;
    SerialQueue* queue = &watchQueue(); // made here, not on the dispatcher thread
    for (const QString& path : paths) {
        try {
            watch->m_sources.push_back(
                std::make_unique<FileWatch>(path, [queue, weak, path](FileWatch::Changes changes) {
                    queue->post([weak, path, changes] {
                        if (auto self = weak.lock())
                            self->record(path, changes);
                    });
                }));
        } catch (const SystemError& e) {
            watch->m_sources.clear();
            switch (e.systemError()) {
            case EACCES:
                throw HostError::permissionDenied(path);
            case ENOENT:
                throw HostError::notFound(path);
            default:
                throw HostError::transport(e.message());
            }
        }
    }
    return watch;
}

void LocalWatch::record(const QString& path, FileWatch::Changes changes)
{
    // Kinds nobody asked for are dropped first, so they neither show up in an event nor arm the
    // timer.
    changes &= m_mask;
    if (m_cancelled || !changes)
        return;
    // A new entry in a watched folder also comes out as Write, since the mask has no kind of its
    // own for it.
    if (changes & (FileWatch::Write | FileWatch::Attrib))
        m_pendingEvents.insert(HostWatchEvents::Write);
    if (changes & FileWatch::Delete)
        m_pendingEvents.insert(HostWatchEvents::Remove);
    if (changes & FileWatch::Rename)
        m_pendingEvents.insert(HostWatchEvents::Rename);
    // Changes to a, a keep a; a following b turns it into the root, and a further a leaves it
    // there, as a differs from the root.
    m_pendingPath = !m_pendingPath || *m_pendingPath == path ? path : m_root;
    // The timer is not restarted, so steady changes cannot put the event off forever.
    if (m_flushScheduled)
        return;
    m_flushScheduled = true;
    QTimer::singleShot(kFoldMs, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->flush();
    });
}

void LocalWatch::flush()
{
    // Cleared even after a cancel; the next change then arms a new timer.
    m_flushScheduled = false;
    if (!m_cancelled && m_pendingPath)
        m_events->yield(HostWatchEvent { *m_pendingPath, m_pendingEvents.rawValue });
    m_pendingPath.reset();
    m_pendingEvents = {};
}

QFuture<void> LocalWatch::cancel()
{
    // The sources may only be released on the queue; the strong pointer keeps the watch alive
    // until that has run.
    watchQueue().post([self = shared_from_this()] {
        if (self->m_cancelled)
            return;
        self->m_cancelled = true;
        self->m_sources.clear();
    });
    m_events->finish();
    return QtFuture::makeReadyFuture();
}

} // namespace mirovanti
