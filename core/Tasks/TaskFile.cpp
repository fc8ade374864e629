#include "core/Tasks/TaskFile.h"

#include "core/Foundation/StoredFile.h"
#include "core/Host/LocalHost.h"
#include "core/Harness/JsonFields.h"
#include "core/Host/HostFiles.h"
#include "core/Tasks/ProjectDirectory.h"
#include "core/Tasks/TaskBoardLock.h"
#include "core/Tasks/TaskBoardMerge.h"
#include "core/Tasks/TaskFolderCache.h"
#include "core/Tasks/TaskRecordCache.h"
#include "core/Tasks/TaskText.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <mutex>

namespace mirovanti {

namespace {

const QString tasksFolderName = QStringLiteral("tasks");
const QString headerFileName = QStringLiteral("plan.json");
const QString legacyFileName = QStringLiteral("tasks.json");
// What a write of more than one board file is about to replace; not a board entry.
const QString journalFileName = QStringLiteral(".journal");

// Every board file is replaced in one step; nothing else is asked of the host.
const HostWriteMode boardWriteMode {};
// How often an edit is carried onto a board that others keep changing under it.
constexpr int editWriteAttempts = 8;
// The most a board file (its header, a task, the journal) is read to.
constexpr qint64 boardFileLimit = 16'000'000;

QString decodeReason(const DecodeError& error)
{
    const QString path = error.pathText();
    return path.isEmpty() ? error.description() : error.description() + QStringLiteral(" (at ") + path + u')';
}

// The notice about a board kept in both forms, once per project root.
void reportBothBoardForms(const QString& root, const QString& directory)
{
    static std::mutex reportLock;
    static QSet<QString> reportedBoth;
    {
        const std::lock_guard guard(reportLock);
        if (reportedBoth.contains(root))
            return;
        reportedBoth.insert(root);
    }
    qWarning("Task board: %s has both tasks/ and tasks.json; using tasks/, tasks.json goes on the next write",
             qUtf8Printable(directory));
}

bool isTaskFileName(const HostFileEntry& entry)
{
    const QString& name = entry.name;
    return entry.attributes.kind == HostFileKind::File && name.endsWith(QLatin1String(".json"))
        && name != headerFileName && !name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1Char('/'));
}

// Replaces repeated task identifiers of the board (in board order) by fresh
// ones of their phase, so storing it drops no task.
void makeTaskIDsUnique(TaskPlan& plan)
{
    QSet<QString> seen;
    for (TaskPhase& phase : plan.phases)
        for (ProjectTask& task : phase.tasks) {
            const QString key = TaskText::key(task.id);
            if (seen.contains(key)) {
                const QString fresh = plan.freshTaskID(phase);
                qWarning("Task board: %s held twice in the plan; stored the later one as %s", qUtf8Printable(task.id),
                         qUtf8Printable(fresh));
                task.id = fresh;
            }
            seen.insert(TaskText::key(task.id));
        }
}

// Task file names in the order of a folder's records: as texts, and
// equivalent spellings (different files) by their code units.
struct FileNameOrder {
    bool operator()(const QString& a, const QString& b) const
    {
        const int order = TaskText::compare(a, b);
        return order < 0 || (order == 0 && a < b);
    }
};

// Task files changed since a read, by name: the record now, none when the
// file is gone or holds no task.
using ChangedRecords = std::map<QString, std::optional<TaskRecord>, FileNameOrder>;

// The positions of the task files that hold each identifier.
using SharedHolders = std::map<QString, std::vector<std::size_t>, TaskText::Less>;

// One operation's view of a board: its folder resolved once, its host's
// file calls, and the steps of reading, writing and taking a snapshot.
class TaskBoardAccess {
public:
    // Every board file is a project's file: reached without following a link.
    TaskBoardAccess(const QString& root, HostFiles& files)
        : m_root(root)
        , m_files(files.below(root))
        , m_directory(ProjectDirectory::resolve(root, m_files))
        , m_tasks(ProjectDirectory::child(m_directory, tasksFolderName))
        , m_header(ProjectDirectory::child(m_tasks, headerFileName))
        , m_legacy(ProjectDirectory::child(m_directory, legacyFileName))
    {
    }

    TaskPlan read()
    {
        if (!present(m_tasks))
            return readLegacy();
        const TaskBoardLock lock(m_files, m_tasks, TaskBoardLock::Need::ifPossible);
        rollBackUnfinishedWrite(lock);
        return readFolder();
    }

    TaskPlan write(const TaskPlan& plan)
    {
        m_files.createDirectory(m_tasks, true);
        const TaskBoardLock lock(m_files, m_tasks, TaskBoardLock::Need::required);
        rollBackUnfinishedWrite(lock);
        return writeFolder(plan, std::nullopt);
    }

    TaskBoardMerge writeEdit(const TaskPlan& plan, const TaskPlan& base)
    {
        m_files.createDirectory(m_tasks, true);
        const TaskBoardLock lock(m_files, m_tasks, TaskBoardLock::Need::required);
        rollBackUnfinishedWrite(lock);
        return writeEditFolder(plan, base, !lock.excludesOtherProcesses());
    }

