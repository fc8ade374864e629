#pragma once

// One pass's download of a server's design folder into a staging folder on
// this machine. Runs on a thread that may wait for the server; every local
// path it makes is the staging or cache folder plus a checked entry name,
// never a path the server gave.

#include "app/Host/RemoteDesignMirror.h"

#include <QString>
#include <atomic>

namespace mirovanti {

class HostFiles;

class RemoteDesignDownload {
public:
    RemoteDesignDownload(HostFiles& files, QString cache, QString staging, RemoteDesignMirror::Attributes published,
        std::shared_ptr<std::atomic<bool>> dirty, std::shared_ptr<std::atomic<bool>> cancelled)
        : m_files(files)
        , m_cache(std::move(cache))
        , m_staging(std::move(staging))
        , m_published(std::move(published))
        , m_dirty(std::move(dirty))
        , m_cancelled(std::move(cancelled))
    {
    }

    // The attributes of every file staged below the folder, by relative path.
    RemoteDesignMirror::Attributes folder(const QString& remote, const QString& relative);

private:
    RemoteDesignMirror::Attributes transferFile(const HostFileEntry& entry, const QString& relative);
    void checkCancelled() const;

    HostFiles& m_files;
    const QString m_cache;
    const QString m_staging;
    const RemoteDesignMirror::Attributes m_published;
    std::shared_ptr<std::atomic<bool>> m_dirty;
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

} // namespace mirovanti
