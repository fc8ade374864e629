// The answers of the `ctx` commands, and the retrieval search they share with
// the retrieved context of a turn.

#include "app/Harness/Session/ContextBridge.h"

#include "app/Editor/FileIndex.h"
#include "core/Agent/LexicalContext.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/StoredFile.h"
#include "core/Harness/HarnessText.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryIndex.h"
#include "core/Memory/MemoryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace mirovanti::ContextBridge {

namespace {

// Counts matching lines over all files together, not per file.
constexpr int answersGrepCap = 80;
// In bytes and inclusive: a file of 1999999 bytes is still searched, one of 2000000 is skipped.
constexpr qint64 answersGrepLargest = 1'999'999;

Json answersError(const QString& text)
{
    return Json { { "error", text } };
}

QString answersJoined(const QStringList& words)
{
    return words.join(QLatin1Char(' ')).trimmed();
}

// The part after the last dot, so "archive.tar.gz" gives "gz". "Makefile", ".gitignore" and
// "name." give an empty string, which map() leaves out of its counts.
QString answersExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && dot + 1 < name.size() ? name.mid(dot + 1) : QString();
}

// The scan admits one optional sign followed by ASCII digits, so "12a", "+" and an empty text give
// none. toInt() then rejects what does not fit, such as 99999999999.
std::optional<int> answersWholeNumber(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype start = text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-') ? 1 : 0;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The range is the pair as written, 1-based and inclusive at both ends; it is not yet ordered or
// clamped to the file, which read() does.
struct AnswersSplit {
    QString path;
    std::optional<std::pair<int, int>> range;
};

// "src/a.cpp:10-20" becomes the path "src/a.cpp" with the range 10 to 20. The last colon is used,
// so a path may itself contain colons. Anything that is not two whole numbers joined by one dash,
// such as "a.cpp:10", stays part of the path in full.
AnswersSplit answersSplit(const QString& specification)
{
    const qsizetype colon = specification.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QStringList parts = specification.mid(colon + 1).split(QLatin1Char('-'));
        if (parts.size() == 2 && !parts[0].isEmpty() && !parts[1].isEmpty()) {
            const std::optional<int> lower = answersWholeNumber(parts[0]);
            const std::optional<int> upper = answersWholeNumber(parts[1]);
            if (lower && upper)
                return { specification.left(colon), std::pair { *lower, *upper } };
        }
    }
    return { specification, std::nullopt };
}

// The project's file at the path as text: none when the path leaves the root or
// the file is no regular file reached without a link, too large or not UTF-8.
std::optional<QString> answersReadInside(const QString& path, const QString& root, qint64 limit = HostFiles::readLimit)
{
    const QString base = QDir::cleanPath(root);
    // cleanPath() resolves ".." in the text before the prefix test, so "src/../a.txt" passes and
    // "../a.txt" does not. The slash added to the base matters: without it "/work/app2/x" would
    // count as inside "/work/app".
    const QString full = QDir::cleanPath(path.startsWith(QLatin1Char('/')) ? path : base + QLatin1Char('/') + path);
    if (base.isEmpty() || !full.startsWith(base + QLatin1Char('/')))
        return std::nullopt;
    // Every failure to read ends as none, so callers report one kind of error and carry on with
    // their other files.
    try {
        return decodeUtf8(HostFiles(LocalHost::shared(), base).read(full, limit));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Looks for the pattern as plain text without regard to case, not as a regular expression. Matches
// follow the order of the file list, with line numbers from 1, and an empty pattern matches every
// line until the cap is reached.
Json answersGrep(const std::vector<IndexedFile>& files, const QString& pattern, const QString& root)
{
    const QString needle = pattern.toLower();
    Json matches = Json::array();
    for (const IndexedFile& file : files) {
        if (matches.size() >= size_t(answersGrepCap))
            break;
        // A larger file is skipped before it is read.
        if (QFileInfo(root + QLatin1Char('/') + file.relativePath).size() > answersGrepLargest)
            continue;
        // The limit is passed again because the file may have grown since its size was taken.
        // Testing the whole text first spares splitting files without a match.
        const std::optional<QString> text = answersReadInside(file.relativePath, root, answersGrepLargest);
        if (!text || !text->toLower().contains(needle))
            continue;
        const QStringList lines = text->split(QLatin1Char('\n'));
        // The cap is tested for each line as well, so one file full of matches cannot exceed it.
        for (qsizetype i = 0; i < lines.size() && matches.size() < size_t(answersGrepCap); ++i)
            if (lines[i].toLower().contains(needle))
                matches.push_back({ { "path", file.relativePath }, { "line", i + 1 },
                    { "text", text::leadingCharacters(lines[i], 200) } });
    }
    // Taken before `matches` is moved into the answer. Exactly 80 matches also report "capped",
    // whether or not more exist.
    const size_t count = matches.size();
    return Json { { "pattern", LexicalContext::echoedQuery(pattern) }, { "matches", std::move(matches) },
        { "count", count },
        { "capped", count >= size_t(answersGrepCap) } };
}

QString answersStatus(MemoryStatus status)
{
    switch (status) {
    case MemoryStatus::active:
        return QStringLiteral("active");
    case MemoryStatus::superseded:
        return QStringLiteral("superseded");
    case MemoryStatus::needsReview:
        return QStringLiteral("needs-review");
    }
    return {};
}

QString answersKind(MemoryKind kind)
{
    switch (kind) {
    case MemoryKind::project:
        return QStringLiteral("project");
    case MemoryKind::decision:
        return QStringLiteral("decision");
    case MemoryKind::fact:
        return QStringLiteral("fact");
    }
    return {};
}

// Lists are converted item by item. Types without a case here, 64-bit integers among them, become
// text, and those that have no text form become an empty string.
Json answersVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QVariantList: {
        Json list = Json::array();
        for (const QVariant& item : value.toList())
            list.push_back(answersVariant(item));
        return list;
    }
    default:
        return value.toString();
    }
}

} // namespace

