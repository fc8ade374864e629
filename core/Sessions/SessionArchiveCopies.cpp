// The app's copy of each session's transcript: saved when it changed,
// written in the archive's batches, read back whole or joined with the
// session's archived rows.

#include "core/Sessions/SessionArchive.h"

#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/SerialQueue.h"
#include "core/Foundation/StoredFile.h"
#include "core/Harness/HarnessText.h"
#include "core/Harness/TranscriptArchiveFile.h"
#include "core/Sessions/CodexSessionIndex.h"
#include "core/Sessions/GeminiSessionIndex.h"
#include "core/Trajectory/TrajectoryParser.h"
#include "core/Trajectory/TrajectoryTranscript.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHashFunctions>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace mirovanti {

namespace {

// Turns a session's items into rows and holds them in m_pendingCopies until the archive writes
// them. saveCopy skips items whose fingerprint is unchanged; otherwise it builds the rows, hands
// them to carryCopy, updates the record and schedules the write. Readers look at the pending rows
// first and at the file after that, so a copy that is still unwritten is already visible. When a
// session has no saved copy, transcript reads the engine's own file on a pool thread and saves the
// result. Search text is gathered on the writer's queue and handed back to the application's
// thread.
constexpr qsizetype copyResultLimit = 16384;
constexpr qsizetype copyInputLimit = 16384;
constexpr qsizetype copyInputPreviewLimit = 8000;

// Feeds values into one running hash, each with its length or tag so that
// different sequences do not run together.
class CopyHasher {
public:
    void bytes(const void* data, std::size_t size)
    {
        // The length goes in first, so "ab" then "c" hashes as 2, ab, 1, c and cannot run into "a"
        // then "bc", which hashes as 1, a, 2, bc.
        number(qint64(size));
        m_value = qHashBits(data, size, m_value);
    }
    void text(QStringView value) { bytes(value.data(), std::size_t(value.size()) * sizeof(QChar)); }
    // The running value seeds the next hash, so the order of the calls is part of the result.
    void number(qint64 value) { m_value = qHashBits(&value, sizeof value, m_value); }
    std::size_t value() const { return m_value; }

