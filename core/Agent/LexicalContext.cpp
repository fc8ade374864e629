/*
 * Answers one command about a project folder with the bytes of a JSON object. respond picks the
 * command and turns errors into replies; find, search, read and grep throw Failure, so a direct
 * caller has to catch it. map, find, search and grep take their file list from the cached
 * snapshot, while read goes to the disk by path. Since search and grep load file text anew for
 * each answer, that text can be newer than the snapshot or index that pointed to it.
 */
#include "core/Agent/LexicalContext.h"

#include "core/Agent/LexicalSearchIndex.h"
#include "core/Agent/LexicalSnapshot.h"
#include "core/Foundation/StoredFile.h"
#include "core/Harness/HarnessText.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Host/ProjectText.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {

// The most a manifest (package.json, Cargo.toml…) is read to.
constexpr qint64 manifestLimit = 4'000'000;

using LexicalFailure = LexicalContext::Failure;

// Accepts one optional sign and then ASCII digits alone; an empty text, a lone sign or a value too
// big for int gives nullopt.
std::optional<int> lexicalInteger(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const qsizetype start = text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-') ? 1 : 0;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i)
        if (!text[i].isDigit() || text[i].unicode() > '9')
            return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QString lexicalTrimmedBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == QLatin1Char(' ') || text[start] == QLatin1Char('\t')))
        ++start;
    while (end > start && (text[end - 1] == QLatin1Char(' ') || text[end - 1] == QLatin1Char('\t')))
        --end;
    return text.mid(start, end - start);
}

} // namespace

LexicalContext::LexicalContext(QString root)
    : m_root(std::move(root))
{
    // Paths are later made as root + '/' + name and snapshots are cached by this string, so
    // "/a/b//" becomes "/a/b"; the size test keeps a lone "/".
    while (m_root.size() > 1 && m_root.endsWith(QLatin1Char('/')))
        m_root.chop(1);
}

QByteArray LexicalContext::respond(const QString& command, const QStringList& given) const
{
    // Removing empty arguments moves the rest up: grep given "" and "main" takes "main" as its
    // pattern, not as its suffix.
    QStringList args = given;
    args.removeAll(QString());
    try {
        Json reply;
        if (command == QLatin1String("map"))
            reply = map();
        else if (command == QLatin1String("find"))
            reply = find(args, 12);
        else if (command == QLatin1String("search"))
            reply = search(args, 6);
        else if (command == QLatin1String("read"))
            reply = read(args);
        else if (command == QLatin1String("grep")) {
            if (args.isEmpty())
                throw Failure { QStringLiteral("grep needs a pattern") };
            reply = grep(args[0], args.size() > 1 ? std::optional<QString>(args[1]) : std::nullopt);
        } else if (command == QLatin1String("memory"))
            throw Failure { QStringLiteral("memory is not available on this server yet") };
        else
            throw Failure { QStringLiteral("unknown command: ") + command };
        return dumpJson(reply);
    } catch (const Failure& failure) {
        // Failure has no std::exception base, so the handler below would not catch it.
        return dumpJson(Json { { "error", failure.message } });
    } catch (const std::exception& error) {
        // The message may itself fail to encode; an empty reply is then the last resort.
        try {
            return dumpJson(Json { { "error", error.what() } });
        } catch (const std::exception&) {
            return {};
        }
    }
}

// File counts come from the snapshot, but the top level is listed fresh, so the two can differ
// when files changed since the walk.
Json LexicalContext::map() const
{
    const std::shared_ptr<LexicalSnapshot> snapshot = LexicalIndexCache::shared().snapshot(m_root);
    QHash<QString, int> counts;
    for (const LexicalFile& file : snapshot->files()) {
        // Takes the part after the last dot, case kept: "a.tar.gz" counts as gz, while "Makefile",
        // ".env" and "notes." count for nothing.
        const qsizetype dot = file.name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0 && dot + 1 < file.name.size())
            ++counts[file.name.mid(dot + 1)];
    }
    std::vector<std::pair<QString, int>> byCount;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        byCount.emplace_back(it.key(), it.value());
    // QHash iterates in no fixed order; the tie-break on the extension keeps the reply the same
    // for the same counts.
    std::sort(byCount.begin(), byCount.end(),
        [](const auto& a, const auto& b) { return a.second != b.second ? a.second > b.second : a.first < b.first; });
    Json byType = Json::array();
    for (size_t i = 0; i < byCount.size() && i < 10; ++i)
        byType.push_back({ { "ext", byCount[i].first }, { "files", byCount[i].second } });
    std::vector<HostFileEntry> entries;
    try {
        entries = HostFiles(LocalHost::shared(), m_root).list(m_root);
    } catch (const HostError&) {
    }
    std::sort(entries.begin(), entries.end(),
        [](const HostFileEntry& a, const HostFileEntry& b) { return a.name < b.name; });
    Json top = Json::array();
    for (const HostFileEntry& entry : entries) {
        const QString& name = entry.name;
        // This also drops .env, which isIgnored can let through and the file count may include.
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const bool folder = entry.attributes.kind == HostFileKind::Directory;
        if (snapshot->rules().isIgnored(name, name, folder))
            continue;
        top.push_back(folder ? name + QLatin1Char('/') : name);
    }
    Json answer { { "root", m_root }, { "files", snapshot->files().size() }, { "truncated", snapshot->truncated() },
        { "top", std::move(top) }, { "byType", std::move(byType) } };
    if (Json manifests = LexicalContext::manifests(m_root); !manifests.empty())
        answer["manifests"] = std::move(manifests);
    return answer;
}

