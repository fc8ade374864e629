/*
 * Reports changes to files and folders through one inotify descriptor and one background thread
 * shared by the watches. A FileWatch registers its handler under the kernel's watch descriptor and
 * an id of its own, and its destructor takes it out again. The thread reads events in batches,
 * merges them per descriptor and then calls the handlers, so handlers run on that thread and not
 * on the one that made the watch. Two locks keep registration apart from dispatch.
 */
#include "core/System/FileWatch.h"

#include "core/System/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mirovanti {

namespace {

// What every watch asks of the kernel. A folder leaves out IN_MODIFY, which
// would report every write to a file inside it.
constexpr uint32_t kFolderMask
    = IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFileMask = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// A name follows the event (len > 0) when it concerns an entry of a watched folder. A new
// subfolder gives Write and Link, a new file only Write, and a changed attribute of an entry gives
// nothing.
FileWatch::Changes changesOf(const inotify_event& event)
{
    FileWatch::Changes changes;
    if (event.len > 0) {
        // An entry of the watched folder: only its coming and going counts.
        if (event.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) {
            changes |= FileWatch::Write;
            if (event.mask & IN_ISDIR)
                changes |= FileWatch::Link;
        }
        return changes;
    }
    if (event.mask & IN_MODIFY)
        changes |= FileWatch::Write;
    if (event.mask & IN_ATTRIB)
        changes |= FileWatch::Attrib;
    if (event.mask & IN_DELETE_SELF)
        changes |= FileWatch::Delete;
    if (event.mask & IN_MOVE_SELF)
        changes |= FileWatch::Rename;
    return changes;
}

class Dispatcher {
public:
    static Dispatcher& shared()
    {
        static Dispatcher* dispatcher = new Dispatcher; // its thread outlives static destruction
        return *dispatcher;
    }

    // The lock is held from the kernel call until the subscriber is stored, so the thread cannot
    // look up an early event's descriptor before its handler is there.
    int add(const QString& path, quint64 id, FileWatch::Handler handler)
    {
        std::lock_guard lock(m_mutex);
        if (m_fd < 0)
            throw SystemError(systemErrorText(m_initError), m_initError);
        const QByteArray bytes = path.toLocal8Bit();
        // The same inode watched twice shares one descriptor, so every watch
        // asks for the same events.
        int descriptor = inotify_add_watch(m_fd, bytes.constData(), kFolderMask);
        // IN_ONLYDIR makes the first call fail with ENOTDIR for anything but a folder, and the
        // path is then watched as a file.
        if (descriptor < 0 && errno == ENOTDIR)
            descriptor = inotify_add_watch(m_fd, bytes.constData(), kFileMask);
        if (descriptor < 0) {
            // Saved first, as building the message may change errno.
            const int error = errno;
            if (error == ENOSPC)
                throw SystemError(QStringLiteral("The system's limit of watched files and folders is reached "
                                                    "(fs.inotify.max_user_watches)."),
                    error);
            throw SystemError(systemErrorText(error), error);
        }
        m_watches[descriptor].push_back({ id, std::make_shared<FileWatch::Handler>(std::move(handler)) });
        return descriptor;
    }

    // Once this returns on another thread, the handler is not running and will not be called
    // again. The caller must therefore hold no lock that a handler may be waiting for. m_mutex is
    // released before m_dispatching is taken, because run takes them in the opposite order and
    // would deadlock.
    void remove(int descriptor, quint64 id)
    {
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_watches.find(descriptor);
            if (found != m_watches.end()) {
                auto& subscribers = found->second;
                std::erase_if(subscribers, [id](const Subscriber& s) { return s.id == id; });
                // The kernel watch goes only with its last subscriber, since others may share the
                // inode.
                if (subscribers.empty()) {
                    inotify_rm_watch(m_fd, descriptor);
                    m_watches.erase(found);
                }
            }
        }
        // Wait out a handler call in progress, unless this is that call.
        if (std::this_thread::get_id() != m_threadId)
            std::lock_guard dispatching(m_dispatching);
    }

