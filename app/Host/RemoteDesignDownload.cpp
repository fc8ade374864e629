/*
 * Copies a server's folder tree into a local staging folder and reports the attributes of the
 * files it staged. folder() vets a listing, hands its files to a transfer pool, walks subfolders
 * by calling itself on its own thread, then waits for its transfers. transferFile() reuses the
 * cached copy of a file whose published attributes still match and reads other files range by
 * range. Errors and a cancel are thrown to the caller, while a file that changed during its read
 * sets the shared dirty flag, which asks for another download.
 */
#include "app/Host/RemoteDesignDownload.h"

#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Host/HostFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>
#include <mutex>
#include <unistd.h>

namespace mirovanti {

namespace {

bool mirrorNeverCopied(const QString& name)
{
    return name == QLatin1String(".index") || name == QLatin1String(".local") || name == QLatin1String(".git");
}

// The name is appended to the staging and cache paths, so a slash or ".." could lead out of them,
// and an empty name or "." would mean the folder itself.
bool mirrorUnsafeName(const QString& name)
{
    return name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..");
}

// File transfers wait for the server; they never start transfers of their
// own, so a pool of their own cannot starve.
QThreadPool& mirrorTransferPool()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool; // lives as long as the process
        made->setMaxThreadCount(RemoteDesignMirror::transfersPerFolder);
        return made;
    }();
    return *pool;
}

Error mirrorLocalFailure(const QString& what, const QString& path, const QString& reason)
{
    return Error(QStringLiteral("Cannot %1 %2: %3").arg(what, path, reason));
}

} // namespace

void RemoteDesignDownload::checkCancelled() const
{
    if (m_cancelled->load())
        throw HostError::cancelled();
}

// `relative` is empty for the root. Its folder in staging must exist before the call, as
// transferFile() opens files straight into it; the subfolder loop makes each one before it
// recurses.
RemoteDesignMirror::Attributes RemoteDesignDownload::folder(const QString& remote, const QString& relative)
{
    checkCancelled();
    if (m_files.stat(remote).kind != HostFileKind::Directory)
        throw WorkDesignCatalog::Failure::unsafePath(remote);
    std::vector<HostFileEntry> kept;
    for (HostFileEntry& entry : m_files.list(remote)) {
        if (mirrorNeverCopied(entry.name))
            continue;
        if (relative == QLatin1String("sessions") && entry.name != QLatin1String("index.json"))
            continue;
        kept.push_back(std::move(entry));
    }
    // The whole listing is checked before the first transfer is queued. With remote "/srv/d", an
    // entry "a.png" must have the path "/srv/d/a.png". An entry that is neither file nor folder
    // fails the download instead of being left out.
    for (const HostFileEntry& entry : kept) {
        if (mirrorUnsafeName(entry.name) || entry.path != remote + QLatin1Char('/') + entry.name)
            throw WorkDesignCatalog::Failure::unsafePath(entry.path);
        if (entry.attributes.kind != HostFileKind::File && entry.attributes.kind != HostFileKind::Directory)
            throw WorkDesignCatalog::Failure::unsafePath(entry.path);
    }

    // Files go to the transfer pool at most eight at a time; folders are
    // walked here meanwhile. The first failure stops the transfers not yet begun.
    std::mutex lock;
    // Transfers use these locals by reference from pool threads, so the function must not return
    // or throw before the wait loop has seen each one finish. That is why errors on the way go
    // through fail().
    std::exception_ptr failure;
    auto failed = std::make_shared<std::atomic<bool>>(false);
    RemoteDesignMirror::Attributes result;
    std::vector<QFuture<void>> transfers;
    const auto path = [&relative](const QString& name) {
        return relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
    };
    const auto fail = [&](std::exception_ptr error) {
        std::lock_guard guard(lock);
        if (!failure)
            failure = error;
        failed->store(true);
    };
    for (const HostFileEntry& entry : kept) {
        if (entry.attributes.kind != HostFileKind::File)
            continue;
        transfers.push_back(runOnPool(
            [this, entry, rel = path(entry.name), failed, &lock, &result, &fail] {
                if (failed->load())
                    return;
                try {
                    RemoteDesignMirror::Attributes one = transferFile(entry, rel);
                    std::lock_guard guard(lock);
                    result.insert(one);
                } catch (...) {
                    fail(std::current_exception());
                }
            },
            &mirrorTransferPool()));
    }
    for (const HostFileEntry& entry : kept) {
        if (entry.attributes.kind != HostFileKind::Directory || failed->load())
            continue;
        try {
            const QString rel = path(entry.name);
            if (!makeSupportFolder(m_staging + QLatin1Char('/') + rel))
                throw mirrorLocalFailure(QStringLiteral("create"), m_staging + QLatin1Char('/') + rel, QStringLiteral("mkdir failed"));
            RemoteDesignMirror::Attributes nested = folder(entry.path, rel);
            std::lock_guard guard(lock);
            result.insert(nested);
        } catch (...) {
            fail(std::current_exception());
        }
    }
    for (QFuture<void>& transfer : transfers)
        transfer.waitForFinished();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

RemoteDesignMirror::Attributes RemoteDesignDownload::transferFile(const HostFileEntry& entry, const QString& relative)
{
    const QString staged = m_staging + QLatin1Char('/') + relative;
    const QString cached = m_cache + QLatin1Char('/') + relative;
    const HostFileAttributes& listed = entry.attributes;
    const auto published = m_published.constFind(relative);
    // Reuse needs a modification time, attributes equal to those last published and a cached file
    // still in place. A path named by a watch event has lost its published entry, so it is read
    // again even if its attributes look the same.
    if (listed.modified && published != m_published.constEnd() && *published == listed && QFileInfo(cached).isFile()) {
        // A hard link stages the same bytes without copying them; nothing
        // writes into a staged or cached file in place.
        if (::link(QFile::encodeName(cached).constData(), QFile::encodeName(staged).constData()) != 0
            && !QFile::copy(cached, staged))
            throw mirrorLocalFailure(QStringLiteral("copy"), cached, QStringLiteral("copy failed"));
        return {{relative, listed}};
    }

    // Each range goes to the staged file as it arrives, so no file is held whole.
    QFile out(staged);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw mirrorLocalFailure(QStringLiteral("write"), staged, out.errorString());
    // Ranges are half-open: with a range length of 4, a size of 10 gives 0-4, 4-8 and 8-10. An
    // empty file skips the loop and is staged by the open alone.
    for (qint64 offset = 0; offset < listed.size; offset += RemoteDesignMirror::rangeLength) {
        checkCancelled();
        const qint64 upper = std::min(offset + RemoteDesignMirror::rangeLength, listed.size);
        const QByteArray bytes = awaitHostResult(m_files.host().readFile(entry.path, HostByteRange {offset, upper}));
        if (bytes.size() != upper - offset)
            throw HostError::modifiedSince(entry.path);
        if (out.write(bytes) != bytes.size())
            throw mirrorLocalFailure(QStringLiteral("write"), staged, out.errorString());
    }
    if (!out.flush())
        throw mirrorLocalFailure(QStringLiteral("write"), staged, out.errorString());
    out.close();
    checkCancelled();
    // Ranges read before and after a write on the server would mix two versions. If the attributes
    // differ from the listing, the staged file is dropped, and the dirty flag makes the mirror
    // download again instead of publishing.
    if (m_files.stat(entry.path) != listed) {
        m_dirty->store(true);
        QFile::remove(staged);
        return {};
    }
    return {{relative, listed}};
}

} // namespace mirovanti