    TaskPlan update(const TaskFile::Edit& edit)
    {
        for (;;) {
            if (present(m_tasks)) {
                const TaskBoardLock lock(m_files, m_tasks, TaskBoardLock::Need::required);
                rollBackUnfinishedWrite(lock);
                const TaskPlan before = readFolder();
                TaskPlan after = before;
                edit(after);
                return after == before ? before : writeFolder(std::move(after), before);
            }
            // No folder to lock yet: edit the older form, and make the folder
            // only when there is something to store.
            const TaskPlan before = readLegacy();
            TaskPlan after = before;
            edit(after);
            if (after == before)
                return before;
            m_files.createDirectory(m_tasks, true);
            const TaskBoardLock lock(m_files, m_tasks, TaskBoardLock::Need::required);
            rollBackUnfinishedWrite(lock);
            if (!folderHoldsBoard())
                return writeFolder(std::move(after), before);
            // Another writer stored the board meanwhile: start again from it.
        }
    }

    TaskFile::Snapshot snapshot()
    {
        TaskFile::Snapshot taken;
        try {
            if (const auto modified = m_files.stat(m_legacy).modified)
                taken.insert(legacyFileName, *modified);
        } catch (...) {
        }
        try {
            const QDateTime undated(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
            for (const HostFileEntry& entry : m_files.list(m_tasks))
                taken.insert(tasksFolderName + u'/' + entry.name, entry.attributes.modified.value_or(undated));
        } catch (...) {
        }
        return taken;
    }

private:
    bool present(const QString& path) { return ProjectDirectory::exists(path, m_files); }

    // The tasks folder's entries. A listing stays true until this operation
    // changes the folder: other writers of the board wait for its lock.
    const std::vector<HostFileEntry>& listTasks()
    {
        if (!m_listing)
            m_listing = m_files.list(m_tasks);
        return *m_listing;
    }

    QString taskPath(const QString& fileName) const { return ProjectDirectory::child(m_tasks, fileName); }

    // Only a missing file is an empty board; any other failure is the read's.
    TaskPlan readLegacy()
    {
        QByteArray bytes;
        try {
            bytes = m_files.read(m_legacy, boardFileLimit);
        } catch (const HostError& error) {
            if (error.kind() == HostError::Kind::NotFound)
                return TaskPlan();
            throw;
        }
        try {
            return TaskPlan::fromJson(JsonDecoder(parseJson(bytes)));
        } catch (const DecodeError& error) {
            // Still a decoding error, whose text names the file.
            throw DecodeError(error.kind(), error.codingPath(), legacyFileName + QStringLiteral(": ") + decodeReason(error),
                error.missingKey());
        }
    }

    // Only this machine's folders are watched, so only their reads are kept.
    bool keepsReads() const { return dynamic_cast<LocalHost*>(&m_files.host()) != nullptr; }

    // The folder's last read, when nothing changed the board since.
    std::optional<TaskFolderCache::Kept> keptRead()
    {
        auto kept = keepsReads() ? TaskFolderCache::shared().find(m_tasks) : std::nullopt;
        return kept && kept->changed.isEmpty() ? kept : std::nullopt;
    }

    TaskPlan readFolder()
    {
        if (present(m_legacy))
            reportBothBoardForms(m_root, m_directory);
        if (auto kept = keepsReads() ? TaskFolderCache::shared().find(m_tasks) : std::nullopt) {
            if (kept->changed.isEmpty())
                return kept->read->plan;
            if (auto read = refreshedRead(*kept)) {
                TaskPlan plan = read->plan;
                TaskFolderCache::shared().keep(m_tasks, kept->mark, std::move(*read));
                return plan;
            }
        }
        const std::optional<quint64> mark = keepsReads() ? TaskFolderCache::shared().begin(m_tasks) : std::nullopt;
        TaskFolderRead read;
        read.headerBytes = readHeaderBytes();
        read.header = decodeHeader(read.headerBytes);
        const std::vector<HostFileEntry> listing = listTasks();
        read.records = readRecords(listing, mark ? &read.canonical : nullptr);
        repairRecords(read.records, read.header, listing);
        read.plan = build(read.header, read.records);
        if (!mark)
            return read.plan;
        for (const HostFileEntry& entry : listing)
            read.names.insert(entry.name);
        TaskPlan plan = read.plan;
        TaskFolderCache::shared().keep(m_tasks, *mark, std::move(read));
        return plan;
    }

    // The kept read with its changed entries read again; none when only a
    // full read will do (a task held twice, or steps given identifiers,
    // which it repairs). A task file that does not decode fails as in a full read.
    std::optional<TaskFolderRead> refreshedRead(const TaskFolderCache::Kept& kept)
    {
        TaskFolderRead read;
        read.names = kept.read->names;
        read.canonical = kept.read->canonical;
        read.headerBytes = kept.read->headerBytes;
        read.header = kept.read->header;
        // Each changed task file as it is now: none when it is gone or not a task file.
        ChangedRecords changed;
        for (const QString& name : kept.changed) {
            if (name == headerFileName) {
                read.headerBytes = readHeaderBytes();
                read.header = decodeHeader(read.headerBytes);
                if (read.headerBytes)
                    read.names.insert(name);
                else
                    read.names.remove(name);
                continue;
            }
            read.canonical.remove(name);
            std::optional<TaskRecord>& record = changed[name];
            HostFileEntry entry;
            entry.name = name;
            try {
                entry.attributes = m_files.stat(taskPath(name));
            } catch (const HostError& error) {
                if (error.kind() != HostError::Kind::NotFound)
                    throw;
                read.names.remove(name);
                continue;
            }
            read.names.insert(name);
            if (!isTaskFileName(entry))
                continue;
            const auto bytes = readListed(name);
            if (!bytes) {
                read.names.remove(name);
                continue;
            }
            try {
                record.emplace(name, *bytes);
            } catch (const DecodeError& error) {
                throw TaskFileError(name, decodeReason(error));
            }
            if (record->gaveStepIDs)
                return std::nullopt;
            if (record->encoded() == *bytes)
                read.canonical.insert(name);
        }
        read.records = mergedRecords(kept.read->records, changed);
        if (holdsATaskTwice(read.records))
            return std::nullopt;
        read.plan = build(read.header, read.records);
        return read;
    }

    // The records in name order with those of `changed` put in place:
    // replaced, added, or (when none) left out.
    static std::vector<TaskRecord> mergedRecords(const std::vector<TaskRecord>& records,
        const ChangedRecords& changed)
    {
        std::vector<TaskRecord> merged;
        merged.reserve(records.size() + changed.size());
        auto next = changed.begin();
        for (const TaskRecord& record : records) {
            for (; next != changed.end() && FileNameOrder()(next->first, record.fileName); ++next)
                if (next->second)
                    merged.push_back(*next->second);
            if (next != changed.end() && next->first == record.fileName) {
                if (next->second)
                    merged.push_back(*next->second);
                ++next;
            } else {
                merged.push_back(record);
            }
        }
        for (; next != changed.end(); ++next)
            if (next->second)
                merged.push_back(*next->second);
        return merged;
    }

    // Whether two records hold one task identifier: a fresh read repairs that.
    static bool holdsATaskTwice(const std::vector<TaskRecord>& records)
    {
        QSet<QString> ids;
        ids.reserve(qsizetype(records.size()));
        for (const TaskRecord& record : records) {
            const QString key = TaskText::key(record.task.id);
            if (ids.contains(key))
                return true;
            ids.insert(key);
        }
        return false;
    }

    // None when there is no header.
    std::optional<QByteArray> readHeaderBytes()
    {
        try {
            return m_files.read(m_header, boardFileLimit);
        } catch (const HostError& error) {
            if (error.kind() == HostError::Kind::NotFound)
                return std::nullopt;
            throw;
        }
    }

    // A missing header is an empty one; any other failure fails the read,
    // so a board is never taken for one without its phases.
    static PlanHeader decodeHeader(const std::optional<QByteArray>& bytes)
    {
        if (!bytes)
            return PlanHeader();
        try {
            return PlanHeader::fromJson(JsonDecoder(parseJson(*bytes)));
        } catch (const DecodeError& error) {
            throw TaskFileError(headerFileName, decodeReason(error));
        }
    }

    // The task files of a listing in ascending name order.
    static std::vector<const HostFileEntry*> taskFileEntries(const std::vector<HostFileEntry>& listing)
    {
        std::vector<const HostFileEntry*> entries;
        for (const HostFileEntry& entry : listing)
            if (isTaskFileName(entry))
                entries.push_back(&entry);
        const auto before = [](const HostFileEntry* a, const HostFileEntry* b) {
            return FileNameOrder()(a->name, b->name);
        };
        // A listing of this machine comes in that order already.
        if (!std::is_sorted(entries.begin(), entries.end(), before))
            std::sort(entries.begin(), entries.end(), before);
        return entries;
    }

    // The bytes of a listed file; none when it went away after the listing.
    std::optional<QByteArray> readListed(const QString& fileName)
    {
        try {
            return m_files.read(taskPath(fileName), boardFileLimit);
        } catch (const HostError& error) {
            if (error.kind() == HostError::Kind::NotFound)
                return std::nullopt;
            throw;
        }
    }

    // The record of a listed task file, none when it went away; a file that
    // does not decode throws DecodeError. Files of this machine that did not
    // change since this process last read them are not read again.
    std::optional<TaskRecordCache::Entry> listedRecord(const HostFileEntry& entry)
    {
        const bool cached = !m_files.host().isRemote();
        const QString path = taskPath(entry.name);
        if (cached)
            if (auto kept = TaskRecordCache::shared().find(path, entry.attributes))
                return kept;
        const QDateTime readAt = QDateTime::currentDateTimeUtc();
        const auto bytes = readListed(entry.name);
        if (!bytes)
            return std::nullopt;
        TaskRecord record(entry.name, *bytes);
        if (cached)
            TaskRecordCache::shared().keep(path, entry.attributes, record, readAt);
        return TaskRecordCache::Entry {std::move(record), false};
    }

    // The listed task files in name order; `canonical`, when given, gets
    // the names of those whose bytes are exactly what their record encodes to.
    std::vector<TaskRecord> readRecords(const std::vector<HostFileEntry>& listing, QSet<QString>* canonical)
    {
        std::vector<TaskRecord> records;
        const auto entries = taskFileEntries(listing);
        records.reserve(entries.size());
        for (const HostFileEntry* entry : entries) {
            try {
                auto listed = listedRecord(*entry);
                if (!listed)
                    continue;
                if (canonical && (listed->canonical || listed->record.encoded() == listed->record.data))
                    canonical->insert(entry->name);
                records.push_back(std::move(listed->record));
            } catch (const DecodeError& error) {
                throw TaskFileError(entry->name, decodeReason(error));
            }
        }
        return records;
    }

    // A file name for a task that has none, clear of every name in use.
    static QString freshFileName(const QString& taskID, QSet<QString>& takenNames, std::optional<QString> suffix = {})
    {
        QString name = TaskRecord::fileNameFor(taskID, suffix.value_or(TaskRecord::freshSuffix()));
        while (takenNames.contains(name))
            name = TaskRecord::fileNameFor(taskID, TaskRecord::freshSuffix());
        takenNames.insert(name);
        return name;
    }

    // Gives every task file but one that shares a task identifier a fresh
    // identifier and a file of its own, and writes down step identifiers that
    // this reading had to make up, so the next reading sees the same ones.
    void repairRecords(std::vector<TaskRecord>& records, const PlanHeader& header,
                       const std::vector<HostFileEntry>& listing)
    {
        // Looked for by hash; ordered only when some are shared.
        QSet<QString> seen;
        seen.reserve(qsizetype(records.size()));
        bool shared = false;
        for (const TaskRecord& record : records) {
            const QString key = TaskText::key(record.task.id);
            if (seen.contains(key)) {
                shared = true;
                break;
            }
            seen.insert(key);
        }
        if (shared) {
            SharedHolders holders;
            for (std::size_t i = 0; i < records.size(); ++i)
                holders[TaskText::key(records[i].task.id)].push_back(i);
            QSet<QString> takenNames;
            for (const HostFileEntry& entry : listing)
                takenNames.insert(entry.name);
            renumberShared(records, header, holders, takenNames);
        }
        for (TaskRecord& record : records)
            if (record.gaveStepIDs)
                rewrite(record);
    }

    // A file that is already gone is as good as removed.
    void removeTaskFile(const QString& fileName)
    {
        try {
            m_listing.reset();
            m_files.remove(taskPath(fileName));
            m_removals.append(fileName);
        } catch (const HostError& error) {
            if (error.kind() != HostError::Kind::NotFound)
                throw;
        }
    }

    // Replaces a file of the tasks folder.
    void writeTaskFile(const QString& fileName, const QByteArray& bytes,
        const std::optional<QDateTime>& unmodifiedSince = std::nullopt)
    {
        m_listing.reset();
        HostWriteMode mode = boardWriteMode;
        mode.ifUnmodifiedSince = unmodifiedSince;
        m_files.write(taskPath(fileName), bytes, mode);
        m_writes.emplace_back(fileName, bytes);
    }

    void rewrite(TaskRecord& record)
    {
        const QByteArray bytes = record.encoded();
        writeTaskFile(record.fileName, bytes);
        record.data = bytes;
        record.gaveStepIDs = false;
    }

    void renumberShared(std::vector<TaskRecord>& records, const PlanHeader& header,
                        const SharedHolders& holders, QSet<QString>& takenNames)
    {
        // Only to pick identifiers no task of the board has.
        TaskPlan working = boardOf(header);
        for (const TaskRecord& record : records)
            phaseFor(working, record.phase).tasks.push_back(record.task);

        // Identifiers in ascending order, so every reader repairs alike.
        for (const auto& [key, positions] : holders) {
            if (positions.size() < 2)
                continue;
            std::vector<std::size_t> order = positions;
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                if (records[a].task.createdAt != records[b].task.createdAt)
                    return records[a].task.createdAt < records[b].task.createdAt;
                return TaskText::compare(records[a].fileName, records[b].fileName) < 0;
            });
            const QString sharedID = records[order.front()].task.id;
            for (std::size_t i = 1; i < order.size(); ++i) {
                TaskRecord renamed = records[order[i]];
                const QString oldName = renamed.fileName;
                TaskPhase& phase = phaseFor(working, renamed.phase);
                renamed.task.id = working.freshTaskID(phase);
                renamed.fileName = freshFileName(renamed.task.id, takenNames, records[order[i]].suffix());
                rewrite(renamed);
                if (renamed.fileName != oldName)
                    removeTaskFile(oldName);
                phase.tasks.push_back(ProjectTask(renamed.task.id, QString()));
                qWarning("Task board: %s held twice; renumbered %s to %s", qUtf8Printable(sharedID),
                         qUtf8Printable(oldName), qUtf8Printable(renamed.task.id));
                records[order[i]] = std::move(renamed);
            }
        }
    }