    quint64 nextId()
    {
        std::lock_guard lock(m_mutex);
        return ++m_lastId;
    }

private:
    // The id tells apart subscribers that share one descriptor. The shared pointer keeps a handler
    // alive through its own call, even when that call destroys its FileWatch.
    struct Subscriber {
        quint64 id;
        std::shared_ptr<FileWatch::Handler> handler;
    };

    Dispatcher()
        : m_fd(inotify_init1(IN_CLOEXEC))
        , m_initError(errno)
    {
        if (m_fd < 0)
            return;
        std::thread thread([this] { run(); });
        m_threadId = thread.get_id();
        thread.detach();
    }

    void run()
    {
        pthread_setname_np(pthread_self(), "file-watch");
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = read(m_fd, buffer, sizeof buffer);
            if (length <= 0) {
                if (length < 0 && errno == EINTR)
                    continue;
                return;
            }
            // One batch: changes per descriptor in the order first seen.
            std::vector<std::pair<int, FileWatch::Changes>> changes;
            std::vector<int> ended;
            bool overflow = false;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // len counts the name with its padding: "notes.txt" takes 10 bytes with its end,
                // is padded to 16, and with the 16-byte header the step is 32.
                offset += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    overflow = true;
                    continue;
                }
                if (event->mask & IN_IGNORED)
                    ended.push_back(event->wd);
                const FileWatch::Changes c = changesOf(*event);
                if (!c)
                    continue;
                // Merging means one call per subscriber for these changes: a rename inside a
                // folder whose two events come in one read gives a single Write.
                auto it
                    = std::find_if(changes.begin(), changes.end(), [&](const auto& p) { return p.first == event->wd; });
                if (it == changes.end())
                    changes.emplace_back(event->wd, c);
                else
                    it->second |= c;
            }

            // Taken before the subscribers are looked up. A remove that comes later waits for
            // these calls, and one that has already erased its subscriber is not found below.
            std::lock_guard dispatching(m_dispatching);
            std::vector<std::pair<std::shared_ptr<FileWatch::Handler>, FileWatch::Changes>> calls;
            {
                std::lock_guard lock(m_mutex);
                // The overflow event belongs to no descriptor. A watch that also has changes of
                // its own in this batch is called twice.
                if (overflow) {
                    // Events were lost: tell every watch that something changed.
                    for (const auto& [descriptor, subscribers] : m_watches)
                        for (const Subscriber& s : subscribers)
                            calls.emplace_back(s.handler, FileWatch::Write);
                }
                // Gathered before the ended descriptors are erased, so the handlers of a deleted
                // file still get their Delete.
                for (const auto& [descriptor, c] : changes) {
                    const auto found = m_watches.find(descriptor);
                    if (found != m_watches.end())
                        for (const Subscriber& s : found->second)
                            calls.emplace_back(s.handler, c);
                }
                // The kernel dropped these descriptors (the item is gone).
                for (int descriptor : ended)
                    m_watches.erase(descriptor);
            }
            // m_mutex is free here, so a handler may create or destroy a FileWatch. An exception
            // that leaves a handler would end the program.
            for (const auto& [handler, c] : calls)
                (*handler)(c);
        }
    }

    std::mutex m_mutex; // guards m_watches and m_lastId
    std::mutex m_dispatching; // held while handlers run
    const int m_fd;
    // Only meaningful when m_fd is negative. It must stay declared after m_fd, because members are
    // initialised in that order and errno is read right after the call.
    const int m_initError;
    std::thread::id m_threadId;
    std::map<int, std::vector<Subscriber>> m_watches;
    quint64 m_lastId = 0;
};

} // namespace

FileWatch::FileWatch(const QString& path, Handler handler)
    : m_id(Dispatcher::shared().nextId())
{
    // The handler may run before this constructor returns. If add throws, nothing has been
    // registered and the destructor does not run.
    m_descriptor = Dispatcher::shared().add(path, m_id, std::move(handler));
}

FileWatch::~FileWatch()
{
    Dispatcher::shared().remove(m_descriptor, m_id);
}

} // namespace mirovanti