    // Walks the value recursively, each kind under its own tag, so an empty object (0, 0) differs
    // from an empty array (1, 0). On false, part of the value is already mixed in and the hasher
    // must be dropped, as copyFingerprint does.
    bool json(const Json& value)
    {
        switch (value.type()) {
        case Json::value_t::object:
            number(0);
            number(qint64(value.size()));
            for (const auto& [key, member] : value.items()) { // keys in ascending order
                bytes(key.data(), key.size());
                if (!json(member))
                    return false;
            }
            return true;
        case Json::value_t::array:
            number(1);
            number(qint64(value.size()));
            for (const Json& element : value)
                if (!json(element))
                    return false;
            return true;
        case Json::value_t::string: {
            number(2);
            const std::string& s = value.get_ref<const std::string&>();
            bytes(s.data(), s.size());
            return true;
        }
        case Json::value_t::boolean:
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: {
            number(3);
            // The exact type counts too: a signed 1 and an unsigned 1 both dump as "1" but hash
            // differently.
            number(qint64(value.type()));
            const std::string form = value.dump();
            bytes(form.data(), form.size());
            return true;
        }
        case Json::value_t::null:
            number(4);
            return true;
        default:
            return false;
        }
    }

private:
    // Qt picks this seed per process unless told otherwise, so a fingerprint is for comparing
    // within one run and not for storing.
    std::size_t m_value = QHashSeed::globalSeed();
};

BrowserTranscriptRow copyRow(const HarnessItem& item)
{
    BrowserTranscriptRow row = BrowserTranscriptRow::from(item);
    row.result = SessionArchive::limited(item.result(), copyResultLimit);
    // Long input is replaced by a small object rather than cut, because cut JSON text would no
    // longer parse. An input of size 20000 becomes {"preview": ...} with at most the first 8000
    // UTF-8 bytes of the arguments.
    if (row.input && row.input->size() > copyInputLimit) {
        const Json preview {{"preview", SessionArchive::limited(item.argumentsJSON(), copyInputPreviewLimit)}};
        row.input = dumpJson(preview);
    }
    return row;
}

std::vector<HarnessItem> asItems(const std::vector<BrowserTranscriptRow>& rows)
{
    std::vector<HarnessItem> items;
    items.reserve(rows.size());
    for (const BrowserTranscriptRow& row : rows)
        items.push_back(row.item());
    return items;
}

// Returns nothing both for a file that cannot be read and for one that does not decode; copyRows
// tells a missing file apart by checking that it exists. It touches no archive state, which lets
// readSearchText call it on the writer's queue.
std::optional<std::vector<BrowserTranscriptRow>> readCopyFile(const QString& path)
{
    // Never waiting on a FIFO in its place.
    const std::optional<QByteArray> bytes = readRegularFile(path);
    if (!bytes)
        return std::nullopt;
    try {
        const Json json = parseJson(*bytes);
        return JsonDecoder(json).decode<std::vector<BrowserTranscriptRow>>();
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// The session id with every character but letters, marks, digits, "-" and
// "_" written as percent-encoded UTF-8 bytes.
QString copyStem(const QString& id)
{
    QString stem;
    // Goes by code point, not UTF-16 unit, so a character outside the basic plane is judged and
    // encoded whole.
    for (const char32_t c : id.toUcs4()) {
        // The two range checks rely on the order of Qt's category enum, where marks and numbers
        // are neighbours and the letters form a second run.
        const auto category = QChar::category(c);
        const bool kept = (category >= QChar::Mark_NonSpacing && category <= QChar::Number_Other)
            || (category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other) || c == U'-' || c == U'_';
        if (kept) {
            stem += QString::fromUcs4(&c, 1);
            continue;
        }
        // "a/b" becomes "a%2Fb", so an id cannot add a folder to the path. The percent sign is
        // encoded as well, as "%25", which keeps an id that already contains "%2F" apart from one
        // with a slash.
        for (const char byte : QString::fromUcs4(&c, 1).toUtf8())
            stem += QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return stem;
}

} // namespace

// Cuts by UTF-8 bytes without splitting a character. For "aéb" (61 C3 A9 62) and a limit of 2, the
// cut falls after C3, whose character needs 2 bytes from offset 1; that ends at 3, past the limit,
// so the result is "a". With a limit of 3 it fits and the result is "aé". A negative limit gives
// an empty string.
QString SessionArchive::limited(const QString& text, qsizetype bytes)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= bytes)
        return text;
    qsizetype end = std::max<qsizetype>(bytes, 0);
    // Step back to the start of the character the cut falls in, and keep it
    // only when all of its bytes made it.
    qsizetype lead = end;
    while (lead > 0 && (uchar(utf8[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead > 0) {
        const uchar first = uchar(utf8[lead - 1]);
        const qsizetype length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
        end = lead - 1 + length <= end ? end : lead - 1;
    }
    return QString::fromUtf8(utf8.left(end));
}

QString SessionArchive::copyURL(const QString& id, const QString& directory)
{
    return directory + QStringLiteral("/copies/") + copyStem(id) + QStringLiteral(".json");
}

QString SessionArchive::archiveURL(const QString& id, const QString& directory)
{
    return directory + QStringLiteral("/copies/") + copyStem(id) + QStringLiteral(".archived.jsonl");
}

// Leaves out thinking items just as saveCopy does, so a change in thinking alone causes no save.
// It hashes the full result and input, so a change beyond the copy's size limits still counts. No
// value means the items cannot be compared.
std::optional<std::size_t> SessionArchive::copyFingerprint(const std::vector<HarnessItem>& items)
{
    CopyHasher hasher;
    for (const HarnessItem& item : items) {
        if (item.kind() == HarnessItem::Kind::thinking)
            continue;
        hasher.text(item.id());
        hasher.number(qint64(item.kind()));
        hasher.text(item.text());
        hasher.number(item.foldsBeforeTool());
        hasher.text(item.name());
        hasher.text(item.summary());
        hasher.number(qint64(item.status()));
        hasher.text(item.result());
        hasher.number(item.isError());
        // The flag separates a missing parent (0) from an empty parent id (1, then length 0).
        hasher.number(item.parentID().has_value());
        if (item.parentID())
            hasher.text(*item.parentID());
        hasher.number(qint64(item.attachments().size()));
        for (const HarnessMessageAttachment& attachment : item.attachments()) {
            hasher.text(attachment.name);
            hasher.number(attachment.url.has_value());
            if (attachment.url)
                hasher.text(attachment.url->toString());
            hasher.number(attachment.isImage);
        }
        if (!hasher.json(item.input()))
            return std::nullopt;
    }
    return hasher.value();
}

std::optional<std::vector<BrowserTranscriptRow>> SessionArchive::copyRows(const QString& id)
{
    // Until its batch is written, the file may be missing or hold an older copy, so the pending
    // rows win.
    if (const auto pending = m_pendingCopies.constFind(id); pending != m_pendingCopies.constEnd())
        return *pending;
    const QString path = copyURL(id, m_directory);
    auto rows = readCopyFile(path);
    // Kept aside, so the next save of the session's copy replaces nothing.
    if (!rows && QFileInfo::exists(path))
        if (const QString aside = setAsideUnreadable(path, QStringLiteral("a transcript copy")); !aside.isEmpty())
            unreadableCopies << aside;
    return rows;
}

// Every new copy passes through here to drop the cached search text and get a fresh version
// number. The rows are taken over and stay in memory as the session's current copy.
void SessionArchive::carryCopy(const QString& id, std::vector<BrowserTranscriptRow> rows)
{
    forgetSearchText(id);
    m_copyVersions.insert(id, ++m_nextCopyVersion);
    m_pendingCopies.insert(id, std::move(rows));
}

void SessionArchive::forgetSearchText(const QString& id)
{
    // Removing the read's revision as well makes a read still under way discard its result when it
    // arrives.
    m_searchTexts.remove(id);
    m_searchReads.remove(id);
}

void SessionArchive::readSearchText(const QString& id)
{
    // The entry stays after the read has finished, so a session is read once until
    // forgetSearchText clears it.
    if (m_searchReads.contains(id))
        return;
    const qint64 revision = ++m_searchRevision;
    m_searchReads.insert(id, revision);
    // Pending rows are copied here because the posted work runs on another thread and must not
    // look into the archive's members. The pointer to the archive is followed only back on the
    // application's thread.
    std::optional<std::vector<BrowserTranscriptRow>> pendingCopy;
    if (const auto pending = m_pendingCopies.constFind(id); pending != m_pendingCopies.constEnd())
        pendingCopy = *pending;
    QPointer<SessionArchive> self(this);
    // On the archive's queue, after the batches queued so far.
    m_writer.post([self, id, revision, pendingCopy = std::move(pendingCopy),
                   pendingArchived = m_pendingArchived.value(id).rows, copyPath = copyURL(id, m_directory),
                   archivePath = archiveURL(id, m_directory)] {
        QStringList texts;
        const auto add = [&](const BrowserTranscriptRow& row) {
            const HarnessItem item = row.item();
            texts << item.text() << item.result();
        };
        try {
            TranscriptArchiveFile::reverse<BrowserTranscriptRow>(archivePath, [&](const BrowserTranscriptRow& row) {
                add(row);
                return true;
            });
        } catch (const std::exception&) {
            // An unreadable archive leaves its rows out of the search only.
        }
        for (const BrowserTranscriptRow& row : pendingArchived)
            add(row);
        // The copy caught at the time of the call stands in for the file. With neither, the text
        // is built from the archived rows alone and may be empty, which still counts as an answer.
        const auto copy = pendingCopy ? pendingCopy : readCopyFile(copyPath);
        if (copy)
            for (const BrowserTranscriptRow& row : *copy)
                add(row);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, id, revision, text = texts.join(QLatin1Char('\n'))] {
            // A copy saved meanwhile asks again.
            if (!self || self->m_searchReads.value(id) != revision)
                return;
            self->m_searchTexts.insert(id, text);
            Q_EMIT self->searchTextsChanged();
        });
    });
}

void SessionArchive::saveCopy(const QString& id, const std::vector<HarnessItem>& items)
{
    SessionRecord* r = record(id);
    // An empty list is ignored, so an engine transcript that yields nothing does not wipe an
    // existing copy.
    if (!r || items.empty())
        return;
    const auto fingerprint = copyFingerprint(items);
    if (fingerprint && m_copyFingerprints.contains(id) && m_copyFingerprints.value(id) == *fingerprint) {
        if (m_storageError)
            scheduleWrite(); // the last write failed: try it again
        return;
    }
    std::vector<BrowserTranscriptRow> rows;
    rows.reserve(items.size());
    for (const HarnessItem& item : items)
        if (item.kind() != HarnessItem::Kind::thinking)
            rows.push_back(copyRow(item));
    // Without a fingerprint the old one has to go. If A was saved, then B without a fingerprint,
    // then A again, a leftover fingerprint of A would skip the last save and leave B as the copy.
    if (fingerprint)
        m_copyFingerprints.insert(id, *fingerprint);
    else
        m_copyFingerprints.remove(id);
    carryCopy(id, std::move(rows));
    r->hasCopy = true;
    // The record is brought up to date before publish, so what is published already has the new
    // preview and turn count.
    summarize(*r, items);
    publish();
    scheduleWrite();
}

// The preview comes from the last assistant item and is cleared when there is none. Archived user
// turns are added from the compaction: 3 user items here and 12 archived give 15 turns. Items that
// are already archived should therefore not be passed in again.
void SessionArchive::summarize(SessionRecord& record, const std::vector<HarnessItem>& items)
{
    qint64 userRows = 0;
    std::optional<QString> preview;
    for (const HarnessItem& item : items) {
        if (item.kind() == HarnessItem::Kind::user)
            ++userRows;
        if (item.kind() == HarnessItem::Kind::assistant)
            preview = item.text();
    }
    record.preview = preview ? std::optional<QString>(text::leadingCharacters(*preview, 120)) : std::nullopt;
    record.turns = userRows + (record.compaction ? record.compaction->archivedUserTurns : 0);
}

std::optional<std::vector<HarnessItem>> SessionArchive::savedTranscript(const QString& id)
{
    const SessionRecord* r = record(id);
    if (!r || !r->hasCopy)
        return std::nullopt;
    const std::vector<BrowserTranscriptRow> archived = archivedRows(id);
    const auto copy = copyRows(id);
    // Without a readable copy the archived rows still serve as the transcript.
    if (!copy) {
        if (archived.empty())
            return std::nullopt;
        return asItems(archived);
    }
    // Archived rows come first and win over a copy row with the same id: archived a, b, c and a
    // copy of c, d give a, b, c, d.
    QSet<QString> ids;
    for (const BrowserTranscriptRow& row : archived)
        ids.insert(row.id);
    std::vector<HarnessItem> items = asItems(archived);
    for (const BrowserTranscriptRow& row : *copy)
        if (!ids.contains(row.id))
            items.push_back(row.item());
    return items;
}

// Leaves out the archived rows and does not look at hasCopy. migrate passes the result to
// summarize, which counts archived turns itself.
std::optional<std::vector<HarnessItem>> SessionArchive::liveTranscript(const QString& id)
{
    const auto copy = copyRows(id);
    if (!copy)
        return std::nullopt;
    return asItems(*copy);
}

std::optional<std::vector<HarnessItem>> SessionArchive::copiedTranscript(HarnessProvider engine, const QString& cliID,
                                                                         const QString& threadID)
{
    // The engine's own session id is tried first. The second search drops the engine and asks for
    // the thread's record id instead; both pass over records without a copy.
    auto it = std::find_if(m_records.begin(), m_records.end(), [&](const SessionRecord& r) {
        return r.engine == engine && r.cliID == cliID && r.hasCopy;
    });
    if (it == m_records.end())
        it = std::find_if(m_records.begin(), m_records.end(), [&](const SessionRecord& r) {
            return r.id == threadID && r.cliID == cliID && r.hasCopy;
        });
    if (it == m_records.end())
        return std::nullopt;
    return savedTranscript(it->id);
}

QFuture<std::vector<HarnessItem>> SessionArchive::transcript(const SessionRecord& r)
{
    if (auto saved = savedTranscript(r.id))
        return QtFuture::makeReadyFuture(std::move(*saved));
    // The id is captured by value because the record behind r may move or go away before the read
    // ends.
    return receivedBy(this, readTranscript(r)).then(this, [this, id = r.id](std::vector<HarnessItem> items) {
        saveCopy(id, items);
        return items;
    });
}

QFuture<std::vector<HarnessItem>> SessionArchive::readTranscript(const SessionRecord& r) const
{
    if (!r.transcriptPath)
        return QtFuture::makeReadyFuture(std::vector<HarnessItem>());
    QThreadPool* pool = QThreadPool::globalInstance();
    // The pool thread gets its own engine and path. For Codex and Gemini an unreadable transcript
    // comes back as an empty list, the same as a record without a path.
    return QtConcurrent::run(pool, [engine = r.engine, path = *r.transcriptPath]() -> std::vector<HarnessItem> {
        switch (engine) {
        case HarnessProvider::claude:
            return TrajectoryTranscript::transcriptItems(TrajectoryParser::parse(path, {}).events,
                                                         HarnessProvider::claude);
        case HarnessProvider::codex:
            return CodexSessionIndex::transcript(path).value_or(std::vector<HarnessItem>());
        case HarnessProvider::gemini:
            return GeminiSessionIndex::transcript(path).value_or(std::vector<HarnessItem>());
        }
        return {};
    });
}

} // namespace mirovanti
