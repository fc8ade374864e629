/*
 * Keeps a project's memory as Markdown files under .mirovanti/memory and reads, adds and changes
 * them through a host. Loading lists the files, decodes and parses each, and returns them sorted
 * by id with duplicate ids refused; on the local host this goes through the shared LoadCache.
 * remember() builds on a load: it checks the new id, the entries to supersede and the cited
 * sources first, then writes the new file, and only then marks the old entries. New files go
 * through writeNew(), which never replaces one, while write() is for entries that already have a
 * file.
 */
#include "core/Memory/MemoryStore.h"

#include "core/Foundation/StoredFile.h"
#include "core/Harness/HarnessText.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Memory/MemoryLoadCache.h"
#include "core/Memory/MemoryVerify.h"
#include "core/Tasks/ProjectDirectory.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>

namespace mirovanti::MemoryStore {

namespace {

// Georgian headings for summary, decision, why and rejected alternatives. They are part of the
// stored format: projectSummary() finds its section by the exact first one and rememberedBody()
// writes the others, so a changed wording would no longer match files already on disk.
const QString summaryHeading = QStringLiteral("## შეჯამება");
const QString decisionHeading = QStringLiteral("## გადაწყვეტილება");
const QString whyHeading = QStringLiteral("## რატომ");
const QString rejectedHeading = QStringLiteral("## უარყოფილი ალტერნატივები");

// Only a definite Missing counts. For any other answer the caller goes on, and the listing or read
// that follows reports the trouble.
bool isMissing(BlockingProjectHost& host, const QString& path)
{
    return host.existence(path).kind == HostExistence::Kind::Missing;
}

// The relative paths of the memory files, in plain text order.
QStringList memoryPaths(const QString& projectPath, BlockingProjectHost& host)
{
    const QString memoryRoot = root(projectPath);
    HostFiles files(host, projectPath);
    QStringList paths;
    if (!isMissing(host, memoryRoot + QStringLiteral("/project.md")))
        paths << QStringLiteral("project.md");
    for (const QString& folder : {QStringLiteral("decisions"), QStringLiteral("facts")}) {
        const QString folderPath = memoryRoot + QLatin1Char('/') + folder;
        if (isMissing(host, folderPath))
            continue;
        for (const HostFileEntry& entry : files.list(folderPath))
            if (entry.name.endsWith(QLatin1String(".md")))
                paths << folder + QLatin1Char('/') + entry.name;
    }
    // Puts "decisions/…" before "facts/…" before "project.md", independent of locale and of the
    // order in which the host lists files.
    std::sort(paths.begin(), paths.end(),
        [](const QString& a, const QString& b) { return plainOrderKey(a) < plainOrderKey(b); });
    return paths;
}

std::vector<MemoryEntry> loadUncached(const QString& projectPath, BlockingProjectHost& host)
{
    const QString memoryRoot = root(projectPath);
    std::vector<MemoryEntry> entries;
    for (const QString& relative : memoryPaths(projectPath, host)) {
        // One file that is no entry (a FIFO, a link) is left out, not allowed to refuse the rest.
        std::optional<QString> text;
        try {
            text = fileText(memoryRoot + QLatin1Char('/') + relative, projectPath, host);
        } catch (const HostError&) {
            // Only host errors are skipped. Whatever parse() throws below is outside the try and
            // reaches the caller.
            continue;
        }
        if (text)
            entries.push_back(parse(*text, relative));
    }
    return sorted(std::move(entries));
}

// "project.md", or one ".md" file (not just ".md") directly in "decisions" or "facts".
void checkEntryPath(const QString& relativePath)
{
    // Splitting at every slash keeps deeper paths out: "decisions/a/b.md" and "decisions/../b.md"
    // both have three parts and are refused.
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    const bool valid = relativePath == QLatin1String("project.md")
        || (parts.size() == 2
            && (parts[0] == QLatin1String("decisions") || parts[0] == QLatin1String("facts"))
            && parts[1].endsWith(QLatin1String(".md")) && parts[1] != QLatin1String(".md"));
    if (!valid)
        throw Failure::invalid(relativePath);
}

// Writes a new entry's file without ever replacing one: the text goes to a
// temporary file that is then renamed into place only while nothing is there.
// An entry made meanwhile (by another process) fails with duplicate.
void writeNew(MemoryEntry entry, const QString& projectPath, BlockingProjectHost& host)
{
    checkEntryPath(entry.relativePath);
    entry.updated = today();
    const QString path = root(projectPath) + QLatin1Char('/') + entry.relativePath;
    const QFileInfo target(path);
    HostFiles files(host, projectPath);
    files.createDirectory(target.path(), true);
    // One left behind by a crash stays out of git's view.
    ProjectDirectory::ignoreRuntimeFiles(QFileInfo(root(projectPath)).path(), files);
    // Its name does not end in ".md", so no listing ever takes it for an entry.
    const QString temporary = target.path() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".new-")
        + QString::number(QRandomGenerator::global()->generate64(), 16);
    files.write(temporary, serialize(entry).toUtf8());
    try {
        // The entry appears under its real name in one step, so a reader that lists the folder
        // meanwhile does not find a half-written ".md" file.
        host.moveItemBlocking(temporary, path);
    } catch (const HostError& error) {
        try {
            host.removeItemBlocking(temporary);
        } catch (const HostError&) {
            // Left behind, it is never read as memory.
        }
        if (error.kind() == HostError::Kind::AlreadyExists)
            throw Failure::duplicate(entry.id);
        // The inner handler has ended by now, so this rethrows the error of the move, not one from
        // removing the temporary file.
        throw;
    }
}

// A fact starts with its bare text and gets a heading only for parts that have content. A decision
// has all three headings, so the rejected one stands there with nothing below it when no
// alternatives were given.
QString rememberedBody(const RememberRequest& request)
{
    if (request.kind == MemoryKind::fact) {
        QString body = request.decision;
        if (!request.why.isEmpty())
            body += QStringLiteral("\n\n") + whyHeading + QLatin1Char('\n') + request.why;
        if (request.rejected && !request.rejected->isEmpty())
            body += QStringLiteral("\n\n") + rejectedHeading + QLatin1Char('\n') + *request.rejected;
        return body;
    }
    return decisionHeading + QLatin1Char('\n') + request.decision + QStringLiteral("\n\n") + whyHeading
        + QLatin1Char('\n') + request.why + QStringLiteral("\n\n") + rejectedHeading + QLatin1Char('\n')
        + request.rejected.value_or(QString());
}

// Lower-case runs of ASCII letters and digits.
QStringList slugWords(const QString& text)
{
    // Every other character ends a word, accented letters included: "Qt6-Widgets, v2" gives "qt6",
    // "widgets", "v2".
    QStringList words;
    QString word;
    for (QChar c : text.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            word += c;
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    // The loop stores a word only when a separator follows, so one that runs to the end of the
    // text is added here.
    if (!word.isEmpty())
        words << word;
    return words;
}

} // namespace

// ---- Shared with the load cache ---------------------------------------------------

QByteArray plainOrderKey(const QString& text)
{
    // UTF-8 bytes order like the Unicode scalars they encode.
    return text.normalized(QString::NormalizationForm_C).toUtf8();
}

// Each key is computed once and kept beside its entry, so sorting does not normalize ids again at
// every comparison.
std::vector<MemoryEntry> sorted(std::vector<MemoryEntry> entries)
{
    std::vector<std::pair<QByteArray, MemoryEntry>> keyed;
    keyed.reserve(entries.size());
    for (MemoryEntry& entry : entries)
        keyed.emplace_back(plainOrderKey(entry.id), std::move(entry));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // After sorting, equal keys are neighbours, so one pass finds them. Keys are normalized, so an
    // accented letter written as one character and as letter plus accent counts as the same id.
    if (std::adjacent_find(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first == b.first; })
        != keyed.end())
        throw Failure::invalid(QStringLiteral("Duplicate memory ids"));
    entries.clear();
    for (auto& [key, entry] : keyed)
        entries.push_back(std::move(entry));
    return entries;
}

