/*
 * Keeps the list of agent chats that have one state file each, and turns it into JSON and back.
 * Reading gives nothing when the index is absent or broken, and the list can then be rebuilt from
 * the state files. Once loaded, the entries pass through static helpers that look up, stamp,
 * replace and order them. Those that want the newest take the first match, so the list has to be
 * sorted beforehand. Times are cut to whole seconds, so that an entry still equals itself after a
 * save and a load.
 */
#include "app/Harness/Workspaces/AgentSessionIndex.h"

#include "core/Foundation/StoredFile.h"
#include "core/Host/HostError.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace mirovanti {

// Subtracting the millisecond part leaves the whole second: 10:00:05.750 becomes 10:00:05.000, in
// UTC. The stored text has no fraction, so an uncut time would differ from the same entry read
// back.
QDateTime agentSessionSeconds(const QDateTime& date)
{
    const QDateTime utc = date.toUTC();
    return utc.addMSecs(-utc.time().msec());
}

Json AgentSessionEntry::toJson() const
{
    Json out = {{"id", id},
                {"title", title},
                {"updated", updated.toUTC().toString(Qt::ISODate)},
                {"provider", provider}};
    // A missing profile gets no key, which fromJson() reads back as none.
    putIfPresent(out, "profileID", profileID);
    putIfPresent(out, "profileName", profileName);
    return out;
}

AgentSessionEntry AgentSessionEntry::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    AgentSessionEntry entry;
    entry.id = keyed.decode<QUuid>("id");
    entry.title = keyed.decode<QString>("title");
    const auto updated = parseInternetDate(keyed.decode<QString>("updated"));
    // fail() has to throw, as the date is dereferenced right after. The error concerns this one
    // entry and leaves the other sessions standing.
    if (!updated)
        keyed.at("updated").fail(DecodeError::Kind::DataCorrupted, QStringLiteral("invalid date"));
    entry.updated = agentSessionSeconds(*updated);
    entry.provider = keyed.decode<HarnessProvider>("provider");
    entry.profileID = keyed.decodeIfPresent<QUuid>("profileID");
    entry.profileName = keyed.decodeIfPresent<QString>("profileName");
    return entry;
}

Json AgentSessionIndex::toJson() const
{
    Json out = {{"sessions", sessions}};
    putIfPresent(out, "current", current);
    putIfPresent(out, "defaults", defaults);
    return out;
}

namespace {

// Why a file of a project's folder cannot be read, as the notices say it.
QString unreadableProjectFile(HostFiles& files, const QString& path, const HostError& error)
{
    switch (error.kind()) {
    case HostError::Kind::NotRegularFile:
        // The error says no more than that the path is not a regular file, so a second look tells
        // a folder from a link. When that look fails or finds another kind, the general wording
        // below is used.
        try {
            switch (files.stat(path).kind) {
            case HostFileKind::Directory:
                return QStringLiteral("it is a folder");
            case HostFileKind::Symlink:
                return QStringLiteral("it is a link, which is not followed inside a project");
            default:
                break;
            }
        } catch (const HostError&) {
        }
        return QStringLiteral("it is not a regular file");
    case HostError::Kind::FileTooLarge:
        return QStringLiteral("it is larger than %1 bytes").arg(storedFileLimit);
    case HostError::Kind::PermissionDenied:
        return QStringLiteral("Permission denied");
    default:
        return error.message();
    }
}

// The index below the project folder `project`, reached without following a link.
StoredRead readProjectIndex(const QString& project, const QString& path)
{
    HostFiles files(LocalHost::shared(), project);
    try {
        return {.bytes = files.read(path, storedFileLimit)};
    } catch (const HostError& error) {
        // An index not written yet is no failure: it gives an empty result, unlike an unopenable
        // file, which carries a reason for the notice.
        if (error.kind() == HostError::Kind::NotFound)
            return {};
        return {.unopenable = true, .why = unreadableProjectFile(files, path, error)};
    }
}

} // namespace

KeptRecordFile AgentSessionIndex::file(const QString& path)
{
    return KeptRecordFile(path, QStringLiteral("session"), QStringLiteral("sessions"));
}