    // A board of the header's phases, without tasks.
    static TaskPlan boardOf(const PlanHeader& header)
    {
        TaskPlan plan;
        plan.version = header.version;
        plan.goal = header.goal;
        for (const PlanHeader::Phase& phase : header.phases) {
            plan.phases.emplace_back(phase.id, phase.title, phase.summary);
            plan.phases.back().isCollapsed = phase.isCollapsed;
        }
        return plan;
    }

    // The phase a task file names, added after the others when the header
    // does not list it.
    static TaskPhase& phaseFor(TaskPlan& plan, const QString& phaseID)
    {
        if (const auto index = plan.phaseIndex(phaseID))
            return plan.phases[std::size_t(*index)];
        return plan.phases.emplace_back(phaseID, phaseID);
    }

    TaskPlan build(const PlanHeader& header, const std::vector<TaskRecord>& records)
    {
        TaskPlan plan = boardOf(header);
        std::vector<const TaskRecord*> ordered;
        for (const TaskRecord& record : records)
            ordered.push_back(&record);
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const TaskRecord* a, const TaskRecord* b) { return a->ordersBefore(*b); });
        for (const TaskRecord* record : ordered)
            phaseFor(plan, record->phase).tasks.push_back(record->task);

        if (!records.empty()) {
            plan.updatedAt = ordered.front()->task.updatedAt;
            for (const TaskRecord* record : ordered)
                plan.updatedAt = std::max(plan.updatedAt, record->task.updatedAt);
        } else {
            plan.updatedAt = TaskBoardJson::unreadableDate();
            try {
                if (const auto modified = m_files.stat(m_header).modified)
                    plan.updatedAt = *modified;
            } catch (...) {
            }
        }
        return plan;
    }

    // Whether the tasks folder holds a header or a task file.
    bool folderHoldsBoard()
    {
        const auto& listing = listTasks();
        return std::any_of(listing.begin(), listing.end(),
                           [](const HostFileEntry& entry) { return entry.name == headerFileName || isTaskFileName(entry); });
    }

    // What is on disk as a write begins: the first decodable file of each
    // task, and the further ones that hold a task already met; the folder's
    // last read when nothing changed the board since.
    struct BoardScan {
        std::optional<TaskFolderCache::Kept> kept;
        QSet<QString> takenNames;
        TaskRecordsByID existing;
        std::vector<TaskRecord> surplus;
        // Files whose bytes are exactly what their record encodes to.
        QSet<QString> canonicalFiles;
        // When each listed file was last modified, where the listing says.
        QHash<QString, QDateTime> modified;
        std::optional<QByteArray> header;
    };

    BoardScan scanFolder()
    {
        BoardScan scan;
        scan.kept = keptRead();
        const auto place = [&](TaskRecord record) {
            const QString key = TaskText::key(record.task.id);
            if (scan.existing.contains(key))
                scan.surplus.push_back(std::move(record));
            else
                scan.existing.emplace(key, std::move(record));
        };
        if (scan.kept) {
            scan.takenNames = scan.kept->read->names;
            scan.canonicalFiles = scan.kept->read->canonical;
            for (const TaskRecord& record : scan.kept->read->records)
                place(record);
        } else {
            const std::vector<HostFileEntry> listing = listTasks();
            for (const HostFileEntry& entry : listing) {
                scan.takenNames.insert(entry.name);
                if (entry.attributes.modified)
                    scan.modified.insert(entry.name, *entry.attributes.modified);
            }
            for (const HostFileEntry* entry : taskFileEntries(listing)) {
                try {
                    auto listed = listedRecord(*entry);
                    if (!listed)
                        continue;
                    if (listed->canonical)
                        scan.canonicalFiles.insert(entry->name);
                    place(std::move(listed->record));
                } catch (const DecodeError&) {
                    // Not a task this writer can place: left as it is.
                }
            }
        }
        // A header that does not read stops the write here: taken as absent,
        // a rolled-back write would delete it with the goal and the phases.
        scan.header = scan.kept ? scan.kept->read->headerBytes : readHeaderBytes();
        return scan;
    }

    // The board a scan found.
    TaskPlan scannedBoard(const BoardScan& scan)
    {
        if (scan.kept)
            return scan.kept->read->plan;
        std::vector<TaskRecord> records;
        records.reserve(scan.existing.size());
        for (const auto& [key, record] : scan.existing)
            records.push_back(record);
        return build(decodeHeader(scan.header), records);
    }

    TaskPlan writeFolder(TaskPlan stored, const std::optional<TaskPlan>& base)
    {
        makeTaskIDsUnique(stored);
        return storeFolder(std::move(stored), base, scanFolder(), false);
    }

    // Carries the edit (`plan` against `base`) onto the board on disk and
    // stores the result. Where other processes may write meanwhile (the
    // lock holds only this one's writers), each file is replaced only while
    // it is as the scan found it; one changed since sends the write back to
    // a fresh scan.
    TaskBoardMerge writeEditFolder(TaskPlan plan, const TaskPlan& base, bool othersMayWrite)
    {
        makeTaskIDsUnique(plan);
        for (int attempt = 1;; ++attempt) {
            BoardScan scan = scanFolder();
            TaskPlan current = scannedBoard(scan);
            // Until the folder holds a board, the older single file is the board on disk.
            if (!scan.header && scan.existing.empty() && scan.surplus.empty() && present(m_legacy))
                current = readLegacy();
            TaskBoardMerge merged = mergeBoardEdit(base, plan, current);
            try {
                merged.board = storeFolder(std::move(merged.board), base, scan, othersMayWrite);
                return merged;
            } catch (const HostError& error) {
                if (error.kind() != HostError::Kind::ModifiedSince || attempt == editWriteAttempts)
                    throw;
                m_listing.reset();
            }
        }
    }

    TaskPlan storeFolder(TaskPlan stored, const std::optional<TaskPlan>& base, const BoardScan& scan, bool conditional)
    {
        const TaskRecordsByID& existing = scan.existing;
        QSet<QString> takenNames = scan.takenNames;
        m_writes.clear();
        m_removals.clear();
        // The date a file must not have passed; one that was not there must
        // not have come. A listing without a file's date sets no condition.
        const auto unmodifiedSince = [&](const QString& fileName) -> std::optional<QDateTime> {
            if (!conditional)
                return std::nullopt;
            if (!scan.takenNames.contains(fileName))
                return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
            const auto modified = scan.modified.constFind(fileName);
            return modified != scan.modified.cend() ? std::optional(*modified) : std::nullopt;
        };

        std::vector<BoardFileChange> changes;
        QSet<QString> written;
        for (const TaskPhase& phase : stored.phases) {
            const std::vector<qint64> ranks = TaskFile::ranks(phase, existing);
            for (std::size_t i = 0; i < phase.tasks.size(); ++i) {
                const ProjectTask& task = phase.tasks[i];
                const QString key = TaskText::key(task.id);
                written.insert(key);
                const auto found = existing.find(key);
                if (found != existing.end() && scan.canonicalFiles.contains(found->second.fileName)
                    && found->second.task == task && found->second.phase == phase.id && found->second.rank == ranks[i])
                    continue; // the file holds this already
                const QString fileName
                    = found != existing.end() ? found->second.fileName : freshFileName(task.id, takenNames);
                const QByteArray bytes = TaskRecord(fileName, task, phase.id, ranks[i]).encoded();
                if (found == existing.end())
                    changes.push_back({fileName, bytes, std::nullopt, unmodifiedSince(fileName)});
                else if (found->second.data != bytes)
                    changes.push_back({fileName, bytes, heldBytes(found->second), unmodifiedSince(fileName)});
            }
        }

        for (const auto& [key, record] : existing)
            if (!written.contains(key) && removable(record, base))
                changes.push_back({record.fileName, std::nullopt, record.data, std::nullopt});
        for (const TaskRecord& record : scan.surplus)
            if (!written.contains(TaskText::key(record.task.id)) && removable(record, base))
                changes.push_back({record.fileName, std::nullopt, record.data, std::nullopt});

        const QByteArray header = TaskBoardJson::encode(PlanHeader(stored).toJson());
        if (scan.header != header)
            changes.push_back({headerFileName, header, scan.header, unmodifiedSince(headerFileName)});
        apply(changes);
        if (scan.kept)
            keepWrittenRead(*scan.kept);

        if (present(m_legacy))
            setLegacyAside();
        return stored;
    }

    // One board file as a write leaves it: its new bytes (none: removed) and
    // what it held before (none: it was not there).
    struct BoardFileChange {
        QString fileName;
        std::optional<QByteArray> bytes;
        std::optional<QByteArray> before;
        // Written only when the file was not modified after this.
        std::optional<QDateTime> unmodifiedSince;
    };

    // The bytes a record's file holds.
    std::optional<QByteArray> heldBytes(const TaskRecord& record)
    {
        return record.data ? record.data : readListed(record.fileName);
    }

    QString journalPath() const { return ProjectDirectory::child(m_tasks, journalFileName); }

    // Changes the board files. Each file is replaced whole, so a write of one
    // file leaves the board old or new; a write of more first leaves a
    // journal of what it replaces and a digest of what it puts in place, so
    // that when it is cut short (the process killed, a file refused) the
    // board goes back to what it was, here or at the next read that holds
    // the lock.
    void apply(const std::vector<BoardFileChange>& changes)
    {
        const bool journaled = changes.size() > 1;
        if (journaled) {
            Json files = Json::array();
            for (const BoardFileChange& change : changes) {
                Json file {{"name", change.fileName}, {"after", journalDigest(change.bytes)}};
                if (change.before)
                    file["bytes"] = change.before->toBase64().toStdString();
                files.push_back(std::move(file));
            }
            m_files.write(journalPath(), QByteArray::fromStdString(Json {{"files", std::move(files)}}.dump()),
                boardWriteMode);
        }
        try {
            for (const BoardFileChange& change : changes)
                change.bytes ? writeTaskFile(change.fileName, *change.bytes, change.unmodifiedSince)
                             : removeTaskFile(change.fileName);
        } catch (...) {
            if (journaled) {
                try {
                    rollBackJournal();
                } catch (const std::exception&) {
                    // The journal stays for the next reader.
                }
            }
            throw;
        }
        if (journaled)
            m_files.remove(journalPath());
    }

    // A journal found under a lock that keeps every writer out was left by a
    // write that did not finish. A lock of this process only (a board on a
    // server) may let another process be in the middle of its write: its
    // journal is left for the server's own next reader.
    void rollBackUnfinishedWrite(const TaskBoardLock& lock)
    {
        if (lock.excludesOtherProcesses())
            rollBackJournal();
    }

    // What a journal records of a file's new content; a removal has none.
    static Json journalDigest(const std::optional<QByteArray>& bytes)
    {
        if (!bytes)
            return nullptr;
        return QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex().toStdString();
    }

    // Puts back what the files named by the journal held and removes it. A
    // file holding neither what it held nor what the cut write put there was
    // changed since (a checkout, a pull) and is left as it is.
    void rollBackJournal()
    {
        if (m_files.host().existence(journalPath()).kind == HostExistence::Kind::Missing)
            return;
        QByteArray journal;
        try {
            journal = m_files.read(journalPath(), boardFileLimit);
        } catch (const HostError& error) {
            if (error.kind() == HostError::Kind::NotFound)
                return;
            throw;
        }
        const Json parsed = Json::parse(journal.begin(), journal.end(), nullptr, false);
        const Json* files = parsed.is_object() ? jsonField::member(parsed, "files") : nullptr;
        if (!files || !files->is_array()) {
            const QString aside = unreadableAsidePath(journalPath());
            m_files.move(journalPath(), aside);
            qWarning("Task board: %s does not read as a journal; kept it as %s and left the board as it is",
                qUtf8Printable(journalPath()), qUtf8Printable(aside));
            m_writes.clear();
            m_removals.clear();
            return;
        }
        qWarning("Task board: a write to %s did not finish; putting the board back as it was", qUtf8Printable(m_tasks));
        for (const Json& file : *files) {
            const QString name = jsonField::string(file, "name").value_or(QString());
            // Only entries of the tasks folder itself.
            if (!name.endsWith(QLatin1String(".json")) || name.startsWith(u'.') || name.contains(u'/'))
                continue;
            const auto before = jsonField::string(file, "bytes");
            const std::optional<QByteArray> old
                = before ? std::optional(QByteArray::fromBase64(before->toLatin1())) : std::nullopt;
            const std::optional<QByteArray> now = readListed(name);
            if (now == old)
                continue;
            const Json* after = jsonField::member(file, "after");
            if (!after || *after != journalDigest(now)) {
                qWarning("Task board: %s changed since the write that did not finish; left it as it is",
                    qUtf8Printable(taskPath(name)));
                continue;
            }
            old ? writeTaskFile(name, *old) : removeTaskFile(name);
        }
        m_files.remove(journalPath());
        m_writes.clear();
        m_removals.clear();
    }

    // Hands the folder as this operation's writes left it to the folder
    // cache, which keeps it when they are all that changed since `kept`.
    void keepWrittenRead(const TaskFolderCache::Kept& kept)
    {
        TaskFolderRead read;
        read.names = kept.read->names;
        read.canonical = kept.read->canonical;
        read.headerBytes = kept.read->headerBytes;
        QStringList written;
        ChangedRecords changed;
        for (const QString& name : m_removals) {
            read.names.remove(name);
            read.canonical.remove(name);
            changed[name].reset();
        }
        try {
            for (const auto& [name, bytes] : m_writes) {
                written.append(name);
                read.names.insert(name);
                if (name == headerFileName) {
                    read.headerBytes = bytes;
                    continue;
                }
                // Decoded from the bytes, as a fresh read would.
                std::optional<TaskRecord>& record = changed[name];
                record.emplace(name, bytes);
                if (record->gaveStepIDs)
                    return;
                if (record->encoded() == bytes)
                    read.canonical.insert(name);
                else
                    read.canonical.remove(name);
            }
            read.header = decodeHeader(read.headerBytes);
        } catch (const std::exception&) {
            return;
        }
        read.records = mergedRecords(kept.read->records, changed);
        if (holdsATaskTwice(read.records))
            return;
        read.plan = build(read.header, read.records);
        TaskFolderCache::shared().wrote(m_tasks, kept.mark, written, m_removals, std::move(read));
    }

    // A task file leaves the board only when the plan's author knew it as
    // it is (when a base is given) and nobody changed it since the scan.
    bool removable(const TaskRecord& record, const std::optional<TaskPlan>& base)
    {
        if (base) {
            const auto known = base->task(record.task.id);
            if (!known || known->toJson() != record.task.toJson())
                return false;
        }
        try {
            return m_files.read(taskPath(record.fileName), boardFileLimit) == record.data;
        } catch (...) {
            return false;
        }
    }

    // The older single file is kept aside rather than deleted: the board in
    // the folder need not have come from it.
    void setLegacyAside()
    {
        const QString aside = ProjectDirectory::child(m_directory, legacyFileName + QStringLiteral(".bak"));
        try {
            m_files.move(m_legacy, aside);
        } catch (...) {
            if (!present(aside))
                throw;
            m_files.move(m_legacy,
                         ProjectDirectory::child(m_directory, QStringLiteral("tasks.json.%1.bak").arg(TaskRecord::freshSuffix())));
        }
    }

    QString m_root;
    HostFiles m_files;
    QString m_directory;
    QString m_tasks;
    QString m_header;
    QString m_legacy;
    std::optional<std::vector<HostFileEntry>> m_listing;
    // What the current write replaced and removed in the tasks folder.
    std::vector<std::pair<QString, QByteArray>> m_writes;
    QStringList m_removals;
};

} // namespace