// Host errors from the read go to the caller. An empty result means the bytes were read but are
// not valid UTF-8, and the file has been offered to setAsideUnreadable().
std::optional<QString> fileText(const QString& path, const QString& projectPath, BlockingProjectHost& host)
{
    std::optional<QString> decoded = decodeUtf8(HostFiles(host, projectPath).read(path, entryLimit));
    // Such a file costs only itself; kept aside, it no longer ends in ".md".
    if (!decoded)
        setAsideUnreadable(path, QStringLiteral("a memory file"), [&host](const QString& from, const QString& to) {
            // The mover answers with false and does not throw, so a file that cannot be moved does
            // not turn a read into a failure.
            try {
                host.moveItemBlocking(from, to);
                return true;
            } catch (const HostError&) {
                return false;
            }
        });
    return decoded;
}

// ---- The store --------------------------------------------------------------------

QString root(const QString& projectPath)
{
    return projectPath + QStringLiteral("/.mirovanti/memory");
}

// An Error while listing counts as having no memory; callers cannot tell the two apart.
bool exists(const QString& projectPath, BlockingProjectHost& host)
{
    try {
        return !memoryPaths(projectPath, host).isEmpty();
    } catch (const Error&) {
        return false;
    }
}

std::vector<MemoryEntry> load(const QString& projectPath, BlockingProjectHost& host)
{
    // Other hosts are read afresh on each call, as the cache is used for this machine's files
    // only.
    if (dynamic_cast<LocalHost*>(&host))
        return LoadCache::shared().load(projectPath, host);
    return loadUncached(projectPath, host);
}

