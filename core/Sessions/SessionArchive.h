#pragma once

// The session archive of one project: a record of every conversation and
// engine session of the project, the app's own copy of each transcript, and
// the rows compaction moved out of live transcripts. It lives on the main
// thread; its files are written in coalesced batches on its own serial
// queue, so the main thread waits for the disk only in `flush`.
//
// Folder: <support>/sessions/<PROJECT UUID>/ (0700) with `index.json` and
// "copies/", which holds `<stem>.json` (a session's copy) and
// `<stem>.archived.jsonl` (its archived rows); files are 0600.

#include "core/Foundation/KeptRecordFile.h"
#include "core/Harness/BrowserTranscriptRow.h"
#include "core/Sessions/SessionRecord.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>

namespace mirovanti {

class Defaults;
class SerialQueue;

class SessionArchive : public QObject {
    Q_OBJECT
public:
    using HomesProvider = std::function<std::vector<EngineSessionHome>()>;

    // Folders that replace one engine's homes when refreshing; Claude's are
    // projects folders, whose parents are the homes.
    struct Roots {
        std::optional<QStringList> claude;
        std::optional<QStringList> codex;
        std::optional<QStringList> gemini;
    };

    // What the conversation registry tells the archive; installed by it.
    struct Conversations {
        // The project's conversations with unsaved changes record themselves now.
        std::function<void(const QUuid& projectID)> flushPersistence = [](const QUuid&) {};
        // An open conversation of the project still holds this record id.
        std::function<bool(const QUuid& projectID, const QString& id)> isOpen = [](const QUuid&, const QString&) {
            return false;
        };
        // Engine session ids, in lower case, that another store of the app
        // keeps (a panel chat's, run in the project's folder): found in the
        // engines' folders, they are still none of the project's sessions.
        std::function<QSet<QString>()> keptElsewhere = [] { return QSet<QString>(); };
    };
    static Conversations& conversations();

    struct Page {
        std::vector<HarnessItem> rows; // oldest first
        bool hasMore = false;
    };

    // The archive of a project, made and loaded on first use; later calls
    // only update its path. Main thread only.
    static SessionArchive& store(const QUuid& projectID, const QString& projectPath);
    // The archive of a project if it was made in this run; none otherwise.
    static SessionArchive* loaded(const QUuid& projectID);
    // Writes every archive now, as the application quits.
    static void flushAll();
    // <support>/sessions/<PROJECT UUID>
    static QString directoryFor(const QUuid& projectID);

    // An archive over `directory`; `open` loads it.
    SessionArchive(const QUuid& projectID, QString projectPath, QString directory, Defaults& defaults,
                   HomesProvider homesProvider, Roots roots = {}, QObject* parent = nullptr);
    ~SessionArchive() override;
    // Loads `index.json` and starts a refresh. A new archive, or one whose
    // index could not be read (kept aside) or opened (left as it is, and
    // nothing saved to it this run), is seeded from the stored conversations
    // first. A record of it that does not decode is kept in it as it was.
    void open();
    // Where an index that could not be read was kept; the surface that shows
    // the records says so once and clears it.
    std::optional<QString> unreadableIndex;
    // The same for what is told of the index otherwise: the records it keeps
    // and why, or that it could not be opened.
    QString indexNotice;
    // The same for transcript copies; the engine's transcript becomes the copy again when the session opens.
    QStringList unreadableCopies;

    const QUuid& projectID() const { return m_projectID; }
    const QString& projectPath() const { return m_projectPath; }
    const QString& directory() const { return m_directory; }
    // Newest activity first.
    const std::vector<SessionRecord>& records() const { return m_records; }
    // The last failed load, read or write; a successful write clears it.
    const std::optional<QString>& storageError() const { return m_storageError; }

    // ---- Records ----------------------------------------------------------------------
    // Records or updates a session. A conversation that moved to another
    // engine session leaves a closed record of the earlier one; a record
    // that takes over a known engine session takes its history with it.
    void upsert(SessionRecord record);
    void rename(const SessionRecord& record, const QString& title);
    // Forgets the session for good: its record, copy and archived rows, and
    // it is never recorded again. Written at once.
    void delete_(const SessionRecord& record);
    // The past-sessions search: title, preview, engine session id, then the
    // saved transcript's texts and results. Transcripts are read for it off
    // the main thread and kept: one not read yet does not match until
    // `searchTextsChanged` says its text arrived.
    bool matches(const SessionRecord& record, const QString& search);
    // Blocks until everything pending is on disk.
    void flush();
    // Finishes once no batch is in flight, starting a scheduled one now.
    QFuture<void> waitForWrites();
    // A conversation that still held a deleted record's id has closed: its
    // archived rows go now.
    void conversationClosed(const QString& id);

    // ---- Transcript copies -----------------------------------------------------------------
    // Saves the rows (without thoughts, results and inputs capped) as the
    // session's copy, unless they did not change since the last save.
    void saveCopy(const QString& id, const std::vector<HarnessItem>& items);
    // Archived rows, then the copy's rows not among them; none without a copy.
    std::optional<std::vector<HarnessItem>> savedTranscript(const QString& id);
    // The copy alone.
    std::optional<std::vector<HarnessItem>> liveTranscript(const QString& id);
    // The saved transcript of an engine session's record, else of the
    // thread's record when it holds that engine session.
    std::optional<std::vector<HarnessItem>> copiedTranscript(HarnessProvider engine, const QString& cliID,
                                                             const QString& threadID);
    // The saved transcript, else the engine's own transcript, which is then
    // saved as the copy.
    QFuture<std::vector<HarnessItem>> transcript(const SessionRecord& record);
    // The engine's own transcript of the record, read off the main thread.
    QFuture<std::vector<HarnessItem>> readTranscript(const SessionRecord& record) const;
    // Equal items give equal fingerprints within one run; none when an
    // input cannot be fingerprinted.
    static std::optional<std::size_t> copyFingerprint(const std::vector<HarnessItem>& items);
    static QString copyURL(const QString& id, const QString& directory);
    static QString archiveURL(const QString& id, const QString& directory);
    // The longest valid UTF-8 prefix of at most `bytes` bytes.
    static QString limited(const QString& text, qsizetype bytes);

