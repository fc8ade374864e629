/*
 * Reads the new part of the transcript files under the given roots and gathers usage events into
 * batches that a caller takes and then acknowledges. batch loads the saved state, walks the files
 * and lets scanFile feed complete lines to the parser kept in each file's cursor. Cursors and
 * unacknowledged events are saved together, so a batch is offered again after a restart. The state
 * belongs to one boundary and owner; when either changes, batch starts over.
 */
#include "core/Usage/UsageScanner.h"

#include "core/Foundation/Json.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Usage/UsageFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

namespace mirovanti {

namespace {

// Every ".jsonl" file under the folder: hidden entries skipped, folder links
// not followed, a folder that cannot be listed passed over.
void walkTranscripts(const QString& folder, const std::function<void(const QString&)>& visit)
{
    const QFileInfoList entries = supportFolderEntries(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, {}, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // isDir follows links, so a linked folder comes in here and is dropped, which also keeps
        // link cycles from recursing without end.
        if (entry.isDir()) {
            if (!entry.isSymLink())
                walkTranscripts(entry.filePath(), visit);
        } else if (entry.suffix() == QLatin1String("jsonl")) {
            visit(entry.filePath());
        }
    }
}

// agy's project names beside its root: by name and by path digest, the
// project folder's name.
QHash<QString, QString> geminiProjectNames(const QString& root)
{
    QHash<QString, QString> names;
    const std::optional<QByteArray> bytes = readRegularFile(QFileInfo(root).dir().filePath(QStringLiteral("projects.json")));
    if (!bytes)
        return names;
    const Json object = Json::parse(bytes->toStdString(), nullptr, false);
    if (!object.is_object() || !object.contains("projects") || !object["projects"].is_object())
        return names;
    for (const auto& [path, name] : object["projects"].items()) {
        // One unusable name drops the whole map, including entries already added, so projects are
        // not named from half a file.
        if (!name.is_string())
            return {};
        const QString projectPath = QString::fromStdString(path);
        const QString last = QFileInfo(projectPath).fileName();
        names.insert(QString::fromStdString(name.get<std::string>()), last);
        names.insert(UsageParser::digest(projectPath), last);
    }
    return names;
}

} // namespace

QByteArray UsageScanState::toJson() const
{
    Json cursorsObject = Json::object();
    for (const auto& [path, cursor] : cursors)
        cursorsObject[path.toStdString()] = Json {{"offset", cursor.offset}, {"identity", cursor.identity},
                                                  {"parser", cursor.parser.toJson()},
                                                  {"skippingOversizeLine", cursor.skippingOversizeLine}};
    Json pendingArray = Json::array();
    for (const UsageEvent& event : pending)
        pendingArray.push_back(event.toJson());
    return dumpJson(Json {{"boundary", boundary}, {"owner", owner}, {"cursors", cursorsObject}, {"pending", pendingArray}});
}

UsageScanState UsageScanState::fromJson(QByteArrayView bytes)
{
    const Json root = parseJson(bytes);
    const KeyedDecoder k = JsonDecoder(root).keyed();
    UsageScanState state;
    state.boundary = k.decode<qint64>("boundary");
    state.owner = k.decode<QString>("owner");
    const KeyedDecoder cursors = k.nested("cursors");
    for (const auto& [path, value] : cursors.json().items()) {
        const KeyedDecoder c = cursors.nested(path.c_str());
        UsageScanCursor cursor;
        cursor.offset = c.decode<quint64>("offset");
        cursor.identity = c.decode<QString>("identity");
        cursor.parser = UsageParser::fromJson(c.at("parser"));
        cursor.skippingOversizeLine = c.decode<bool>("skippingOversizeLine");
        state.cursors[QString::fromStdString(path)] = std::move(cursor);
    }
    const JsonDecoder pending = k.at("pending");
    if (!pending.json().is_array())
        pending.typeMismatch("array");
    for (std::size_t i = 0; i < pending.json().size(); ++i)
        state.pending.append(UsageEvent::fromJson(pending.element(i)));
    return state;
}

UsageScanner::UsageScanner(QString file)
    : m_file(std::move(file))
{
}

// Reading the flag also clears it. Until the caller does so, batch returns nothing, so a reset
// state is not scanned with the old boundary.
bool UsageScanner::takeStateReset()
{
    return std::exchange(m_stateReset, false);
}

UsageScanner::State& UsageScanner::state()
{
    if (m_state)
        return *m_state;
    if (!QFile::exists(m_file))
        return m_state.emplace();
    // An unreadable state is set aside rather than blocking sharing for good;
    // the caller moves its boundary so nothing uploaded is offered again.
    try {
        const StoredRead read = readStoredFile(m_file);
        if (!read.bytes)
            throw Error(read.why);
        return m_state.emplace(State::fromJson(*read.bytes));
    } catch (const Error&) {
        setAsideUnreadable(m_file, QStringLiteral("the usage scanner state"));
        m_stateReset = true;
        return m_state.emplace();
    }
}

void UsageScanner::save(const State& next)
{
    const QString folder = QFileInfo(m_file).path();
    if (!makePrivateFolder(folder))
        throw Error(QStringLiteral("Cannot create the folder %1.").arg(folder));
    // The file is written before m_state changes; if writing throws, the state in memory stays as
    // it was.
    writeSupportFile(m_file, next.toJson(), 0600);
    m_state = next;
}

void UsageScanner::discard()
{
    save(State {});
}

void UsageScanner::acknowledge(const QList<UsageEvent>& events, qint64 boundary, const QString& owner)
{
    const State& current = state();
    if (current.boundary != boundary || current.owner != owner)
        return;
    // The events must be the exact front of pending. With five pending and the first three
    // acknowledged, two stay; a list that differs anywhere changes nothing.
    if (events.size() > current.pending.size() || current.pending.mid(0, events.size()) != events)
        return;
    State next = current;
    next.pending.remove(0, events.size());
    save(next);
}

QList<UsageEvent> UsageScanner::batch(const std::vector<UsageLogRoot>& roots, qint64 boundary, const QString& owner,
                                      const QHash<QString, QString>& roles)
{
    State next;
    {
        const State& current = state();
        if (m_stateReset)
            return {}; // the caller moves its boundary first
        if (current.boundary == boundary && current.owner == owner) {
            // Unacknowledged events are handed out again before anything new is read, so a batch
            // stays pending until it is acknowledged or the boundary or owner changes.
            if (!current.pending.isEmpty())
                return current.pending.mid(0, batchLimit);
            // Skipped when boundary or owner differ: next then has no cursors, and files are read
            // from the beginning against the new boundary.
            next = current;
        }
    }
    next.boundary = boundary;
    next.owner = owner;
    qint64 budget = readBudget;
    QList<UsageEvent> events;
    QSet<QString> seen;
    for (const UsageLogRoot& root : roots) {
        const QHash<QString, QString> projects
            = root.provider == QLatin1String("gemini") ? geminiProjectNames(root.path) : QHash<QString, QString>();
        walkTranscripts(root.path, [&](const QString& path) {
            const QString key = QFileInfo(path).canonicalFilePath();
            // An empty key means the path leads to nothing. Using the canonical path makes a file
            // reached through a link or from two roots count once.
            if (key.isEmpty() || seen.contains(key))
                return;
            seen.insert(key);
            if (budget < 1 || events.size() >= batchLimit)
                return;
            scanFile(path, key, root, projects, roles, next, budget, events);
        });
    }
    next.pending = events;
    // Cursors and events go into one write. If scanFile throws, this is not reached and the next
    // call reads the same lines again.
    save(next);
    return events;
}

bool UsageScanner::scanFile(const QString& path, const QString& key, const UsageLogRoot& root,
                            const QHash<QString, QString>& projects, const QHash<QString, QString>& roles,
                            State& next, qint64& budget, QList<UsageEvent>& events)
{
    const auto attributes = UsageFile::at(key);
    if (!attributes || !QFileInfo(key).isFile())
        return true;
    const auto saved = next.cursors.find(key);
    // A file without a cursor and unmodified since the boundary has nothing to report. No cursor
    // is stored, so if it grows later it is read from its start and the parser still sees the
    // session and totals in its old lines.
    if (saved == next.cursors.end() && attributes->modified.isValid()
        && attributes->modified.toSecsSinceEpoch() <= next.boundary)
        return true;
    Cursor cursor = saved != next.cursors.end() ? saved->second : Cursor {};
    // Another identity or a size below the offset means the old position no longer fits the
    // content, so offset and parser start anew.
    if (cursor.identity != attributes->identity || attributes->size < cursor.offset)
        cursor = Cursor {.identity = attributes->identity};
    // The first path component, counted from the root, that equals a project name or path digest
    // decides the project.
    if (root.provider == QLatin1String("gemini") && !projects.isEmpty()) {
        for (const QString& component : key.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (const auto found = projects.constFind(component); found != projects.constEnd()) {
                cursor.parser.project = found->left(160);
                break;
            }
        }
    }
    if (cursor.offset >= attributes->size)
        return true;

    const QString fallbackSession = QFileInfo(path).completeBaseName();
    QByteArray buffer;
    quint64 position = cursor.offset;
    bool taken = false;
    const bool read = events.size() >= batchLimit
        || readSupportFileInPieces(key, qint64(cursor.offset), readChunk, [&](const QByteArray& piece) {
        taken = true;
        // Cut to the budget; bytes beyond it are left for a later scan, because the offset
        // advances by finished lines.
        const QByteArray bytes = piece.left(budget);
        budget -= bytes.size();
        buffer.append(bytes);
        qsizetype start = 0;
        for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n', start)) {
            const QByteArrayView line(buffer.constData() + start, end - start);
            start = end + 1;
            // The added one is the line break: from position 100, a line of 49 bytes leads to 150.
            position += quint64(line.size()) + 1;
            // While skipping, what ends at this line break is the tail of an oversize line, so it
            // is not parsed. The flag is cleared below and the next line is read normally.
            if (!cursor.skippingOversizeLine && line.size() <= longestLine) {
                if (auto event = cursor.parser.parse(line, root.provider, next.boundary, fallbackSession, true)) {
                    event->role = roles.value(event->session, QStringLiteral("unknown"));
                    events.append(*event);
                }
            }
            cursor.skippingOversizeLine = false;
            cursor.offset = position;
            if (events.size() >= batchLimit)
                break;
        }
        // What stays is an unfinished line. The cursor still stands at its beginning, so a line
        // being written during the scan is read whole next time.
        buffer.remove(0, start);
        if (events.size() >= batchLimit)
            return false;
        // An unfinished line over the limit is dropped at once and the offset moved past it. This
        // bounds the buffer, and a later scan goes on inside the line with the flag set.
        if (buffer.size() > longestLine) {
            position += quint64(buffer.size());
            cursor.offset = position;
            cursor.skippingOversizeLine = true;
            buffer.clear();
        }
        return budget >= 1;
    });
    // No piece arrived at all, so the file is passed over and its saved cursor stays unchanged for
    // a later try.
    if (!read && !taken) {
        // One file the user cannot read never stops sharing; it is named once.
        if (!m_loggedUnreadable.contains(key)) {
            m_loggedUnreadable.insert(key);
            qWarning("Mirovanti: usage sharing passes over %s: it cannot be read as a regular file", qPrintable(key));
        }
        return false;
    }
    // A failure after some pieces were read ends the whole batch before anything of it is saved.
    if (!read)
        throw Error(QStringLiteral("Cannot read %1").arg(key));
    next.cursors[key] = std::move(cursor);
    return true;
}

} // namespace mirovanti