QStringList leftOut(const QString& projectPath)
{
    return LoadCache::shared().leftOut(projectPath);
}

std::optional<MemoryEntry> read(const QString& id, const QString& projectPath, BlockingProjectHost& host)
{
    // load() returns its own vector, so moving the match out of it takes nothing from the cache.
    for (MemoryEntry& entry : load(projectPath, host))
        if (entry.id == id)
            return std::move(entry);
    return std::nullopt;
}

// Replaces the file at the entry's path and stamps today's date on a copy, so the caller's entry
// keeps its old `updated` value.
void write(const MemoryEntry& entry, const QString& projectPath, BlockingProjectHost& host)
{
    checkEntryPath(entry.relativePath);
    MemoryEntry written = entry;
    written.updated = today();
    const QString path = root(projectPath) + QLatin1Char('/') + entry.relativePath;
    HostFiles files(host, projectPath);
    files.createDirectory(QFileInfo(path).path(), true);
    files.write(path, serialize(written).toUtf8());
}

// A title of plain ASCII supplies the words itself: "Use Qt 6!" becomes "use-qt-6". With any other
// character in it the tags are used, so that a title in another script does not shrink to its few
// Latin fragments.
QString slug(const QString& title, const QStringList& tags)
{
    QStringList words;
    if (std::any_of(title.begin(), title.end(), [](QChar c) { return c.unicode() > 0x7f; })) {
        for (const QString& tag : tags)
            words << slugWords(tag);
        // Three words, not three tags: "UI kit", "motion" and "web" give "ui-kit-motion".
        words = words.mid(0, 3);
    } else {
        words = slugWords(title);
    }
    // Whole words up to the limit, so a long title makes a file name the file system takes.
    QString joined;
    for (const QString& word : words) {
        // The hyphen counts only between words: "use-qt" followed by "6" grows to 6 + 1 + 1 = 8
        // characters.
        const qsizetype grown = joined.size() + (joined.isEmpty() ? 0 : 1) + word.size();
        if (grown > slugLimit) {
            // A first word that is too long by itself is cut, since stopping here would leave
            // nothing. A later one is dropped together with all that follow it.
            if (joined.isEmpty())
                joined = word.left(slugLimit);
            break;
        }
        joined += (joined.isEmpty() ? QString() : QStringLiteral("-")) + word;
    }
    // Reached when no ASCII letter or digit was found. A second such entry fails as a duplicate in
    // remember() unless it brings its own slug.
    return joined.isEmpty() ? QStringLiteral("memory") : joined;
}

