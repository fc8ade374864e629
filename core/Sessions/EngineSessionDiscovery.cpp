/*
 * Finds the conversations that engine command line tools left on disk and describes each as a
 * DiscoveredSession. discover picks the scanner for a home's provider; the scanners filter by
 * project and id, take the basic record from fromFacts and then refine title, model and times from
 * what the transcript says. sessions merges the results of several homes, while locate looks for
 * one id in one home. JSON lines are read through the bounded reader lines, and agy databases are
 * searched as raw bytes, with the answers shared between threads in a locked cache.
 */
#include "core/Sessions/EngineSessionDiscovery.h"

#include "core/Foundation/SupportFiles.h"
#include "core/Harness/HarnessText.h"
#include "core/Sessions/EngineSessionHomes.h"
#include "core/Sessions/GeminiSessionIndex.h"
#include "core/Sessions/SessionJSONLines.h"
#include "core/Sessions/SessionTitle.h"

#include <QByteArrayMatcher>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <mutex>

namespace mirovanti::EngineSessionDiscovery {

namespace {

constexpr qint64 lineChunk = 0x10000;
// Bounds both the longest line that lines delivers and the piece claudeTail reads from the end of
// a transcript.
constexpr qint64 longestLine = 262144;
constexpr qint64 unlimited = std::numeric_limits<qint64>::max();
// A chat kept as one JSON document is parsed whole, so an outsized one is passed over.
constexpr qint64 longestChatDocument = qint64(64) << 20;

// A missing key, a value of another type and a non-object all give none. Callers therefore compare
// the result with a literal directly, as none never equals one.
std::optional<QString> discoveredString(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get_ref<const std::string&>());
}

// The pointer leads into the given object and is valid only as long as that object; a visitor of
// lines must copy what it wants to keep.
const Json* discoveredObject(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

std::optional<QDateTime> discoveredDate(const Json& object, const char* key)
{
    const auto text = discoveredString(object, key);
    return text ? parseInternetDate(*text) : std::nullopt;
}

QString contentText(const Json& object)
{
    const auto it = object.find("content");
    return SessionJSONLines::messageText(it == object.end() ? nullptr : &*it);
}

// A session's working folder belongs to the requested project.
bool matchesProject(const QString& cwd, const std::optional<QString>& project)
{
    // Without a project every folder matches. Both sides are canonicalised, so different spellings
    // count as equal when canonicalPath maps them to one.
    return !project || EngineSessionHomes::canonicalPath(cwd) == EngineSessionHomes::canonicalPath(*project);
}

QStringList children(const QString& folder)
{
    QStringList entries;
    const QDir dir(folder);
    for (const QString& name : supportFolderNames(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        entries << EngineSessionHomes::standardizedPath(dir.filePath(name));
    // Sorting makes the scan order independent of the order in which the file system lists
    // entries.
    entries.sort();
    return entries;
}

// The common record from the transcript's file facts; none for a missing or
// empty transcript.
std::optional<DiscoveredSession> fromFacts(const EngineSessionHome& home, const QString& cliID, const QString& transcript,
                                           QStringList files, const QString& cwd)
{
    const QFileInfo info(transcript);
    if (!info.exists() || info.size() < 1)
        return std::nullopt;
    DiscoveredSession session;
    session.provider = home.provider;
    session.cliID = cliID;
    session.home = home;
    session.transcript = transcript;
    session.files = std::move(files);
    session.cwd = cwd;
    // A file without a valid time is dated to the distant past, so it loses against any dated
    // copy.
    session.modified = info.lastModified().isValid() ? info.lastModified().toUTC() : distantPast();
    // Not every file system records a birth time; the modification time stands in for it.
    session.created = info.birthTime().isValid() ? info.birthTime().toUTC() : session.modified;
    session.byteSize = info.size();
    return session;
}

// Puts the later session first, then the larger, then the one with the smaller key. Equal sessions
// with equal keys are not newer than each other, which std::sort and std::min_element need from a
// comparison.
bool newer(const DiscoveredSession& a, const DiscoveredSession& b, const QString& aKey, const QString& bKey)
{
    if (a.modified != b.modified)
        return a.modified > b.modified;
    if (a.byteSize != b.byteSize)
        return a.byteSize > b.byteSize;
    return aKey < bKey;
}

// ---- Claude Code ---------------------------------------------------------------

std::optional<DiscoveredSession> inspectClaude(const EngineSessionHome& home, const QString& transcript,
                                               const std::optional<QString>& project, const std::optional<QString>& id)
{
    // Only the last suffix is removed: "a.b.jsonl" gives "a.b". The id is compared before the
    // transcript is opened, so other files cost no read.
    const QString cliID = QFileInfo(transcript).completeBaseName();
    if (id && *id != cliID)
        return std::nullopt;
    const auto start = claudeStart(transcript);
    if (!start || !matchesProject(start->cwd, project))
        return std::nullopt;
    QStringList files {transcript};
    // Files belonging to the session may sit in a folder beside the transcript that bears its id:
    // "x/abc.jsonl" goes with "x/abc". A symbolic link in that place is not followed.
    const QFileInfo sidecar(QFileInfo(transcript).path() + QLatin1Char('/') + cliID);
    if (sidecar.isDir() && !sidecar.isSymLink())
        files += regularFiles(sidecar.filePath());
    auto session = fromFacts(home, cliID, transcript, files, start->cwd);
    if (!session)
        return std::nullopt;
    session->isThread = start->isThread;
    const ClaudeTail tail = claudeTail(transcript);
    session->title = tail.title;
    // The last time written in the transcript takes precedence over the file time, which copying
    // or touching the file would change.
    if (tail.lastActivity)
        session->modified = *tail.lastActivity;
    // Without a title in the tail, the transcript is read from the top until a user message yields
    // one. The visitor returns false at that point, which ends the reading; a message without a
    // usable title lets it go on.
    if (!session->title)
        lines(transcript, unlimited, [&](const Json& object) {
            const Json* message = discoveredObject(object, "message");
            if (discoveredString(object, "type") != QLatin1String("user") || !message)
                return true;
            session->title = SessionTitle::fallback(contentText(*message));
            return !session->title;
        });
    session->entrypoint = start->entrypoint;
    session->model = start->model;
    if (start->started)
        session->created = *start->started;
    return session;
}

void discoverClaude(const EngineSessionHome& home, const std::optional<QString>& project,
                    const std::optional<QString>& id, std::vector<DiscoveredSession>& found)
{
    const QString projects = home.path + QStringLiteral("/projects");
    const auto scan = [&](const QString& folder) {
        for (const QString& entry : children(folder))
            if (QFileInfo(entry).suffix() == QLatin1String("jsonl"))
                if (auto session = inspectClaude(home, entry, project, id))
                    found.push_back(std::move(*session));
    };
    const auto scanAll = [&] {
        for (const QString& folder : children(projects))
            scan(folder);
    };
    if (!project) {
        scanAll();
        return;
    }
    QStringList candidates {*project, EngineSessionHomes::canonicalPath(*project),
                            EngineSessionHomes::standardizedPath(*project)};
    // The loop runs over a copy because it appends to the list. Dropping the 8 characters of
    // "/private" turns "/private/tmp/x" into "/tmp/x", so a folder named after the short spelling
    // is found too.
    for (const QString& path : QStringList(candidates))
        if (path.startsWith(QLatin1String("/private/var/")) || path.startsWith(QLatin1String("/private/tmp/")))
            candidates << path.mid(8);
    QStringList slugs;
    for (const QString& path : candidates)
        slugs << claudeSlug(path);
    // Several spellings can lead to one slug; without this step its folder would be scanned twice
    // and its sessions reported twice.
    slugs.removeDuplicates();
    slugs.sort();
    if (id) {
        // The file name follows from slug and id, so each candidate is tested directly instead of
        // listing the folder.
        for (const QString& slug : slugs) {
            const QString file = projects + QLatin1Char('/') + slug + QLatin1Char('/') + *id + QStringLiteral(".jsonl");
            if (QFileInfo::exists(file))
                if (auto session = inspectClaude(home, EngineSessionHomes::standardizedPath(file), project, id))
                    found.push_back(std::move(*session));
        }
        // discover passes in a fresh vector, so empty means that the direct tests gave nothing.
        // The full scan then finds a transcript filed under another folder name; inspectClaude
        // still checks its recorded folder against the project.
        if (found.empty())
            scanAll();
        return;
    }
    // A slug is not unique: "/a/b" and "/a-b" both give "-a-b". The working folder recorded in
    // each transcript separates them in inspectClaude.
    for (const QString& slug : slugs)
        scan(projects + QLatin1Char('/') + slug);
}

// ---- Codex ---------------------------------------------------------------------

void discoverCodex(const EngineSessionHome& home, const std::optional<QString>& project,
                   const std::optional<QString>& id, std::vector<DiscoveredSession>& found)
{
    for (const char* folder : {"sessions", "archived_sessions"}) {
        for (const QString& file : regularFiles(home.path + QLatin1Char('/') + QLatin1String(folder))) {
            // The name test spares opening files that cannot match. It is only a suffix test, so
            // the id inside the file is compared in full further down.
            if (QFileInfo(file).suffix() != QLatin1String("jsonl")
                || (id && !file.endsWith(*id + QStringLiteral(".jsonl"))))
                continue;
            std::optional<Json> meta;
            // Looks for the first session_meta line within the first 1 MiB; a file without one
            // there is passed over.
            lines(file, 1048576, [&](const Json& object) {
                const Json* payload = discoveredObject(object, "payload");
                if (discoveredString(object, "type") != QLatin1String("session_meta") || !payload)
                    return true;
                // Copied, since the parsed line ends with this call.
                meta = *payload;
                return false;
            });
            if (!meta)
                continue;
            const auto cliID = discoveredString(*meta, "id");
            const auto cwd = discoveredString(*meta, "cwd");
            if (!cliID || (id && *id != *cliID) || !cwd || !matchesProject(*cwd, project))
                continue;
            auto session = fromFacts(home, *cliID, file, {file}, *cwd);
            if (!session)
                continue;
            bool seen = false;
            // Starts again from the top, this time within 2 MiB, and stops once the metadata line,
            // a title and a model have been met. Until then each turn_context replaces the model,
            // so when the title comes late the most recent model read by then remains.
            lines(file, 2097152, [&](const Json& object) {
                const Json* payload = discoveredObject(object, "payload");
                if (!payload)
                    return true;
                const auto type = discoveredString(object, "type");
                if (type == QLatin1String("session_meta"))
                    seen = true;
                else if (type == QLatin1String("turn_context"))
                    session->model = discoveredString(*payload, "model");
                else if (type == QLatin1String("response_item") && !session->title
                         && discoveredString(*payload, "role") == QLatin1String("user"))
                    session->title = SessionTitle::fallback(contentText(*payload));
                return !(seen && session->title && session->model);
            });
            session->entrypoint = discoveredString(*meta, "source");
            if (const auto created = discoveredDate(*meta, "timestamp"))
                session->created = *created;
            found.push_back(std::move(*session));
        }
    }
}

// ---- Gemini CLI chat files and agy conversations --------------------------------

std::optional<GeminiSessionIndex::Document> readChat(const QString& path)
{
    GeminiSessionIndex::Document document;
    const QString suffix = QFileInfo(path).suffix();
    if (suffix == QLatin1String("json")) {
        // A .json chat is one document and is applied in one go, whereas the .jsonl form further
        // down builds the document up line by line.
        const std::optional<QByteArray> bytes = readRegularFile(path, longestChatDocument);
        if (!bytes)
            return std::nullopt;
        const Json object = Json::parse(bytes->constData(), bytes->constData() + bytes->size(), nullptr, false);
        if (!object.is_object())
            return std::nullopt;
        document.apply(object);
        return document;
    }
    // lines reports no error, so an unreadable file would otherwise come back as an empty document
    // instead of none.
    if (suffix != QLatin1String("jsonl") || !QFileInfo(path).isReadable())
        return std::nullopt;
    lines(path, unlimited, [&](const Json& object) {
        document.apply(object);
        return true;
    });
    return document;
}

void discoverGeminiChats(const EngineSessionHome& home, const std::optional<QString>& project,
                         const std::optional<QString>& id, std::vector<DiscoveredSession>& found)
{
    static const QRegularExpression breaks(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    for (const QString& entry : children(home.path + QStringLiteral("/.gemini/tmp"))) {
        // This file names the project a chat folder belongs to. Without it, or when it is blank,
        // the chats cannot be assigned to a project and are left out.
        const std::optional<QByteArray> rootFile = readRegularFile(entry + QStringLiteral("/.project_root"));
        if (!rootFile)
            continue;
        const QString root = QString::fromUtf8(*rootFile).trimmed();
        if (root.isEmpty() || !matchesProject(root, project))
            continue;
        for (const QString& chat : children(entry + QStringLiteral("/chats"))) {
            if (!QFileInfo(chat).fileName().startsWith(QLatin1String("session-")))
                continue;
            const auto document = readChat(chat);
            if (!document)
                continue;
            const auto cliID = discoveredString(document->fields, "sessionId");
            if (!cliID || (id && *id != *cliID))
                continue;
            auto session = fromFacts(home, *cliID, chat, {chat}, root);
            if (!session)
                continue;
            for (const Json& message : document->messages) {
                if (discoveredString(message, "type") != QLatin1String("user"))
                    continue;
                // Takes the first line of the cleaned text, where vertical tab, form feed and the
                // Unicode line separators end a line as well. When that line is empty, the next
                // user message is tried.
                const QString first = SessionTitle::clean(contentText(message)).section(breaks, 0, 0);
                if (!first.isEmpty()) {
                    session->title = text::leadingCharacters(first, 60);
                    break;
                }
            }
            // Walks backwards, so the model is that of the latest message naming one.
            for (auto it = document->messages.rbegin(); it != document->messages.rend() && !session->model; ++it)
                session->model = discoveredString(*it, "model");
            if (const auto started = discoveredDate(document->fields, "startTime"))
                session->created = *started;
            // The later of the two times wins; a missing or unreadable lastUpdated counts as the
            // distant past and leaves the file time in place.
            session->modified
                = std::max(discoveredDate(document->fields, "lastUpdated").value_or(distantPast()), session->modified);
            found.push_back(std::move(*session));
        }
    }
}

void discoverAgy(const EngineSessionHome& home, const std::optional<QString>& project, const std::optional<QString>& id,
                 const QSet<QString>& known, std::vector<DiscoveredSession>& found)
{
    const QString store = home.path + QStringLiteral("/.gemini/antigravity-cli");
    QSet<QString> ids = known;
    // Databases are searched only when listing a project. A lookup by id relies on the caller
    // having put that id into known, as locate does. Ids already known skip the search, which may
    // have to read a whole database.
    if (!id && project)
        for (const QString& entry : children(store + QStringLiteral("/conversations"))) {
            const QFileInfo info(entry);
            if (info.suffix() != QLatin1String("db") || ids.contains(info.completeBaseName()))
                continue;
            if (databaseMentionsWorkspace(entry, *project))
                ids.insert(info.completeBaseName());
        }
    // The order of a set is unspecified; sorting gives the same result on each run.
    QStringList ordered(ids.begin(), ids.end());
    ordered.sort();
    for (const QString& cliID : ordered) {
        // The id becomes part of the paths below, so one that is no plain file name is dropped
        // before any path is built.
        if (!safeID(cliID))
            continue;
        const QString brain = store + QStringLiteral("/brain/") + cliID;
        if (QFileInfo(brain).isSymLink())
            continue; // its transcript lies outside the home
        const QString transcript = brain + QStringLiteral("/.system_generated/logs/transcript.jsonl");
        QStringList files = regularFiles(brain);
        const QString database = store + QStringLiteral("/conversations/") + cliID + QStringLiteral(".db");
        // SQLite keeps recent writes in the "-wal" file and its index in "-shm". Both belong to
        // the conversation when they exist.
        for (const QString& file : {database, database + QStringLiteral("-wal"), database + QStringLiteral("-shm")})
            if (const QFileInfo info(file); info.isFile() && !info.isSymLink())
                files << file;
        // No working folder is read from the transcript here: the requested project is taken over,
        // or an empty string without one. An id whose transcript is missing or empty gives no
        // session.
        auto session = fromFacts(home, cliID, transcript, files, project.value_or(QString()));
        if (!session)
            continue;
        // A conversation is as recent as its most recently written file, so a change to the
        // database alone also moves it forward.
        for (const QString& file : files) {
            const QDateTime modified = QFileInfo(file).lastModified();
            if (modified.isValid())
                session->modified = std::max(session->modified, modified.toUTC());
        }
        found.push_back(std::move(*session));
    }
}

std::vector<DiscoveredSession> discover(const EngineSessionHome& home, const std::optional<QString>& project,
                                        const std::optional<QString>& id, const QSet<QString>& known)
{
    std::vector<DiscoveredSession> found;
    switch (home.provider) {
    case HarnessProvider::claude:
        discoverClaude(home, project, id, found);
        break;
    case HarnessProvider::codex:
        discoverCodex(home, project, id, found);
        break;
    case HarnessProvider::gemini:
        discoverGeminiChats(home, project, id, found);
        discoverAgy(home, project, id, known, found);
        break;
    }
    return found;
}

// ---- agy conversation databases -----------------------------------------------------

struct WorkspaceMatchKey {
    // Size and time are part of the key, so a changed database is searched anew instead of getting
    // its old answer. The canonical project is kept beside the given one because a link in the
    // path may later lead elsewhere.
    QString path;
    qint64 size = 0;
    QDateTime modified;
    QString project;
    QString canonicalProject;

    friend bool operator==(const WorkspaceMatchKey&, const WorkspaceMatchKey&) = default;
};

size_t qHash(const WorkspaceMatchKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.path, key.size, key.modified, key.project, key.canonicalProject);
}

// Remembers whether a database mentions a project. Both methods take the lock and answer returns a
// copy, so no reference into the hash leaves it.
class WorkspaceMatchCache {
public:
    std::optional<bool> answer(const WorkspaceMatchKey& key)
    {
        std::lock_guard guard(m_lock);
        const auto it = m_values.constFind(key);
        return it == m_values.constEnd() ? std::nullopt : std::optional<bool>(*it);
    }

    void store(bool value, const WorkspaceMatchKey& key)
    {
        std::lock_guard guard(m_lock);
        // A full cache is emptied as a whole when a new key arrives; replacing the value of a key
        // already held does not trigger this. Lost answers cost only another search.
        if (m_values.size() >= capacity && !m_values.contains(key))
            m_values.clear();
        m_values.insert(key, value);
    }

private:
    static constexpr qsizetype capacity = 4096;
    std::mutex m_lock;
    QHash<WorkspaceMatchKey, bool> m_values;
};

WorkspaceMatchCache& workspaceMatches()
{
    // Created on first use, which the language makes thread-safe, and never destroyed, so it stays
    // usable while other static objects are torn down at exit.
    static auto* cache = new WorkspaceMatchCache;
    return *cache;
}

// Searches the raw bytes for the workspace path right after a known label and followed by an end
// mark. None means that the file could not be read through, which the caller must keep apart from
// a plain no.
std::optional<bool> scanDatabase(const QString& database, const QString& workspace)
{
    QSet<QString> forms {EngineSessionHomes::standardizedPath(workspace), EngineSessionHomes::canonicalPath(workspace)};
    for (const QString& path : QSet<QString>(forms))
        if (path.startsWith(QLatin1String("/var/")) || path.startsWith(QLatin1String("/tmp/"))) {
            // The reverse of the step in discoverClaude: "/tmp/x" is also searched for as
            // "/private/tmp/x", provided both lead to the same canonical path. The loop runs over
            // a copy because it inserts into the set.
            const QString prefixed = QStringLiteral("/private") + path;
            if (EngineSessionHomes::canonicalPath(prefixed) == EngineSessionHomes::canonicalPath(path))
                forms.insert(prefixed);
        }
    // Each path is searched for once and the labels are checked before it:
    // one pass per path rather than one per label keeps a large database cheap.
    static const QByteArray labels[] = {"Command Working Directory: ", "Active Workspaces:\n- ",
                                        "Active Workspaces:\\n- ", "Active Workspaces:\r\n- "};
    qsizetype longestLabel = 0;
    for (const QByteArray& label : labels)
        longestLabel = std::max(longestLabel, label.size());
    std::vector<QByteArrayMatcher> paths;
    qsizetype overlap = 0;
    for (const QString& path : forms) {
        paths.emplace_back(path.toUtf8());
        // Enough bytes to hold the longest label and path together. The longest label has 27
        // bytes, so for "/work/app" with 9 the overlap is 36.
        overlap = std::max(overlap, longestLabel + paths.back().pattern().size());
    }
    const auto labelled = [&](const QByteArray& buffer, qsizetype at) {
        for (const QByteArray& label : labels)
            if (at >= label.size() && QByteArrayView(buffer).sliced(at - label.size(), label.size()) == label)
                return true;
        return false;
    };

    // Each piece is searched with the end of the one before it; an empty piece is the file's end.
    QByteArray buffer;
    std::optional<bool> found;
    const auto search = [&](const QByteArray& chunk) {
        buffer += chunk;
        for (const QByteArrayMatcher& path : paths)
            for (qsizetype at = path.indexIn(buffer); at >= 0; at = path.indexIn(buffer, at + 1)) {
                if (!labelled(buffer, at))
                    continue;
                const qsizetype after = at + path.pattern().size();
                // The path reaches the end of the buffer, so the byte after it is still unknown.
                // The hit is left to the next round, where the kept overlap shows it again with
                // its label; only at the end of the file does it count as it is.
                if (after == buffer.size()) {
                    if (chunk.isEmpty())
                        found = true;
                    continue;
                }
                const char next = buffer[after];
                // One of these must follow, or the path is merely the start of a longer one:
                // "/work/app" must not match "/work/app2". The backslash covers text in which a
                // line break or quote is itself escaped.
                if (next == '\n' || next == '\r' || next == '"' || next == '\'' || next == '\\')
                    found = true;
            }
        if (found)
            return false;
        // Trimming after the search keeps memory near one piece plus the overlap, however large
        // the database is.
        if (buffer.size() > overlap)
            buffer = buffer.right(overlap);
        return true;
    };
    if (!readSupportFileInPieces(database, 0, lineChunk, search))
        return std::nullopt;
    // The empty piece settles a path that ends exactly at the last byte of the file.
    if (!found)
        search(QByteArray());
    return found.value_or(false);
}

} // namespace

QStringList regularFiles(const QString& folder)
{
    QStringList files;
    // A linked folder gives an empty list, and linked files are left out below, so the result
    // names only files that are not links themselves.
    if (QFileInfo(folder).isSymLink())
        return files;
    for (const QFileInfo& info :
         supportEntriesBelow(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (info.isFile() && !info.isSymLink())
            files << EngineSessionHomes::standardizedPath(info.filePath());
    }
    files.sort();
    return files;
}

QString claudeSlug(const QString& path)
{
    // As the CLI names the folder: per UTF-16 unit, so an accented letter is
    // one "-" and a letter outside the BMP two.
    QString slug = path;
    for (QChar& unit : slug) {
        // "/Users/a b" becomes "-Users-a-b". The mapping cannot be reversed, so a slug serves to
        // find folders and does not prove which project they hold.
        const char16_t c = unit.unicode();
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (!kept)
            unit = QLatin1Char('-');
    }
    return slug;
}

std::optional<ClaudeStart> claudeStart(const QString& transcript)
{
    std::optional<ClaudeStart> start;
    // The first line with a non-empty cwd supplies all the facts together; lines before it are
    // passed over, up to 16 MiB into the file.
    lines(transcript, 16777216, [&](const Json& object) {
        const auto folder = discoveredString(object, "cwd");
        if (!folder || folder->isEmpty())
            return true;
        start = ClaudeStart {.cwd = *folder, .entrypoint = discoveredString(object, "entrypoint")};
        if (const Json* message = discoveredObject(object, "message"))
            start->model = discoveredString(*message, "model");
        start->started = discoveredDate(object, "timestamp");
        return false;
    });
    if (!start)
        return std::nullopt;
    // The marker is looked for in the raw first 128 KiB, not in parsed messages. If that part
    // cannot be read, the session does not count as a thread.
    start->isThread = readSupportFilePart(transcript, 0, 131072).value_or(QByteArray()).contains("<opened-by ");
    return start;
}

ClaudeTail claudeTail(const QString& transcript)
{
    // A first piece cut short fails to parse and is passed over.
    const std::optional<QByteArray> end
        = readSupportFilePart(transcript, std::max<qint64>(0, QFileInfo(transcript).size() - longestLine), longestLine);
    if (!end)
        return {};
    ClaudeTail tail;
    // Lines run from older to newer and later values overwrite earlier ones, so the last title and
    // the last valid timestamp remain. They may come from different lines.
    for (const QByteArray& line : end->split('\n')) {
        if (line.isEmpty())
            continue;
        const Json object = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
        if (!object.is_object())
            continue;
        if (discoveredString(object, "type") == QLatin1String("ai-title"))
            if (const auto text = discoveredString(object, "aiTitle"))
                tail.title = text;
        if (const auto at = discoveredDate(object, "timestamp"))
            tail.lastActivity = at->toUTC();
    }
    return tail;
}

// Accepts an id only when it can stand as a single path component, since callers build file paths
// from it.
bool safeID(const QString& id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/'))
        && !id.contains(QLatin1Char('\\'));
}

bool databaseMentionsWorkspace(const QString& database, const QString& workspace)
{
    const QFileInfo info(database);
    // Without a valid file time a later change could go unnoticed, so the answer is neither looked
    // up nor stored.
    if (!info.exists() || !info.lastModified().isValid())
        return scanDatabase(database, workspace).value_or(false);
    // Size and time are taken before the search. If the database grows meanwhile, the answer is
    // filed under the old state and the next call, seeing other values, searches again.
    const WorkspaceMatchKey key {database, info.size(), info.lastModified(),
                                 EngineSessionHomes::standardizedPath(workspace),
                                 EngineSessionHomes::canonicalPath(workspace)};
    if (const auto answer = workspaceMatches().answer(key))
        return *answer;
    const auto scanned = scanDatabase(database, workspace);
    // A failed read is answered with no but not stored, so the next call tries again.
    if (!scanned)
        return false;
    workspaceMatches().store(*scanned, key);
    return *scanned;
}

// Passes each JSON object line to visit until it returns false or limit bytes have been read.
// Lines that do not parse or hold something other than an object are skipped without ending the
// run.
void lines(const QString& path, qint64 limit, const std::function<bool(const Json& object)>& visit)
{
    const auto deliver = [&](const QByteArray& line) {
        const Json object = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
        return !object.is_object() || visit(object);
    };
    qint64 read = 0;
    QByteArray carry;
    bool skipping = false;
    bool stopped = false;
    // A file that cannot be read has no lines: what was read of it is delivered.
    (void)readSupportFileInPieces(path, 0, lineChunk, [&](const QByteArray& whole) {
        // The last piece is cut at the limit, which may split a line; a cut object lacks its
        // closing brace, fails to parse and is not delivered.
        const QByteArray chunk = whole.left(limit - read);
        read += chunk.size();
        const QList<QByteArray> pieces = chunk.split('\n');
        for (qsizetype k = 0; k < pieces.size(); ++k) {
            // Each piece after the first follows a newline, so carry now holds a complete line.
            // With "x" carried over and the chunk "A\nB", "xA" is delivered and "B" is carried on.
            if (k > 0) {
                // While skipping, carry is empty and the newline only marks the end of the
                // over-long line.
                if (!skipping && !deliver(carry)) {
                    stopped = true;
                    return false;
                }
                carry.clear();
            }
            const QByteArray& piece = pieces[k];
            if (skipping && k == 0)
                continue; // the rest of an over-long line
            // Drops the line as soon as it would pass the bound, so carry never grows beyond it.
            // Skipping then lasts until a later piece follows a newline.
            if (carry.size() + piece.size() > longestLine) {
                carry.clear();
                skipping = true;
            } else {
                carry += piece;
                skipping = false;
            }
        }
        return read < limit;
    });
    // Delivers a last line that has no newline. After a stop visit must not be called again, and
    // an over-long last line has nothing left to deliver.
    if (!stopped && !skipping)
        deliver(carry);
}

std::vector<DiscoveredSession> sessions(const QString& projectPath, const std::vector<EngineSessionHome>& homes,
                                        const QSet<QString>& knownGeminiIDs)
{
    QHash<QString, DiscoveredSession> kept;
    for (const EngineSessionHome& home : homes)
        for (DiscoveredSession& session : discover(home, projectPath, std::nullopt, knownGeminiIDs)) {
            // The provider is part of the key, so equal ids of different engines stay apart, while
            // copies of one conversation in several homes are reduced to the newest.
            const QString key = toString(session.provider) + QLatin1Char(':') + session.cliID;
            const auto it = kept.find(key);
            if (it == kept.end())
                kept.insert(key, std::move(session));
            else if (newer(session, *it, session.transcript, it->transcript))
                *it = std::move(session);
        }
    std::vector<DiscoveredSession> ordered(kept.begin(), kept.end());
    // The hash gives no fixed order; provider and id break ties in time and size, so equal data
    // gives an equal list.
    std::sort(ordered.begin(), ordered.end(), [](const DiscoveredSession& a, const DiscoveredSession& b) {
        return newer(a, b, toString(a.provider) + a.cliID, toString(b.provider) + b.cliID);
    });
    return ordered;
}

std::optional<DiscoveredSession> locate(HarnessProvider provider, const QString& cliID, const EngineSessionHome& home,
                                        const std::optional<QString>& projectPath)
{
    // Checked before discover, because discoverClaude joins the id into a file path.
    if (home.provider != provider || !safeID(cliID))
        return std::nullopt;
    // The id is also handed over as the known set, since discoverAgy takes its candidates from
    // there when an id is given.
    std::vector<DiscoveredSession> found = discover(home, projectPath, cliID, {cliID});
    if (found.empty())
        return std::nullopt;
    // newer puts the preferred session first, so the minimum is the most recent copy, with size
    // and then transcript path deciding ties.
    return *std::min_element(found.begin(), found.end(), [](const DiscoveredSession& a, const DiscoveredSession& b) {
        return newer(a, b, a.transcript, b.transcript);
    });
}

} // namespace mirovanti::EngineSessionDiscovery
