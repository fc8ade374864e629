/*
 * Answers a free-text question about a project with at most five labelled snippets from its
 * memory, docs and commit messages. A project without a host id goes through the memory index and
 * then a docs index kept per path; one with a host id has its files read through the host and
 * ranked afterwards. Both routes end in the same commit lookup, whose result is interleaved with
 * the other two lists and rendered. The steps follow one another as continuations on the
 * application object, while slow reads run elsewhere. A memory refresh, remote listing or git call
 * that fails adds nothing instead of ending the search.
 */
#include "app/Meet/MeetKnowledge.h"
#include "app/Meet/MeetBriefGather.h"
#include "app/Meet/MeetReadPool.h"
#include "app/Models/Project.h"
#include "core/Agent/CodebaseRAGIndex.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostError.h"
#include "core/Host/HostFiles.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalHost.h"
#include "core/Host/ProjectHost.h"
#include "core/Memory/MemoryIndex.h"
#include "core/Harness/HarnessText.h"
#include "core/Meet/MeetStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPromise>
#include <QtConcurrent>
#include <memory>

namespace mirovanti::MeetKnowledge {

namespace {

bool isDocName(const QString& name)
{
    static const QStringList extensions {QStringLiteral("md"), QStringLiteral("markdown"), QStringLiteral("txt")};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 only starts a hidden name, so ".md" is refused, while "Notes.MD" passes
    // because the extension is lower-cased before the lookup.
    return dot > 0 && extensions.contains(name.mid(dot + 1).toLower());
}

bool isReadmeName(const QString& name)
{
    // The name needs a doc extension too: "readme-dev.txt" counts, a bare "README" does not.
    return name.toLower().startsWith(QLatin1String("readme")) && isDocName(name);
}

QString withoutExtension(const QString& name)
{
    // Only the last extension goes: "guide.v2.md" becomes "guide.v2", and ".env" stays whole.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString lastComponent(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// One docs index per local project, kept for the life of the app; GUI thread only.
std::shared_ptr<CodebaseRAGIndex> docsIndex(const QString& path)
{
    static QHash<QString, std::shared_ptr<CodebaseRAGIndex>> indexes;
    // The suffix keeps this index's key apart from one made under the plain path.
    const QString key = path + QStringLiteral("#meet-docs");
    // The first lookup inserts a null pointer, and the reference lets the lines below fill that
    // same slot.
    auto& index = indexes[key];
    if (!index)
        index = CodebaseRAGIndex::make(key, CodebaseRAGIndex::Retrieval::local(), {}, path);
    return index;
}

QFuture<std::vector<Snippet>> localMemory(const QString& query, const QString& path)
{
    // The continuation holds this index by reference, so the registry has to keep it alive until
    // the search has answered. The search waits for the refresh, and unwrap flattens the future it
    // returns.
    MemoryIndex& index = MemoryIndex::registry().shared(path);
    return index.refresh()
        .then([&index, query] { return index.search(query, 3, false); })
        .unwrap()
        .then([](const std::vector<MemoryHit>& hits) {
            std::vector<Snippet> snippets;
            // A hit without a positive score is no match and is left out, so fewer than three
            // snippets, or none, can come back.
            for (const MemoryHit& hit : hits)
                if (hit.score > 0)
                    snippets.push_back({QStringLiteral("memory · ") + hit.title, hit.excerpt});
            return snippets;
        })
        .onFailed([] { return std::vector<Snippet>(); });
}

QFuture<std::vector<Snippet>> localDocs(const QString& query, const QString& path)
{
    // The files are listed on the calling thread; only the index search goes to the thread pool.
    const std::vector<IndexedFile> files = docFiles(path);
    if (files.empty())
        return QtFuture::makeReadyFuture(std::vector<Snippet>());
    // Fetched before the pool takes over, because the static map belongs to the GUI thread. The
    // captured shared pointer keeps the index alive during the search.
    const std::shared_ptr<CodebaseRAGIndex> index = docsIndex(path);
    return QtConcurrent::run([index, query, files] {
        std::vector<Snippet> snippets;
        QSet<QString> paths;
        // Six results are asked for to fill three places, since one file can match more than once.
        // Results from a, a, b, c and d give one snippet each for a, b and c.
        for (const auto& result : index->search(query, files, 6).results) {
            if (result.score <= 0 || paths.contains(result.path))
                continue;
            paths.insert(result.path);
            snippets.push_back({QStringLiteral("docs · ") + withoutExtension(lastComponent(result.path)), result.text});
            if (snippets.size() == 3)
                break;
        }
        return snippets;
    });
}

// The host's file paths below a folder, `depth` levels of subfolders deep;
// waits on each call, so it runs on the read pool.
QStringList walk(ProjectHost& host, const QString& folder, int depth)
{
    std::vector<HostFileEntry> entries;
    try {
        // A folder that is missing or can't be listed counts as empty, so the rest of the walk
        // goes on.
        entries = awaitHostResult(host.listDirectory(folder));
    } catch (const std::exception&) {
        return {};
    }
    // Sorting by name makes the order repeatable, which decides what is read first when the
    // caller's read budget is short.
    std::sort(entries.begin(), entries.end(), [](const HostFileEntry& a, const HostFileEntry& b) { return a.name < b.name; });
    QStringList paths;
    for (const HostFileEntry& entry : entries) {
        if (entry.name.startsWith(QLatin1Char('.')))
            continue;
        // The host's own path is preferred; a path is built from the folder only when the entry
        // carries none.
        const QString path = entry.path.isEmpty() ? folder + QLatin1Char('/') + entry.name : entry.path;
        // With depth 2 on docs, docs/a/b/x.md is found but docs/a/b/c/x.md is not. A directory at
        // the limit still ends in this branch, so a folder named "x.md" isn't taken for a file.
        if (entry.attributes.kind == HostFileKind::Directory) {
            if (depth > 0)
                paths += walk(host, path, depth - 1);
        } else if (isDocName(entry.name)) {
            paths.append(path);
        }
    }
    return paths;
}

} // namespace

std::vector<IndexedFile> docFiles(const QString& path)
{
    std::vector<IndexedFile> files;
    // A link could lead out of the project: the listing refuses a linked
    // folder, and linked entries are passed over.
    HostFiles project(LocalHost::shared(), path);
    // A HostError leaves the list empty, so a project without a docs folder simply yields its
    // README files.
    const auto listed = [&project](const QString& folder) {
        std::vector<HostFileEntry> entries;
        try {
            entries = project.list(folder);
        } catch (const HostError&) {
        }
        std::sort(entries.begin(), entries.end(),
                  [](const HostFileEntry& a, const HostFileEntry& b) { return a.name < b.name; });
        return entries;
    };
    for (const HostFileEntry& entry : listed(path))
        if (entry.attributes.kind == HostFileKind::File && isReadmeName(entry.name))
            files.emplace_back(path + QLatin1Char('/') + entry.name, entry.name);
    const QString docs = path + QStringLiteral("/docs");
    // A queue instead of recursion: the files directly in docs are collected before those in its
    // subfolders, so the shallow ones win when the limit is reached.
    QStringList folders {docs};
    while (!folders.isEmpty() && files.size() < 400) {
        const QString folder = folders.takeFirst();
        for (const HostFileEntry& entry : listed(folder)) {
            const QString file = folder + QLatin1Char('/') + entry.name;
            // The limit is tested again for each file, as a single folder could otherwise pass it.
            // The second value is the path relative to the project: <path>/docs/a/b.md is recorded
            // as "docs/a/b.md".
            if (entry.attributes.kind == HostFileKind::Directory)
                folders.append(file);
            else if (entry.attributes.kind == HostFileKind::File && isDocName(entry.name) && files.size() < 400)
                files.emplace_back(file, QStringLiteral("docs/") + file.mid(docs.size() + 1));
        }
    }
    return files;
}

std::optional<QStringList> commitArguments(const QString& query)
{
    QStringList long3;
    // size() counts UTF-16 units and can exceed the number of characters, so the character count
    // is checked as well.
    for (const QString& word : words(query))
        if (word.size() >= 3 && text::characterCount(word) >= 3)
            long3.append(word);
    if (long3.isEmpty())
        return std::nullopt;
    // Longer words come first and equal lengths keep the query's order. From "fix", "voice",
    // "session" and "timeout" the three kept below are "session", "timeout" and "voice".
    std::stable_sort(long3.begin(), long3.end(),
        [](const QString& a, const QString& b) { return text::characterCount(a) > text::characterCount(b); });
    QStringList arguments {QStringLiteral("log"), QStringLiteral("--oneline"), QStringLiteral("-n"), QStringLiteral("4"),
        QStringLiteral("-i")};
    // Git joins several --grep patterns with OR, so a commit matching one word is enough.
    // Attaching the word to the option keeps it from being read as an argument of its own.
    for (const QString& word : long3.mid(0, 3))
        arguments.append(QStringLiteral("--grep=") + word);
    return arguments;
}

QFuture<std::vector<Snippet>> commitSnippets(const QString& query, const QString& path, ProjectHost& host)
{
    const auto arguments = commitArguments(query);
    // Without a usable word git isn't called at all; a log without a pattern would return the
    // latest commits whatever was asked.
    if (!arguments)
        return QtFuture::makeReadyFuture(std::vector<Snippet>());
    return host.git(*arguments, path, {})
        .then([](const HostGitResult& result) {
            std::vector<Snippet> snippets;
            if (!result.succeeded())
                return snippets;
            for (const QString& raw : result.out().split(QLatin1Char('\n'))) {
                const QString line = text::trimmedSpacesAndTabs(raw);
                if (line.isEmpty())
                    continue;
                // "a1b2c3d Fix audio" is shown as "Fix audio"; a line without a space is kept
                // whole.
                const qsizetype space = line.indexOf(QLatin1Char(' '));
                snippets.push_back({QStringLiteral("commit"), space > 0 ? text::trimmedSpacesAndTabs(line.mid(space + 1)) : line});
                if (snippets.size() == 2)
                    break;
            }
            return snippets;
        })
        .onFailed([] { return std::vector<Snippet>(); });
}

QFuture<RemoteFiles> remoteFiles(const Project& project, ProjectHost& host)
{
    // The path is copied, but the host is held by reference and must outlive this task. The waits
    // below block, hence the read pool.
    return QtConcurrent::run(&meetReadPool(), [path = project.path, &host] {
        RemoteFiles files;
        // One budget serves memory, README files and docs in that order, so a large memory folder
        // leaves less for the docs.
        int budget = 80;
        const auto read = [&](const QString& file) -> std::optional<QString> {
            if (budget <= 0)
                return std::nullopt;
            try {
                // At most 64 KiB of a file is read. The budget drops only after a successful read,
                // so a failed one costs nothing.
                const QByteArray bytes = awaitHostResult(host.readFile(file, HostByteRange {0, 65536}));
                --budget;
                return QString::fromUtf8(bytes);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        };
        for (const QString& file : walk(host, path + QStringLiteral("/.mirovanti/memory"), 1)) {
            const auto text = read(file);
            if (!text)
                continue;
            const auto pairs = MeetStore::frontMatter(*text);
            if (pairs && pairs->contains(QStringLiteral("status"))) {
                QString status = pairs->value(QStringLiteral("status"));
                // Front matter values may be quoted: "superseded" with its quotes and outer spaces
                // removed still matches, and the file is skipped. Its read has already been
                // charged to the budget.
                while (!status.isEmpty() && QStringView(u"\"' ").contains(status.front()))
                    status.remove(0, 1);
                while (!status.isEmpty() && QStringView(u"\"' ").contains(status.back()))
                    status.chop(1);
                if (status == QLatin1String("superseded"))
                    continue;
            }
            // The file name without its extension stands in when the text gives no decision title.
            const QString title = MeetBrief::decisionTitle(*text).value_or(withoutExtension(lastComponent(file)));
            files.memory.push_back({QStringLiteral("memory · ") + title, *text});
        }
        std::vector<HostFileEntry> top;
        // A failed root listing only costs the README files; the docs folder is still walked.
        try {
            top = awaitHostResult(host.listDirectory(path));
        } catch (const std::exception&) {
        }
        std::sort(top.begin(), top.end(), [](const HostFileEntry& a, const HostFileEntry& b) { return a.name < b.name; });
        for (const HostFileEntry& entry : top) {
            if (!isReadmeName(entry.name) || entry.name.contains(QLatin1Char('/')))
                continue;
            const QString file = entry.path.isEmpty() ? path + QLatin1Char('/') + entry.name : entry.path;
            if (const auto text = read(file))
                files.docs.push_back({QStringLiteral("docs · ") + withoutExtension(entry.name), *text});
        }
        for (const QString& file : walk(host, path + QStringLiteral("/docs"), 2))
            if (const auto text = read(file))
                files.docs.push_back({QStringLiteral("docs · ") + withoutExtension(lastComponent(file)), *text});
        return files;
    });
}

QFuture<QString> search(const QString& query, const Project& project, ProjectHost& host)
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return QtFuture::makeReadyFuture(QStringLiteral("Say what to look for."));
    QObject* gui = QCoreApplication::instance();
    // QPromise can't be copied, while the closures below are, so they share one through a pointer.
    // It is finished in the commit step, which both routes reach.
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> answer = promise->future();
    const auto withCommits = [promise, trimmed, path = project.path, &host, gui](
                                 std::vector<Snippet> memory, std::vector<Snippet> docs) {
        // commitSnippets turns a failure into an empty list, so a failing git still leads to an
        // answer from memory and docs.
        receivedBy(gui, commitSnippets(trimmed, path, host))
            .then(gui, [promise, trimmed, memory, docs](const std::vector<Snippet>& commits) {
                promise->addResult(render(interleave({memory, docs, commits}, 5), trimmed));
                promise->finish();
            });
    };
    if (project.hostID) {
        // Remote files come back unranked, so the best three of each kind are picked here,
        // matching the local limits.
        receivedBy(gui, remoteFiles(project, host)).then(gui, [trimmed, withCommits](const RemoteFiles& files) {
            withCommits(rank(trimmed, files.memory, 3), rank(trimmed, files.docs, 3));
        });
        return answer;
    }
    // Copied because the continuations run after this call has returned, when the project
    // reference may no longer be valid.
    const QString path = project.path;
    receivedBy(gui, localMemory(trimmed, path))
        .then(gui, [trimmed, path, withCommits, gui](const std::vector<Snippet>& memory) {
            receivedBy(gui, localDocs(trimmed, path))
                .then(gui, [memory, withCommits](const std::vector<Snippet>& docs) {
                    withCommits(memory, docs);
                });
        });
    return answer;
}

} // namespace mirovanti::MeetKnowledge
