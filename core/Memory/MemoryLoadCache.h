#pragma once

// The process-wide cache behind MemoryStore::load on this machine: per memory
// folder, the entries of the last load and each file's size and modification
// time. A load that finds every stamp unchanged reads nothing; otherwise only
// new and changed files are read again. At most 32 folders are kept, the least
// recently used one going first.

#include "core/Memory/MemoryEntry.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace mirovanti {

class BlockingProjectHost;

namespace MemoryStore {

// Plain text order: Unicode scalars of the canonical (NFC) form, no locale,
// no case folding. Texts compare in the order of their keys.
QByteArray plainOrderKey(const QString& text);
// The entries sorted by id in plain text order; two with one id fail with
// "Duplicate memory ids".
std::vector<MemoryEntry> sorted(std::vector<MemoryEntry> entries);
// One file as UTF-8 text, read through the host as a file of the project
// (no link followed, a regular file of at most entryLimit bytes); none when
// it is not UTF-8, after the file is kept aside as "<name>.unreadable-<time>".
std::optional<QString> fileText(const QString& path, const QString& projectPath, BlockingProjectHost& host);
inline constexpr qint64 entryLimit = 4'000'000;

class LoadCache {
public:
    static LoadCache& shared();
    std::vector<MemoryEntry> load(const QString& projectPath, BlockingProjectHost& host);
    // The files the folder's last load left out, each with why ("decisions/x.md is not a regular file").
    QStringList leftOut(const QString& projectPath);

private:
    struct Stamp {
        qint64 size = 0;
        timespec modified {};
        bool operator==(const Stamp& other) const
        {
            return size == other.size && modified.tv_sec == other.modified.tv_sec
                && modified.tv_nsec == other.modified.tv_nsec;
        }
    };
    struct Listed {
        QString path; // relative to the memory folder
        std::optional<Stamp> stamp;
    };
    struct Root {
        QHash<QString, std::pair<Stamp, MemoryEntry>> files;
        // The whole listing of the last load, kept only when every file had a stamp.
        std::optional<QHash<QString, Stamp>> listing;
        std::vector<MemoryEntry> result;
        QStringList leftOut;
    };
    struct Slot {
        std::shared_ptr<const Root> root;
        quint64 order = 0; // the clock at its last store or use
    };

    // The stamp of the file `name` in the open folder (AT_FDCWD: `name` is a path).
    static std::optional<Stamp> stamp(int folder, const QByteArray& name);
    static std::vector<Listed> listing(const QString& projectPath, BlockingProjectHost& host);
    void touch(const QString& key);

    static constexpr qsizetype limit = 32;
    std::mutex m_lock;
    QHash<QString, Slot> m_roots;
    quint64 m_clock = 0;
};

} // namespace MemoryStore
} // namespace mirovanti