// Fuzzy match: a file is kept when the query's bytes occur in its haystack in order, gaps allowed.
// Each byte takes the first place after the previous one, so the score is that of the leftmost
// alignment. For "mc" in "src/main.cpp" m lands at 4 and c at 9, both after a separator and inside
// the name: 26 + 26, minus 12 / 8 = 1 for length, gives 51.
std::vector<LexicalFile> LexicalContext::matches(const QString& query, const std::vector<LexicalFile>& files, int limit)
{
    // Lower-cased like the haystack, and without inner spaces, so "Lexical Context" can match
    // LexicalContext.cpp.
    const QByteArray needle = lexicalTrimmedBlanks(query).toLower().remove(QLatin1Char(' ')).toUtf8();
    std::vector<LexicalFile> found;
    if (needle.isEmpty()) {
        for (size_t i = 0; i < files.size() && int(i) < limit; ++i)
            found.push_back(files[i]);
        return found;
    }
    struct Scored {
        size_t file;
        qsizetype score;
    };
    std::vector<Scored> scored;
    for (size_t f = 0; f < files.size(); ++f) {
        const QByteArray& haystack = files[f].haystack;
        if (haystack.size() < needle.size())
            continue;
        qsizetype score = 0;
        qsizetype from = 0;
        // Starting at -2 keeps a first hit at 0 from counting as consecutive, since previous + 1
        // is then -1.
        qsizetype previous = -2;
        bool matched = true;
        for (const char byte : needle) {
            const qsizetype at = haystack.indexOf(byte, from);
            if (at < 0) {
                matched = false;
                break;
            }
            score += at == previous + 1 ? 24 : 10;
            if (at == 0 || QByteArrayView(" -./_").contains(haystack[at - 1]))
                score += 9;
            if (at >= files[f].nameOffset)
                score += 7;
            previous = at;
            from = at + 1;
        }
        if (matched)
            scored.push_back({ f, score - haystack.size() / 8 });
    }
    // Equal scores put the shorter path first; the stable sort leaves remaining ties in file
    // order.
    std::stable_sort(scored.begin(), scored.end(), [&](const Scored& a, const Scored& b) {
        if (a.score != b.score)
            return a.score > b.score;
        return files[a.file].relativePath.size() < files[b.file].relativePath.size();
    });
    for (size_t i = 0; i < scored.size() && int(i) < limit; ++i)
        found.push_back(files[scored[i].file]);
    return found;
}

Json LexicalContext::find(const QStringList& queries, int limit) const
{
    QStringList kept = queries;
    kept.removeAll(QString());
    if (kept.isEmpty())
        throw Failure { QStringLiteral("find needs something to look for") };
    const std::shared_ptr<LexicalSnapshot> snapshot = LexicalIndexCache::shared().snapshot(m_root);
    Json results = Json::array();
    for (const QString& query : kept) {
        Json paths = Json::array();
        for (const LexicalFile& file : matches(query, snapshot->files(), limit))
            paths.push_back(file.relativePath);
        results.push_back({ { "query", echoedQuery(query) }, { "paths", std::move(paths) } });
    }
    return Json { { "results", std::move(results) } };
}