    // ---- Archived rows -------------------------------------------------------------------
    // Queues rows that compaction cut for the session's archive file.
    void archiveCompacted(const QString& id, const std::vector<HarnessItem>& rows,
                          const std::optional<TranscriptCompaction>& compaction);
    qint64 archivedRowCount(const QString& id) const;
    // The numbers the archived rows' ids used: new rows of the session are numbered above them.
    RowIDFloor archivedIDFloor(const QString& id);
    std::optional<TranscriptCompaction> compaction(const QString& id) const;
    // Up to `limit` archived rows older than `before` (the newest without it).
    Page archivedPage(const QString& id, const std::optional<QString>& before, int limit);
    // The same, read on the archive's queue after the writes queued so far.
    QFuture<Page> archivedPageAsync(const QString& id, const std::optional<QString>& before, int limit);
    // On restore: drops rows already archived, moves older rows of a long
    // transcript into the archive, and returns the rows to keep live.
    std::vector<HarnessItem> lazyArchive(const QString& id, std::vector<HarnessItem> items);
    // The last `limit` rows: the copy's, with archived rows before them when
    // the copy is shorter.
    std::vector<HarnessItem> tailTranscript(const QString& id, int limit);

    // ---- Refresh ------------------------------------------------------------------------
    // Reloads the index and merges the project's sessions found in every
    // engine home, with their transcript copies; returns at once.
    void refresh();
    // Finishes when the latest refresh has applied what it found.
    QFuture<void> refreshTask() const { return m_refreshTask; }

Q_SIGNALS:
    void recordsChanged();
    void storageErrorChanged();
    // Saved transcript texts read for the search arrived.
    void searchTextsChanged();

private:
    struct ArchivedAppend {
        qint64 offset = 0;
        std::vector<BrowserTranscriptRow> rows;
    };
    struct WriteBatch;
    struct RefreshRun;

    // ---- Store ----
    void load();
    // The records of `index.json`, read again; none when it has none to give
    // (missing, set aside or not opened), which is then told.
    std::optional<std::vector<SessionRecord>> readIndex();
    // Seeds the records from the stored conversations; `rebuilding` an index that could not be read.
    void migrate(bool rebuilding);
    void scheduleWrite();
    void startWrite();
    void finishWrite(const std::shared_ptr<WriteBatch>& batch, bool scheduleNext);
    std::shared_ptr<WriteBatch> makeBatch() const;
    static void writeBatch(WriteBatch& batch, const QString& directory);
    void setStorageError(std::optional<QString> error);
    void publish() { Q_EMIT recordsChanged(); }
    // Sorts newest first when out of order; true when it did.
    bool sortRecords();
    SessionRecord* record(const QString& id);
    const SessionRecord* record(const QString& id) const;
    SessionRecord* engineRecord(HarnessProvider engine, const QString& cliID);
    void storeDeleted();

    // ---- Copies and archived rows ----
    // The preview and turns of the record from its rows.
    static void summarize(SessionRecord& record, const std::vector<HarnessItem>& items);
    std::optional<std::vector<BrowserTranscriptRow>> copyRows(const QString& id);
    std::vector<BrowserTranscriptRow> archivedRows(const QString& id);
    void carryCopy(const QString& id, std::vector<BrowserTranscriptRow> rows);
    // Reads the saved transcript's texts for the search on the archive's queue.
    void readSearchText(const QString& id);
    void forgetSearchText(const QString& id);

    // ---- Refresh ----
    std::vector<EngineSessionHome> refreshHomes() const;
    void applyFrom(const std::shared_ptr<RefreshRun>& run, std::size_t index);

    QUuid m_projectID;
    QString m_projectPath;
    QString m_directory;
    Defaults& m_defaults;
    HomesProvider m_homesProvider;
    Roots m_roots;
    SerialQueue& m_writer;

    std::vector<SessionRecord> m_records;
    std::optional<QString> m_storageError;
    QSet<QString> m_deleted;
    KeptRecordFile m_index;
    // What was last told of the index, so a read again says only what is new.
    QString m_toldIndex;

    QHash<QString, ArchivedAppend> m_pendingArchived;
    QHash<QString, std::vector<BrowserTranscriptRow>> m_pendingCopies;
    QHash<QString, std::size_t> m_copyFingerprints;
    QHash<QString, qint64> m_copyVersions;
    qint64 m_nextCopyVersion = 0;
    QSet<QString> m_pendingDeletions;      // copy files to remove
    QSet<QString> m_pendingArchiveRemovals; // archive files to remove
    QSet<QString> m_removeWhenClosed;      // archive files of deleted ids still open

    std::shared_ptr<WriteBatch> m_inFlight;
    bool m_writeAgain = false;
    QTimer m_writeTimer;
    std::vector<std::shared_ptr<QPromise<void>>> m_writeWaiters;

    // The search's transcript texts, and the reads under way by the revision they were asked at.
    QHash<QString, QString> m_searchTexts;
    QHash<QString, qint64> m_searchReads;
    qint64 m_searchRevision = 0;

    int m_revision = 0;
    QFuture<void> m_refreshTask;
};

} // namespace mirovanti