// All checks that can refuse the request come before the first write, so an unknown superseded id
// or a missing source leaves the memory files as they were.
MemoryEntry remember(const RememberRequest& request, const QString& projectPath, BlockingProjectHost& host)
{
    const QString id = request.kind == MemoryKind::project ? QStringLiteral("project")
                                                           : request.slug.value_or(slug(request.title, request.tags));
    // Accepts "motion-not-gsap" and refuses "Motion", "a--b", "-a" and empty text. The id becomes
    // part of a path below, and this form keeps slashes and dots out of it.
    static const QRegularExpression idForm(QStringLiteral("^[a-z0-9]+(?:-[a-z0-9]+)*$"));
    if (!idForm.match(id).hasMatch())
        throw Failure::invalid(id);
    const QString relativePath = request.kind == MemoryKind::decision ? QStringLiteral("decisions/") + id + QStringLiteral(".md")
        : request.kind == MemoryKind::fact                            ? QStringLiteral("facts/") + id + QStringLiteral(".md")
                                                                      : QStringLiteral("project.md");

    const std::vector<MemoryEntry> entries = load(projectPath, host);
    // Ids are unique over all kinds: a fact named "x" blocks a decision "x" although their folders
    // differ. writeNew() checks again at the file itself, for an entry made after this load.
    if (std::any_of(entries.begin(), entries.end(),
            [&](const MemoryEntry& entry) { return entry.id == id || entry.relativePath == relativePath; }))
        throw Failure::duplicate(id);
    // Copies, to be changed and written back once the new entry is in place.
    std::vector<MemoryEntry> superseded;
    for (const QString& oldID : request.supersedes) {
        const auto found = std::find_if(
            entries.begin(), entries.end(), [&](const MemoryEntry& entry) { return entry.id == oldID; });
        if (found == entries.end())
            throw Failure::missing(oldID);
        superseded.push_back(*found);
    }

    MemoryEntry entry;
    for (const QString& source : request.sources) {
        const auto file = MemoryVerify::citedFile(projectPath, source);
        // The hash records the content the entry was based on, which gives a later check something
        // to compare with. A source that cannot be resolved or hashed refuses the whole request.
        const auto blob = file ? MemoryVerify::blobSHA(*file) : std::nullopt;
        if (!blob)
            throw Failure::missing(source);
        entry.sources.push_back(MemoryFileSource {source, *blob});
    }
    // Optional: in a folder without git or without a commit, git() gives nothing and the entry is
    // stored without a commit source.
    if (const auto commit = git({QStringLiteral("rev-parse"), QStringLiteral("--short"), QStringLiteral("HEAD")},
            projectPath, host))
        entry.sources.push_back(MemoryCommitSource {*commit});

    entry.id = id;
    entry.kind = request.kind;
    entry.title = request.title;
    entry.status = MemoryStatus::active;
    entry.date = entry.updated = today();
    entry.tags = request.tags;
    entry.supersedes = request.supersedes;
    entry.factKind = request.factKind;
    entry.body = rememberedBody(request);
    entry.relativePath = relativePath;
    // Must come before the old entries are marked. If it fails, for example as a duplicate, they
    // stay active and do not point to an id that was never stored.
    writeNew(entry, projectPath, host);

    for (MemoryEntry& old : superseded) {
        old.status = MemoryStatus::superseded;
        old.supersededBy = id;
        write(old, projectPath, host);
    }
    return entry;
}

// An unreadable file, or one without the summary heading, gives none; a heading with nothing below
// it gives empty text.
std::optional<QString> projectSummary(const QString& projectPath, BlockingProjectHost& host)
{
    std::optional<QString> stored;
    try {
        stored = fileText(root(projectPath) + QStringLiteral("/project.md"), projectPath, host);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!stored)
        return std::nullopt;
    const QString file = *stored;
    QString body = file;
    try {
        body = parse(file, QStringLiteral("project.md")).body;
    } catch (const Error&) {
        // Without a readable front matter the section is looked for in the raw text.
    }
    const QStringList lines = body.split(QLatin1Char('\n'));
    const auto heading = std::find_if(lines.begin(), lines.end(),
        [](const QString& line) { return text::trimmedWhiteSpace(line) == summaryHeading; });
    if (heading == lines.end())
        return std::nullopt;
    QStringList section;
    for (auto line = heading + 1; line != lines.end(); ++line) {
        // The blank after the marks matters: "# " and "## " end the section, while a "### "
        // heading inside it stays part of the summary.
        if (line->startsWith(QLatin1String("## ")) || line->startsWith(QLatin1String("# ")))
            break;
        section << *line;
    }
    return text::leadingCharacters(section.join(QLatin1Char('\n')).trimmed(), 800);
}

// Gives the trimmed output, or none for each way it can fail: the host throws, git exits with a
// status other than 0, or the output is blank or not UTF-8. Callers need no error handling of
// their own.
std::optional<QString> git(const QStringList& arguments, const QString& folder, BlockingProjectHost& host)
{
    HostGitResult result;
    try {
        result = host.gitBlocking(arguments, folder, {});
    } catch (const Error&) {
        return std::nullopt;
    }
    if (result.exitCode != 0)
        return std::nullopt;
    const auto output = decodeUtf8(result.stdout);
    if (!output || output->trimmed().isEmpty())
        return std::nullopt;
    return output->trimmed();
}

} // namespace mirovanti::MemoryStore
