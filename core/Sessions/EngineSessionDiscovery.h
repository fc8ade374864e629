#pragma once

// Finds the sessions that the engines themselves stored in their homes:
// Claude Code transcripts, Codex rollout files, Gemini CLI chat files and
// agy conversations. Reads files only; every failure gives fewer sessions.

#include "core/Sessions/EngineSessionHome.h"

#include <QDateTime>
#include <QSet>
#include <functional>

namespace mirovanti {

struct DiscoveredSession {
    HarnessProvider provider = HarnessProvider::claude;
    QString cliID;
    EngineSessionHome home;
    QString transcript;
    QStringList files;
    QString cwd;
    std::optional<QString> title;
    std::optional<QString> model;
    QDateTime created;
    // Last used: for Claude Code the last record time near the end of the
    // transcript when there is one, otherwise the files' modification time.
    QDateTime modified;
    qint64 byteSize = 0;
    std::optional<QString> entrypoint;
    bool isThread = false;

    // The session ran in a terminal.
    bool isTerminal() const { return entrypoint == QLatin1String("cli"); }

    friend bool operator==(const DiscoveredSession&, const DiscoveredSession&) = default;
};

namespace EngineSessionDiscovery {

// The sessions of the project in those homes, one per engine and id (the
// newest copy), newest first. `knownGeminiIDs` are agy conversations already
// known to belong to the project.
std::vector<DiscoveredSession> sessions(const QString& projectPath, const std::vector<EngineSessionHome>& homes,
                                        const QSet<QString>& knownGeminiIDs);

// The session with that id in that home (for that project when one is
// given), or none.
std::optional<DiscoveredSession> locate(HarnessProvider provider, const QString& cliID,
                                        const EngineSessionHome& home, const std::optional<QString>& projectPath);

// Every regular file below the folder, as standardized paths in ascending
// order; links are never followed, so a linked folder gives none.
QStringList regularFiles(const QString& folder);

// The folder name of a project under a Claude projects folder: every
// UTF-16 unit but an ASCII letter or digit becomes "-". The CLI cuts a name
// longer than 200 units to its first 200 and adds "-" and a hash.
QString claudeSlug(const QString& path);
constexpr qsizetype claudeSlugLimit = 200;

// What the start of a Claude transcript says: its first line with a
// non-empty "cwd" within the first 16 MiB (lines over 256 KiB passed over),
// and whether the first 128 KiB hold the mark of a thread another agent
// opened ("<opened-by ").
struct ClaudeStart {
    QString cwd;
    std::optional<QString> entrypoint;
    std::optional<QString> model; // of that line's message
    std::optional<QDateTime> started;
    bool isThread = false;
};
std::optional<ClaudeStart> claudeStart(const QString& transcript);
// What the transcript's last 256 KiB say: the last "ai-title" record, and
// the last record's "timestamp", the session's last activity. The CLI
// appends records without a time too (what the session cost, as it exits),
// so the file's modification time is not when the session was last used.
struct ClaudeTail {
    std::optional<QString> title;
    std::optional<QDateTime> lastActivity;
};
ClaudeTail claudeTail(const QString& transcript);
// Not empty, not "." or "..", without "/" or a backslash.
bool safeID(const QString& id);
// Whether an agy conversation database names the workspace as a working
// folder; answers for unchanged files are cached.
bool databaseMentionsWorkspace(const QString& database, const QString& workspace);

// Reads JSON lines in chunks up to `limit` bytes, passing over lines longer
// than 256 KiB; a last line without a line feed is visited too.
void lines(const QString& path, qint64 limit, const std::function<bool(const Json& object)>& visit);

} // namespace EngineSessionDiscovery
} // namespace mirovanti
