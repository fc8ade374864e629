#pragma once

// Whether anything under an index's root may have changed since its last
// full look at the files, told by the kernel's change events on the folders
// that hold them, so a search with nothing changed need not examine every
// file. Where events cannot be trusted (a linked file, a folder on a network
// or user-space file system, no room for more watches) it never answers
// "unchanged", and the files are examined as before.

#include "core/Agent/IndexedFile.h"

#include <QString>
#include <sys/types.h>
#include <vector>

namespace mirovanti {

class RAGFolderWatch {
public:
    explicit RAGFolderWatch(const QString& root);
    ~RAGFolderWatch();
    RAGFolderWatch(const RAGFolderWatch&) = delete;
    RAGFolderWatch& operator=(const RAGFolderWatch&) = delete;

    // True only when `files` is the list of the last arm() and no event
    // has come since.
    bool unchangedSince(const std::vector<IndexedFile>& files);
    // Watches the folders from the root down to each file's own, before the
    // files are examined, so a change while they are comes as an event.
    void arm(const std::vector<IndexedFile>& files);
    // A file the events cannot vouch for was seen: answer changed until the next arm().
    void distrust() { m_watchable = false; }
    // The index is in line with the files examined since arm().
    void confirm() { m_trusted = m_watchable; }

private:
    // Reads every waiting event; answers whether there were any.
    bool drain();
    bool watch(const QString& folder);

    const QString m_root;
    int m_fd = -1;
    bool m_watchable = false; // every folder watched since arm(), no link among the files
    bool m_trusted = false;
    dev_t m_rootDevice = 0;
    ino_t m_rootInode = 0;
    std::vector<IndexedFile> m_files;
};

} // namespace mirovanti