// Summarises a project: the commonest file types, the visible entries at its root and its
// manifests. The work waits for the file index and then runs on the application's thread, so the
// directory listing and the manifest lookup happen there too.
QFuture<Json> map(const QString& root)
{
    return readyIndex(root).then(QCoreApplication::instance(), [root](const std::shared_ptr<FileIndex>& files) {
        QHash<QString, int> counts;
        for (const IndexedFile& file : files->files())
            if (const QString extension = answersExtension(file.name); !extension.isEmpty())
                ++counts[extension];
        std::vector<std::pair<QString, int>> byCount;
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
            byCount.emplace_back(it.key(), it.value());
        // QHash has no fixed order, so equal counts are sorted by extension to keep the answer the
        // same between calls. With md 3, h 12 and cpp 12 the order is cpp, h, md.
        std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        Json byType = Json::array();
        for (size_t i = 0; i < byCount.size() && i < 10; ++i)
            byType.push_back({ { "ext", byCount[i].first }, { "files", byCount[i].second } });

        const IgnoreRules rules = IgnoreRules::cached(root, LocalHost::shared());
        QStringList names;
        // A root that cannot be listed leaves "top" empty and the rest of the answer intact.
        try {
            for (const HostFileEntry& entry : HostFiles(LocalHost::shared(), root).list(root))
                names.append(entry.name);
        } catch (const std::exception&) {
        }
        std::sort(names.begin(), names.end());
        Json top = Json::array();
        for (const QString& name : names) {
            if (name.startsWith(QLatin1Char('.')))
                continue;
            // The ignore rules are told whether the entry is a folder, and the same flag adds the
            // trailing slash that marks folders in the answer.
            const bool folder = QFileInfo(root + QLatin1Char('/') + name).isDir();
            if (rules.isIgnored(name, name, folder))
                continue;
            top.push_back(folder ? name + QLatin1Char('/') : name);
        }
        Json answer { { "root", root }, { "files", files->files().size() }, { "truncated", files->wasTruncated() },
            { "top", std::move(top) }, { "byType", std::move(byType) } };
        // The key is absent rather than empty when the project has no manifests.
        if (Json manifests = LexicalContext::manifests(root); !manifests.empty())
            answer["manifest"] = std::move(manifests);
        return answer;
    });
}

QFuture<Json> find(const QStringList& queries, const QString& root)
{
    if (queries.isEmpty())
        return QtFuture::makeReadyFuture(answersError(QStringLiteral("find needs something to look for")));
    return readyIndex(root).then(QCoreApplication::instance(), [queries](const std::shared_ptr<FileIndex>& files) {
        Json results = Json::array();
        // A query without matches still gets an entry with empty paths, so results stay in step
        // with the queries.
        for (const QString& query : queries) {
            Json paths = Json::array();
            for (const IndexedFile& file : files->matches(query, 12))
                paths.push_back(file.relativePath);
            results.push_back({ { "query", LexicalContext::echoedQuery(query) }, { "paths", std::move(paths) } });
        }
        return Json { { "results", std::move(results) } };
    });
}