TaskFile::TaskFile(QString root, std::shared_ptr<ProjectHost> host)
    : m_root(std::move(root))
    , m_host(host ? std::move(host) : LocalHost::sharedHost())
{
}

bool TaskFile::isBlocking() const
{
    return dynamic_cast<BlockingProjectHost*>(m_host.get()) != nullptr;
}

BlockingProjectHost& TaskFile::blockingHost() const
{
    auto* host = dynamic_cast<BlockingProjectHost*>(m_host.get());
    if (!host)
        throw HostError::unsupported(QStringLiteral("The task board of %1 can only be reached asynchronously.").arg(m_root));
    return *host;
}

QString TaskFile::directoryPath() const
{
    if (auto* host = dynamic_cast<BlockingProjectHost*>(m_host.get())) {
        HostFiles files(*host, m_root);
        return ProjectDirectory::resolve(m_root, files);
    }
    return ProjectDirectory::peek(m_root, *m_host);
}

QString TaskFile::tasksDirectoryPath() const
{
    return ProjectDirectory::child(directoryPath(), tasksFolderName);
}

QFuture<std::optional<QString>> TaskFile::revealPath() const
{
    return withHostFiles(m_host, m_root, [root = m_root](HostFiles& files) -> std::optional<QString> {
        const QString directory = ProjectDirectory::resolve(root, files);
        for (const QString& name : {tasksFolderName, legacyFileName}) {
            const QString path = ProjectDirectory::child(directory, name);
            if (files.host().existence(path).kind != HostExistence::Kind::Missing)
                return path;
        }
        return std::nullopt;
    });
}