std::optional<AgentSessionIndex> AgentSessionIndex::read(KeptRecordFile& file, const std::optional<QString>& project)
{
    const std::optional<Json> document
        = project ? file.read(readProjectIndex(*project, file.path()), Json::value_t::object) : file.read(Json::value_t::object);
    if (!document)
        return std::nullopt;
    AgentSessionIndex index;
    try {
        const KeyedDecoder keyed = JsonDecoder(*document).keyed();
        index.current = keyed.decodeIfPresent<QUuid>("current");
        index.defaults = keyed.decodeIfPresent<HarnessSession::BrowserChoices>("defaults");
        // A sessions value that is no array condemns the whole index, as does a bad current or
        // defaults. A single bad session is dealt with inside file.decode() and does not end the
        // read.
        const JsonDecoder listed = keyed.at("sessions");
        if (!listed.json().is_array())
            listed.typeMismatch("an array");
        index.sessions = file.decode<AgentSessionEntry>(
            listed.json(), [](const Json& entry) { return JsonDecoder(entry).decode<AgentSessionEntry>(); },
            [](const AgentSessionEntry& entry) { return entry.toJson(); });
    } catch (const DecodeError& error) {
        // The caller gets the same empty answer as for a missing file; setAsideAs() tells the two
        // apart.
        file.setAside(KeptRecords::causeOf(error));
        return std::nullopt;
    }
    return index;
}

std::optional<QString> AgentSessionIndex::save(KeptRecordFile& file, const std::optional<QString>& project) const
{
    Json out = toJson();
    // Overwrites the array toJson() made, which lacks the entries the file keeps undecoded;
    // without this step they would be lost with the write.
    out["sessions"] = file.list<AgentSessionEntry>(sessions, [](const AgentSessionEntry& entry) { return entry.toJson(); });
    const QByteArray bytes = dumpJson(out);
    if (!project)
        return file.save(bytes, 0600);
    // Inside a project the writing is handed over as a callback, so that it goes through HostFiles
    // rooted there, with the same 0600 permissions as the plain save.
    return file.save([&] {
        HostWriteMode mode;
        mode.posixPermissions = 0600;
        HostFiles(LocalHost::shared(), *project).write(file.path(), bytes, mode);
    });
}

// Works from the state files alone, so current and defaults stay unset and the order is that of
// the folder listing; a caller that needs the newest first has to sort. A folder that cannot be
// listed gives an empty index, not an error.
AgentSessionIndex AgentSessionIndex::rebuilt(const QString& folder, const QString& root)
{
    AgentSessionIndex index;
    std::vector<HostFileEntry> files;
    try {
        files = HostFiles(LocalHost::shared(), root).list(folder);
    } catch (const std::exception&) {
        return index;
    }
    for (const HostFileEntry& file : files) {
        if (file.attributes.kind != HostFileKind::File || !file.name.endsWith(QLatin1String(".json")))
            continue;
        // A file named for another id than the one inside is not a state file.
        const std::optional<AgentSessionEntry> listed = entry(file.path);
        // The match also keeps copies out: a file named for its id and then copied under another
        // name would otherwise list that id twice.
        if (listed && file.name == uuidText(listed->id) + QStringLiteral(".json"))
            index.sessions.push_back(*listed);
    }
    return index;
}

// First collects the kept ids that parse and are not listed yet, then appends those for which
// rebuilt() finds a state file. With A and B kept and B already listed, just A is looked for, so B
// is not doubled. The additions land at the end, so the list needs sorting afterwards.
void AgentSessionIndex::listKept(const KeptRecordFile& file, const QString& folder, const QString& root)
{
    std::vector<QUuid> kept;
    for (const QString& id : file.kept.ids())
        if (const std::optional<QUuid> parsed = parseUuid(id); parsed && !find(sessions, *parsed))
            kept.push_back(*parsed);
    // Rebuilding summarises the state files of the folder, so it is skipped when there is nothing
    // to look for.
    if (kept.empty())
        return;
    for (const AgentSessionEntry& found : rebuilt(folder, root).sessions)
        if (std::find(kept.begin(), kept.end(), found.id) != kept.end())
            sessions.push_back(found);
}

std::optional<QUuid> AgentSessionIndex::opening() const
{
    // The stored current id may name a session that has since been dropped from the list, so it
    // has to be looked up first.
    if (current && find(sessions, *current))
        return current;
    if (!sessions.empty())
        return sessions.front().id;
    return std::nullopt;
}

std::optional<AgentSessionEntry> AgentSessionIndex::entry(const QString& stateFile)
{
    const std::optional<HarnessSession::BrowserSummary> summary = HarnessSession::browserSummary(stateFile);
    if (!summary)
        return std::nullopt;
    // The file's time stands for the session's last change; without a valid one the entry counts
    // as changed now.
    const QDateTime modified = QFileInfo(stateFile).lastModified();
    return AgentSessionEntry {summary->id,
                              summary->title,
                              agentSessionSeconds(modified.isValid() ? modified : QDateTime::currentDateTimeUtc()),
                              summary->provider,
                              summary->profileID,
                              std::nullopt};
}

