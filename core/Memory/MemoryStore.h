#pragma once

// A project's memory: its files under ".mirovanti/memory", read, cached,
// added to and written back. Every operation is synchronous and blocks its
// caller for the file and git work; failures are MemoryStore::Failure, the
// host's HostError or (for a badly quoted value) the JSON reader's DecodeError.
// Files are written whole and atomically; nothing locks them across processes.

#include "core/Memory/MemoryEntry.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

class BlockingProjectHost;

namespace MemoryStore {

// ---- Entry files ----------------------------------------------------------------

// One file's entry; the relative path decides the kind unless the file names it.
MemoryEntry parse(const QString& text, const QString& relativePath);
// The whole file text of an entry; its relative path is not written.
QString serialize(const MemoryEntry& entry);
// Today in this computer's time zone, "yyyy-MM-dd".
QString today();

// ---- The store ------------------------------------------------------------------

// "<project>/.mirovanti/memory".
QString root(const QString& projectPath);
// Whether at least one memory file exists; a failure counts as none.
bool exists(const QString& projectPath, BlockingProjectHost& host);
// Every entry, ordered by id. One file that cannot be read or parsed, or two
// entries with one id, fail the whole load; a file that is not UTF-8 is kept
// aside as "<name>.unreadable-<time>" and logged, and the rest loads. On this machine's host the load
// goes through a cache that re-reads only files whose size or date changed.
std::vector<MemoryEntry> load(const QString& projectPath, BlockingProjectHost& host);
// What this machine's last load of the project's memory left out (a FIFO or a
// link where an entry belongs), each named with why.
QStringList leftOut(const QString& projectPath);
// The entry with that id, or none.
std::optional<MemoryEntry> read(const QString& id, const QString& projectPath, BlockingProjectHost& host);
// Writes the entry's file at its relative path (which must be "project.md" or
// a ".md" file directly in "decisions/" or "facts/"), with `updated` today.
void write(const MemoryEntry& entry, const QString& projectPath, BlockingProjectHost& host);

struct RememberRequest {
    MemoryKind kind = MemoryKind::decision;
    QString title;
    QString decision; // the decision, or a fact's text
    QString why;
    std::optional<QString> rejected;
    QStringList sources; // project-relative files to cite
    QStringList tags;
    std::optional<QString> slug; // the id to use instead of one made from the title
    QStringList supersedes;
    std::optional<MemoryFactKind> factKind;
};
// Adds a decision, a fact or the project entry: chooses its id, cites the
// sources by blob id and the current commit, writes it as a new file (failing
// with duplicate when the id exists, also when another process made it
// meanwhile) and then marks the entries it supersedes. Returns the entry as
// written.
MemoryEntry remember(const RememberRequest& request, const QString& projectPath, BlockingProjectHost& host);
// The id made from a title's words, or from the first three words of the tags
// when the title is not ASCII, as many whole words as fit in slugLimit;
// "memory" when there are none.
QString slug(const QString& title, const QStringList& tags);
// The longest id a title makes or an agent may give, in characters.
inline constexpr int slugLimit = 80;

// The summary section of "project.md", at most 800 characters; none without one.
std::optional<QString> projectSummary(const QString& projectPath, BlockingProjectHost& host);
// Runs git in the folder; its trimmed output, or none when git fails, exits
// non-zero, prints nothing or prints something that is not UTF-8.
std::optional<QString> git(const QStringList& arguments, const QString& folder, BlockingProjectHost& host);

} // namespace MemoryStore
} // namespace mirovanti