Json LexicalContext::search(const QStringList& words, int limit) const
{
    const QString query = words.join(QLatin1Char(' ')).trimmed();
    if (query.isEmpty())
        throw Failure { QStringLiteral("search needs a question or concept") };
    // Chunks name files by position in this snapshot's list, so index and files must come from the
    // same snapshot; holding it here keeps both alive if the cache replaces it.
    const std::shared_ptr<LexicalSnapshot> snapshot = LexicalIndexCache::shared().snapshot(m_root);
    const std::shared_ptr<const LexicalSearchIndex> index = snapshot->searchIndex();
    const std::vector<LexicalSearchIndex::Hit> hits = index->rank(LexicalRanking::tokens(query), limit);
    // Scores are reported as a percentage of the top hit: with a best of 4.0, a hit of 3.0 becomes
    // 75.
    const double best = hits.empty() ? 0 : hits.front().score;
    Json results = Json::array();
    for (const LexicalSearchIndex::Hit& hit : hits) {
        const LexicalSearchIndex::Chunk& chunk = index->chunks()[size_t(hit.chunk)];
        const LexicalFile& file = snapshot->files()[size_t(chunk.file)];
        // The file may have changed since it was indexed: a vanished one is skipped, so fewer than
        // limit results can come back.
        const std::optional<QString> text = LexicalRanking::readText(m_root, file.path);
        if (!text)
            continue;
        const QStringList lines = text->split(QLatin1Char('\n'));
        const int last = std::min(int(lines.size()), chunk.end);
        if (last < chunk.start)
            continue;
        results.push_back({ { "path", file.relativePath },
            { "lines", QString::number(chunk.start) + QLatin1Char('-') + QString::number(last) },
            { "score", best > 0 ? int(std::round(hit.score / best * 100)) : 0 },
            { "text", lines.mid(chunk.start - 1, last - chunk.start + 1).join(QLatin1Char('\n')) } });
    }
    return Json { { "query", echoedQuery(query) }, { "mode", "lexical" }, { "indexedChunks", index->chunks().size() },
        { "results", std::move(results) } };
}

QString LexicalContext::echoedQuery(const QString& query)
{
    const QString kept = text::leadingCharacters(query, 200);
    return kept.size() < query.size() ? kept + QStringLiteral("\u2026") : kept;
}

// "src/a.cpp:10-20" gives the path and {10, 20}. Anything that isn't two numbers joined by one
// hyphen, such as "a:b.txt", "a.cpp:7" or a number beyond int, leaves the whole argument as the
// path.
LexicalContext::Split LexicalContext::split(const QString& argument)
{
    const qsizetype colon = argument.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const QStringList parts = argument.mid(colon + 1).split(QLatin1Char('-'));
        if (parts.size() == 2 && !parts[0].isEmpty() && !parts[1].isEmpty()) {
            const std::optional<int> lower = lexicalInteger(parts[0]);
            const std::optional<int> upper = lexicalInteger(parts[1]);
            if (lower && upper)
                return { argument.left(colon), std::pair { *lower, *upper } };
        }
    }
    return { argument, std::nullopt };
}

// Each non-empty argument gets an entry of its own; an unreadable path or a bad range becomes an
// error there and doesn't end the others.
Json LexicalContext::read(const QStringList& paths) const
{
    QStringList kept = paths;
    kept.removeAll(QString());
    if (kept.isEmpty())
        throw Failure { QStringLiteral("read needs a path") };
    HostFiles project(LocalHost::shared(), m_root);
    // cleanPath gives both sides of the prefix test the same form and resolves ".." by text: with
    // root /p, "../q" becomes /q. Comparing against base plus '/' keeps /p-old from counting as
    // inside /p.
    const QString base = QDir::cleanPath(m_root);
    Json files = Json::array();
    for (const QString& argument : kept) {
        const Split parts = split(argument);
        const QString full = QDir::cleanPath(
            parts.path.startsWith(QLatin1Char('/')) ? parts.path : m_root + QLatin1Char('/') + parts.path);
        // Only the project's own regular files: none outside its folder, none through a link.
        const bool inside
            = full.startsWith(base == QLatin1String("/") ? base : base + QLatin1Char('/')) && full != base;
        std::optional<QString> text;
        try {
            if (inside)
                text = decodeUtf8(project.read(full));
        } catch (const HostError&) {
        }
        if (!text) {
            files.push_back({ { "path", parts.path }, { "error", "couldn't read it" } });
            continue;
        }
        const QStringList lines = text->split(QLatin1Char('\n'));
        // At least 1, since splitting an empty text gives one empty line; a closing newline also
        // adds one, so "a\nb\n" counts 3.
        const int total = int(lines.size());
        const int first = parts.range ? (parts.range->first < 2 ? 1 : parts.range->first) : 1;
        // The 200-line cap holds only when no range was asked for; a range is bounded just by the
        // file's end.
        const int last = parts.range ? std::min(parts.range->second, total) : std::min(total, 200);
        // Catches a start past the end, as 50-60 in a file of 40 lines, and a reversed range such
        // as 9-3.
        if (last < first) {
            files.push_back({ { "path", parts.path }, { "error", "no such lines" } });
            continue;
        }
        QStringList numbered;
        for (int n = first; n <= last; ++n)
            numbered.append(QString::number(n) + QLatin1Char('\t') + lines[n - 1]);
        files.push_back(
            { { "path", parts.path }, { "lines", QString::number(first) + QLatin1Char('-') + QString::number(last) },
                { "of", total }, { "text", numbered.join(QLatin1Char('\n')) } });
    }
    return Json { { "files", std::move(files) } };
}