QFuture<Json> search(const QStringList& words, const QString& root)
{
    // The words form one query, and blanks alone count as none, so the error comes back before a
    // search is started.
    const QString query = answersJoined(words);
    if (query.isEmpty())
        return QtFuture::makeReadyFuture(answersError(QStringLiteral("search needs a question or concept")));
    return ragSearch(query, root, 6).then(QCoreApplication::instance(), [](const CodebaseRAGIndex::Outcome& outcome) {
        const CodebaseRAGIndex::Blend blend = CodebaseRAGIndex::blend();
        // A hybrid blend is reported as "hybrid" just when semantic search really contributed to
        // this outcome; otherwise the answer says "lexical".
        const QString mode = blend == CodebaseRAGIndex::Blend::semantic              ? QStringLiteral("semantic")
            : blend == CodebaseRAGIndex::Blend::hybrid && outcome.usedSemanticSearch ? QStringLiteral("hybrid")
                                                                                     : QStringLiteral("lexical");
        Json results = Json::array();
        // The score is scaled by 100 and its fraction cut off, not rounded, so 0.879 becomes 87.
        for (const CodebaseRAGIndex::Result& result : outcome.results)
            results.push_back({ { "path", result.path },
                { "lines", QString::number(result.startLine) + QLatin1Char('-') + QString::number(result.endLine) },
                { "score", int(result.score * 100) }, { "text", result.text } });
        Json answer { { "query", LexicalContext::echoedQuery(outcome.query) }, { "mode", mode }, { "indexedChunks", outcome.indexedChunks },
            { "results", std::move(results) } };
        // A semantic failure does not fail the search: the results stand, and the note tells the
        // caller why they rest on keywords.
        if (outcome.semanticError && !outcome.semanticError->isEmpty())
            answer["semanticNote"] = QStringLiteral("Local embeddings unavailable; returned exact keyword matches. ")
                + *outcome.semanticError;
        if (outcome.timing) {
            Json timing = Json::object();
            const QVariantMap dictionary = outcome.timing->dictionary();
            for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
                timing[it.key().toStdString()] = answersVariant(it.value());
            answer["timing"] = std::move(timing);
        }
        return answer;
    });
}

// Answers directly instead of through a future, so files are read on the calling thread. One
// unreadable path or empty range yields an entry with its own error, and the remaining
// specifications are still answered.
Json read(const QStringList& specifications, const QString& root)
{
    if (specifications.isEmpty())
        return answersError(QStringLiteral("read needs a path"));
    Json files = Json::array();
    for (const QString& specification : specifications) {
        const AnswersSplit split = answersSplit(specification);
        const std::optional<QString> text = answersReadInside(split.path, root);
        if (!text) {
            files.push_back({ { "path", split.path }, { "error", "couldn't read it" } });
            continue;
        }
        const QStringList lines = text->split(QLatin1Char('\n'));
        // Splitting at newlines counts the empty piece after a final newline, so "a\nb\n" has
        // three lines.
        const int of = int(lines.size());
        // Without a range the first 200 lines are given. A range is clamped to the file: with 500
        // lines, 490-600 gives 490-500 and 0-3 gives 1-3. A reversed range, or one starting past
        // the end, leaves last below first and is refused below.
        const int first = split.range ? std::max(1, split.range->first) : 1;
        const int last = split.range ? std::min(split.range->second, of) : std::min(200, of);
        if (last < first) {
            files.push_back({ { "path", split.path }, { "error", "no such lines" } });
            continue;
        }
        QStringList numbered;
        // Line n sits at index n - 1; the clamping above keeps that index within the list.
        for (int n = first; n <= last; ++n)
            numbered.append(QString::number(n) + QLatin1Char('\t') + lines[n - 1]);
        files.push_back(
            { { "path", split.path }, { "lines", QString::number(first) + QLatin1Char('-') + QString::number(last) },
                { "of", of }, { "text", numbered.join(QLatin1Char('\n')) } });
    }
    return Json { { "files", std::move(files) } };
}

QFuture<Json> grep(const QString& pattern, const QString& suffix, const QString& root)
{
    // The promise carries the answer out of two nested steps, the index and then the search on a
    // worker thread. The lambdas share it, so it lives until the last of them has finished it.
    auto promise = std::make_shared<QPromise<Json>>();
    promise->start();
    readyIndex(root).then(
        QCoreApplication::instance(), [pattern, suffix, root, promise](const std::shared_ptr<FileIndex>& index) {
            std::vector<IndexedFile> files = index->files();
            const QString tail = suffix.startsWith(QLatin1Char('*')) ? suffix.mid(1) : suffix;
            if (!tail.isEmpty())
                std::erase_if(files, [&](const IndexedFile& file) { return !file.relativePath.endsWith(tail); });
            // Reading and matching stay off the main thread.
            receivedBy(QCoreApplication::instance(), QtConcurrent::run([files = std::move(files), pattern, root] {
                return answersGrep(files, pattern, root);
            })).then(QCoreApplication::instance(), [promise](const Json& answer) {
                promise->addResult(answer);
                promise->finish();
            });
        });
    return promise->future();
}