TaskPlan TaskFile::read() const
{
    HostFiles files(blockingHost(), m_root);
    return TaskBoardAccess(m_root, files).read();
}

QFuture<TaskPlan> TaskFile::readAsync() const
{
    return withHostFiles(m_host, m_root, [root = m_root](HostFiles& files) { return TaskBoardAccess(root, files).read(); });
}

TaskPlan TaskFile::write(const TaskPlan& plan) const
{
    HostFiles files(blockingHost(), m_root);
    return TaskBoardAccess(m_root, files).write(plan);
}

QFuture<TaskPlan> TaskFile::writeAsync(const TaskPlan& plan) const
{
    return withHostFiles(m_host, m_root, [root = m_root, plan](HostFiles& files) { return TaskBoardAccess(root, files).write(plan); });
}

TaskBoardMerge TaskFile::writeEdit(const TaskPlan& plan, const TaskPlan& base) const
{
    HostFiles files(blockingHost(), m_root);
    return TaskBoardAccess(m_root, files).writeEdit(plan, base);
}

QFuture<TaskBoardMerge> TaskFile::writeEditAsync(const TaskPlan& plan, const TaskPlan& base) const
{
    return withHostFiles(m_host, m_root, [root = m_root, plan, base](HostFiles& files) {
        return TaskBoardAccess(root, files).writeEdit(plan, base);
    });
}

TaskPlan TaskFile::update(const Edit& edit) const
{
    HostFiles files(blockingHost(), m_root);
    return TaskBoardAccess(m_root, files).update(edit);
}

QFuture<TaskPlan> TaskFile::updateAsync(Edit edit) const
{
    return withHostFiles(m_host, m_root, [root = m_root, edit = std::move(edit)](HostFiles& files) {
        return TaskBoardAccess(root, files).update(edit);
    });
}

TaskFile::Snapshot TaskFile::snapshot() const
{
    HostFiles files(blockingHost(), m_root);
    return TaskBoardAccess(m_root, files).snapshot();
}

QFuture<TaskFile::Snapshot> TaskFile::snapshotAsync() const
{
    return withHostFiles(m_host, m_root, [root = m_root](HostFiles& files) { return TaskBoardAccess(root, files).snapshot(); });
}

} // namespace mirovanti
