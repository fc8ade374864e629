#pragma once

#include "app/Host/MoveResult.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace mirovanti {

// What a move tells the user about the folder before it copies it.
enum class MoveWarning { apple, linkedWorktree };

QString moveWarningMessage(MoveWarning warning);

// What a copy of a local folder holds.
struct MovePlan {
    // Entries that are not folders: files, symbolic links, unreadable entries.
    std::int64_t fileCount = 0;
    // Every entry that is not excluded, folders included; not the folder itself.
    std::int64_t entryCount = 0;
    // The sizes of the regular files.
    std::int64_t bytes = 0;
    // The excluded names met somewhere in the folder, in the exclusion list's order.
    QStringList excludedPresent;
    // `apple` first, then `linkedWorktree`, each at most once.
    std::vector<MoveWarning> warnings;
    // Chosen by lock files at the top of the folder.
    std::vector<InstallCommand> installCommands;
    // The folder has a `.git` entry, folder or file.
    bool hasGit = false;
    // The walk could not start, or some entry could not be read.
    bool countFailed = false;

    bool operator==(const MovePlan&) const = default;
};

} // namespace mirovanti
