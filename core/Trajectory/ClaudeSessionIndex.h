#pragma once

// Where a project's Claude Code transcripts are, in every Claude
// configuration home on this machine, and the record of one. Reads files,
// never writes them; every operation may run on any thread and blocks.

#include "core/Sessions/EngineSessionHome.h"

#include <QDateTime>
#include <vector>

namespace mirovanti {

// One Claude Code session's transcript.
struct ClaudeSessionLog {
    QString id; // the file name without ".jsonl"
    QString url; // the transcript file's path
    QString cwd; // the first non-empty "cwd" in the file, as written
    std::optional<QString> title; // the last "ai-title" near the end
    QString entrypoint; // of the line that gave `cwd`; "" when absent
    // The last record time near the end, else the file's modification
    // time; the distant past when unknown.
    QDateTime modified;
    qint64 byteSize = 0; // always > 0
    bool isThread = false; // another agent opened it

    friend bool operator==(const ClaudeSessionLog&, const ClaudeSessionLog&) = default;
};

namespace ClaudeSessionIndex {

// The folder name of a project path below a projects root, as the CLI
// makes it (`EngineSessionDiscovery::claudeSlug`).
QString slug(const QString& path);

// Replaces the homes other parts of the system have in use; only Claude
// homes are kept.
void updateHomes(const std::vector<EngineSessionHome>& homes);

// Every Claude projects folder to search, unique and sorted by path: the
// default home's, each profile folder's, the one CLAUDE_CONFIG_DIR names and
// the registered homes'.
QStringList projectsRoots();

// The sessions written for that project folder in every projects root,
// newest first (then the larger, then the smaller path), one per id. A
// slug the CLI cuts and hashes is looked for by its first 200 units. A
// transcript in the project's slug folder whose "cwd" is another folder is
// left out; unreadable folders, files and lines are passed over.
std::vector<ClaudeSessionLog> sessions(const QString& projectPath);

} // namespace ClaudeSessionIndex
} // namespace mirovanti