Json LexicalContext::grep(const QString& pattern, const std::optional<QString>& suffix) const
{
    if (pattern.isEmpty())
        throw Failure { QStringLiteral("grep needs a pattern") };
    // PCRE2 stands in for ICU here; what fails to compile is matched literally.
    QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    // For example "foo(" is no valid expression and is searched as those four characters.
    if (!expression.isValid())
        expression = QRegularExpression(QRegularExpression::escape(pattern), QRegularExpression::CaseInsensitiveOption);
    if (!expression.isValid())
        throw Failure { QStringLiteral("grep couldn't use that pattern") };
    const std::shared_ptr<LexicalSnapshot> snapshot = LexicalIndexCache::shared().snapshot(m_root);
    // Just one leading star is dropped and the rest is compared as plain text, case included:
    // "*.cpp" becomes the ending ".cpp".
    QString tail = suffix.value_or(QString());
    if (tail.startsWith(QLatin1Char('*')))
        tail.remove(0, 1);
    Json found = Json::array();
    for (const LexicalFile& file : snapshot->files()) {
        if (found.size() >= size_t(grepCap))
            break;
        if (!tail.isEmpty() && !file.relativePath.endsWith(tail))
            continue;
        const std::optional<QString> text = LexicalRanking::readText(m_root, file.path);
        if (!text || !expression.match(*text).hasMatch())
            continue;
        const QStringList lines = text->split(QLatin1Char('\n'));
        // Each line is matched alone and adds one entry however many matches it holds.
        for (qsizetype i = 0; i < lines.size() && found.size() < size_t(grepCap); ++i)
            if (expression.match(lines[i]).hasMatch())
                found.push_back({ { "path", file.relativePath }, { "line", i + 1 },
                    { "text", text::leadingCharacters(lines[i], 200) } });
    }
    // Taken before found is moved into the reply.
    const size_t count = found.size();
    // 79 is grepCap - 1 and has to change with it; exactly 80 matches also report capped.
    return Json { { "pattern", echoedQuery(pattern) }, { "matches", std::move(found) }, { "count", count },
        { "capped", count > 79 } };
}

// Looks only directly in root, and lists the files in the order of the names here.
Json LexicalContext::manifests(const QString& root)
{
    Json manifests = Json::array();
    for (const char* name : { "package.json", "Package.swift", "pyproject.toml", "requirements.txt", "go.mod",
             "Cargo.toml", "Gemfile", "composer.json", "Podfile", "Makefile" }) {
        // A project's file: one linked out of the project, or a FIFO, is none.
        const std::optional<QString> text
            = readProjectText(root, root + QLatin1Char('/') + QLatin1String(name), manifestLimit);
        if (!text)
            continue;
        Json manifest { { "file", name } };
        if (QLatin1String(name) == QLatin1String("package.json")) {
            try {
                const Json package = parseJson(text->toUtf8());
                if (package.is_object() && !package.empty()) {
                    if (const auto scripts = package.find("scripts");
                        scripts != package.end() && scripts->is_object()) {
                        // Only script names go into the reply, not the commands they run.
                        std::vector<std::string> names;
                        for (auto it = scripts->begin(); it != scripts->end(); ++it)
                            names.push_back(it.key());
                        std::sort(names.begin(), names.end());
                        manifest["scripts"] = names;
                    }
                    if (const auto named = package.find("name"); named != package.end() && named->is_string())
                        manifest["name"] = *named;
                }
            } catch (const std::exception&) {
                // Listed without its details.
            }
        }
        manifests.push_back(std::move(manifest));
    }
    return manifests;
}

} // namespace mirovanti