QFuture<Json> memory(const QStringList& words, const QString& projectRoot)
{
    const QString question = answersJoined(words);
    if (question.isEmpty())
        return QtFuture::makeReadyFuture(answersError(QStringLiteral("memory needs a question")));
    // A project without a memory store is a normal case: the caller gets empty results and a note
    // instead of an error, and no index is requested.
    if (!MemoryStore::exists(projectRoot, LocalHost::shared()))
        return QtFuture::makeReadyFuture(
            Json { { "results", Json::array() }, { "note", "no .mirovanti/memory in this project" } });
    // The pointer is used by continuations that run after this function returns, so the registry
    // must keep the index alive until the search has finished.
    MemoryIndex* index = &MemoryIndex::registry().shared(projectRoot);
    auto promise = std::make_shared<QPromise<Json>>();
    promise->start();
    // The search is started from the refresh's continuation, so it runs against the refreshed
    // index. Starting both together would lose that order.
    receivedBy(QCoreApplication::instance(), index->refresh())
        .then(QCoreApplication::instance(), [index, question, promise] {
            receivedBy(QCoreApplication::instance(), index->search(question, 5, false))
                .then(QCoreApplication::instance(), [promise](const std::vector<MemoryHit>& hits) {
                    Json results = Json::array();
                    for (const MemoryHit& hit : hits)
                        results.push_back(
                            { { "id", hit.id }, { "kind", answersKind(hit.kind) },
                                { "status", answersStatus(hit.status) }, { "title", hit.title }, { "path", hit.path },
                                { "excerpt", hit.excerpt } });
                    promise->addResult(Json { { "results", std::move(results) } });
                    promise->finish();
                });
        });
    return promise->future();
}

QFuture<CodebaseRAGIndex::Outcome> ragSearch(const QString& query, const QString& root, int limit)
{
    // Both marks start at the same moment. The file index time covers files() and ragIndex(), and
    // the total runs on until the search result is back.
    const RAGTelemetry::Mark total = RAGTelemetry::Mark::now();
    const RAGTelemetry::Mark fileIndex = total;
    // Two leases are taken before any waiting begins. One is given back once the index has been
    // obtained, the other after the search, so the root stays leased throughout. A new way out of
    // this chain must release whatever it still holds.
    acquireLease(root);
    acquireLease(root);
    auto promise = std::make_shared<QPromise<CodebaseRAGIndex::Outcome>>();
    promise->start();
    files(root).then(QCoreApplication::instance(), [=](const std::vector<IndexedFile>& files) {
        const std::shared_ptr<CodebaseRAGIndex> rag = ragIndex(root);
        releaseLease(root);
        const double fileIndexMS = fileIndex.elapsedMS();
        // The worker gets its own copies of the shared index pointer, the query and the file list,
        // since this continuation returns while the search is still running.
        receivedBy(QCoreApplication::instance(), QtConcurrent::run([rag, query, files, limit] {
            return rag->search(query, files, limit);
        })).then(QCoreApplication::instance(), [=](CodebaseRAGIndex::Outcome outcome) {
            releaseLease(root);
            // Timing is optional in the outcome; where it exists, the figures that the index
            // cannot know itself are added here.
            if (outcome.timing) {
                outcome.timing->fileIndexMS = fileIndexMS;
                outcome.timing->totalMS = total.elapsedMS();
                outcome.timing->files = int(files.size());
            }
            promise->addResult(outcome);
            promise->finish();
        });
    });
    return promise->future();
}

// Gives the context text for a turn's prompt, or an empty string when there is nothing to search
// with. It may be called from another thread, because the search itself is moved to the
// application's thread.
QFuture<QString> retrievedContext(const QString& prompt, const QString& projectPath)
{
    const QString trimmed = prompt.trimmed();
    // Counted after trimming: "ok" is answered with an empty text, while "fix" is searched.
    if (trimmed.size() < 3)
        return QtFuture::makeReadyFuture(QString());
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return QtFuture::makeReadyFuture(QString());
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    // Runs at once when the caller is already on the application's thread and is queued there
    // otherwise. The promise is started beforehand, so the returned future is valid in both cases.
    QMetaObject::invokeMethod(application, [promise, trimmed, projectPath] {
        ragSearch(trimmed, projectPath, 5)
            .then(QCoreApplication::instance(), [promise](CodebaseRAGIndex::Outcome outcome) {
                const RAGTelemetry::Mark formatting = RAGTelemetry::Mark::now();
                const QString text = outcome.claudeContext();
                if (outcome.timing) {
                    outcome.timing->formatMS = formatting.elapsedMS();
                    // ragSearch() closed the total before the text was formatted, so that time is
                    // added: 40 ms of search and 2 ms of formatting are logged as 42.
                    outcome.timing->totalMS += outcome.timing->formatMS;
                    outcome.timing->log();
                }
                promise->addResult(text);
                promise->finish();
            });
    });
    return promise->future();
}

} // namespace mirovanti::ContextBridge