// An empty transcript alone is not enough: an engine id means a conversation already exists there,
// and a running or queued turn is about to add rows.
bool AgentSessionIndex::isBlank(const HarnessSession& session)
{
    return session.items().empty() && !session.claudeSessionID() && !session.codexThreadID()
        && !session.geminiThreadID() && !session.isBusy() && session.queuedTurns().empty();
}

// Joins the row count, the last row's id and text length, and the three engine ids. Two rows
// ending in r2 with a length of 5 and a Claude id c1 give 2|r2|5|c1||, and an empty session gives
// 0||0|||. The length makes a growing last row show without comparing its text.
QString AgentSessionIndex::signature(const HarnessSession& session)
{
    const std::vector<HarnessItem>& rows = session.items();
    return QStringList {QString::number(rows.size()),
                        rows.empty() ? QString() : rows.back().id(),
                        QString::number(rows.empty() ? 0 : rows.back().text().size()),
                        session.claudeSessionID().value_or(QString()),
                        session.codexThreadID().value_or(QString()),
                        session.geminiThreadID().value_or(QString())}
        .join(QLatin1Char('|'));
}

void AgentSessionIndex::sort(std::vector<AgentSessionEntry>& entries)
{
    // Whole-second times often tie, so the sort must be stable: a session inserted at the front
    // stays ahead of one stamped in the same second.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const AgentSessionEntry& a, const AgentSessionEntry& b) { return a.updated > b.updated; });
}

// The pointer leads into the given vector and goes stale once that is inserted into, erased from
// or sorted.
const AgentSessionEntry* AgentSessionIndex::find(const std::vector<AgentSessionEntry>& entries, const QUuid& id)
{
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&id](const AgentSessionEntry& entry) { return entry.id == id; });
    return found == entries.end() ? nullptr : &*found;
}

// The first entry of another id is the newest just because the list is sorted. Null when the list
// holds no other id.
const AgentSessionEntry* AgentSessionIndex::newestBut(const std::vector<AgentSessionEntry>& entries, const QUuid& id)
{
    const auto other =
        std::find_if(entries.begin(), entries.end(), [&id](const AgentSessionEntry& entry) { return entry.id != id; });
    return other == entries.end() ? nullptr : &*other;
}

void AgentSessionIndex::erase(std::vector<AgentSessionEntry>& entries, const QUuid& id)
{
    std::erase_if(entries, [&id](const AgentSessionEntry& entry) { return entry.id == id; });
}

std::optional<AgentSessionEntry> AgentSessionIndex::refreshed(const std::vector<AgentSessionEntry>& entries,
                                                              std::map<QUuid, QString>& signatures,
                                                              const HarnessSession& session,
                                                              const std::function<QDateTime()>& now)
{
    const AgentSessionEntry* stored = find(entries, session.id);
    if (!stored)
        return std::nullopt;
    // Works on a copy, so the list stays as it is until replace() puts the result in; the old time
    // is carried over.
    AgentSessionEntry changed = *stored;
    changed.title = session.title();
    changed.provider = session.provider();
    // The profile depends on the engine, so it is looked up with the provider just set.
    changed.profileID = session.browserProfileID(changed.provider);
    // Only new content makes a session the newest.
    const QString latest = signature(session);
    // An id without a signature gets an empty string from the map, which no real signature equals,
    // so that session is stamped as new. A rename alone leaves the time untouched.
    if (signatures[session.id] != latest) {
        signatures[session.id] = latest;
        changed.updated = agentSessionSeconds(now());
    }
    return changed;
}

bool AgentSessionIndex::replace(std::vector<AgentSessionEntry>& entries, const AgentSessionEntry& entry)
{
    const auto stored = std::find_if(entries.begin(), entries.end(),
                                     [&entry](const AgentSessionEntry& listed) { return listed.id == entry.id; });
    // An entry equal to the stored one is turned down, which lets the caller skip its save and its
    // signal.
    if (stored == entries.end() || *stored == entry)
        return false;
    *stored = entry;
    // A new time can move the entry up the list, and opening() and newestBut() rely on the order.
    sort(entries);
    return true;
}

} // namespace mirovanti
