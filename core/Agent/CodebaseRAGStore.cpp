// The index's cache file: where it lives, its format, the one load and the
// delayed, version-ordered writes.

#include "core/Agent/CodebaseRAGIndex.h"

#include "core/Agent/SentenceEmbedder.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <thread>

namespace mirovanti {

namespace {

// decode ignores a file with any other number, so a change to the stored fields needs a new number
// here.
constexpr int storeSchema = 8;
constexpr std::chrono::milliseconds storeWriteDelay { 2000 };

// The delayed cache writes of every index, run in deadline order on one
// thread of their own. It needs no event loop: the server modes of the
// program index memory without an application object.
class StoreWriteTimers {
public:
    static StoreWriteTimers& shared()
    {
        // Never destroyed: its thread may still wait when the process ends.
        static auto* timers = new StoreWriteTimers;
        return *timers;
    }
    // Can be called from any thread. The steady clock keeps a change of the system time from
    // shifting a deadline, and the multimap accepts two equal ones.
    void after(std::chrono::milliseconds delay, std::function<void()> work)
    {
        const std::lock_guard guard(m_lock);
        m_pending.emplace(std::chrono::steady_clock::now() + delay, std::move(work));
        // Wakes the thread even when it is waiting for a deadline, because the new entry may be
        // due earlier.
        m_wake.notify_one();
    }

private:
    StoreWriteTimers()
    {
        // The detached thread uses this object for the rest of the process, which works because
        // shared() never destroys it. The members are initialized before this body runs, so the
        // thread finds them ready.
        std::thread([this] { run(); }).detach();
    }
    // After each wait the loop starts over and looks at the first entry again, so a spurious
    // wake-up does no harm and an earlier deadline added meanwhile is honoured.
    void run()
    {
        std::unique_lock guard(m_lock);
        for (;;) {
            if (m_pending.empty()) {
                m_wake.wait(guard);
                continue;
            }
            const auto deadline = m_pending.begin()->first;
            if (std::chrono::steady_clock::now() < deadline) {
                m_wake.wait_until(guard, deadline);
                continue;
            }
            // The work is moved out and its entry erased while the lock is held, since other
            // threads may add entries once it is released. Running it unlocked lets them call
            // after() during a slow write; later work waits for it, as there is one thread.
            std::function<void()> work = std::move(m_pending.begin()->second);
            m_pending.erase(m_pending.begin());
            guard.unlock();
            work();
            guard.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_pending;
};

// Eight bytes per key, lowest first, whatever the machine's own byte order: key 0x0102 becomes 02
// 01 and six zero bytes. decode reads them back in the same order.
QByteArray storeKeyBytes(const std::vector<quint64>& keys)
{
    QByteArray bytes(qsizetype(keys.size() * 8), '\0');
    for (size_t i = 0; i < keys.size(); ++i)
        for (int b = 0; b < 8; ++b)
            bytes[qsizetype(i * 8) + b] = char((keys[i] >> (8 * b)) & 0xff);
    return bytes;
}

QByteArray storeBase64(const QByteArray& bytes)
{
    return bytes.toBase64();
}

// Strict decoding: a stray character raises an Error instead of being skipped. The second argument
// only names the field in the message.
QByteArray storeDecodedBase64(const Json& value, const char* what)
{
    if (!value.is_string())
        throw Error(QStringLiteral("The retrieval cache's %1 is not a string").arg(QLatin1String(what)));
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromStdString(value.get<std::string>()), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw Error(QStringLiteral("The retrieval cache's %1 is not Base64").arg(QLatin1String(what)));
    return *decoded;
}

// The returned reference points into the given object, which has to outlive it.
const Json& storeMember(const Json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key))
        throw Error(QStringLiteral("The retrieval cache lacks \"%1\"").arg(QLatin1String(key)));
    return object.at(key);
}

QString storeText(const Json& object, const char* key)
{
    const Json& value = storeMember(object, key);
    if (!value.is_string())
        throw Error(QStringLiteral("The retrieval cache's \"%1\" is not text").arg(QLatin1String(key)));
    return QString::fromStdString(value.get<std::string>());
}

// A fraction is refused even when its value is whole: 3 passes, 3.0 does not.
int storeInteger(const Json& object, const char* key)
{
    const Json& value = storeMember(object, key);
    if (!value.is_number_integer())
        throw Error(QStringLiteral("The retrieval cache's \"%1\" is not a whole number").arg(QLatin1String(key)));
    return value.get<int>();
}

} // namespace

CodebaseRAGIndex::~CodebaseRAGIndex() = default;

// Twelve bytes make 24 hex digits. The root is hashed as it is spelled, so two spellings of one
// folder lead to two cache files.
QString CodebaseRAGIndex::cacheURL(const QString& root)
{
    const QByteArray digest = QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha256).left(12);
    return AppPaths::support(QStringLiteral("rag/") + QString::fromLatin1(digest.toHex()) + QStringLiteral(".json"));
}

// Called with m_lock held. The path is remembered only after the folder has been made, so later
// calls skip both steps.
QString CodebaseRAGIndex::cacheFile()
{
    if (!m_cacheURL) {
        // The files hold project source: the folder is the person's alone.
        makePrivateFolder(AppPaths::support(QStringLiteral("rag"), true));
        m_cacheURL = cacheURL(m_root);
    }
    return *m_cacheURL;
}

// Stores the largest magnitude as a four-byte float, lowest byte first, then one signed byte per
// value. For 0.5 and -0.25 the scale is 0.5 and the bytes are 127 and -64, as -63.5 rounds away
// from zero.
QByteArray CodebaseRAGIndex::packVector(const std::vector<float>& values)
{
    float scale = 0;
    for (const float value : values)
        scale = std::max(scale, std::fabs(value));
    // An empty or all-zero vector has no magnitude; a scale of 1 avoids dividing zero by zero.
    if (!(scale > 0))
        scale = 1;
    QByteArray bytes(4 + qsizetype(values.size()), '\0');
    quint32 bits = 0;
    std::memcpy(&bits, &scale, 4);
    for (int b = 0; b < 4; ++b)
        bytes[b] = char((bits >> (8 * b)) & 0xff);
    for (size_t i = 0; i < values.size(); ++i) {
        // The limits keep the result in the range of a signed byte, so the cast below is well
        // defined for finite values; -128 is not used.
        const float q = std::clamp(std::round(values[i] / scale * 127.0f), -127.0f, 127.0f);
        bytes[qsizetype(4 + i)] = char(qint8(q));
    }
    return bytes;
}

// Reverses packVector up to its rounding: scale 0.5 with bytes 127 and -64 gives 0.5 and about
// -0.252 before the final call to unitLength.
std::vector<float> CodebaseRAGIndex::unpackVector(const QByteArray& bytes)
{
    // Four bytes hold the scale alone, so a packed empty vector is refused here.
    if (bytes.size() <= 4)
        throw Error(QStringLiteral("Invalid local embedding vector"));
    quint32 bits = 0;
    for (int b = 0; b < 4; ++b)
        bits |= quint32(quint8(bytes[b])) << (8 * b);
    float scale = 0;
    std::memcpy(&scale, &bits, 4);
    std::vector<float> values;
    for (qsizetype i = 4; i < bytes.size(); ++i)
        values.push_back(scale * float(qint8(bytes[i])) / 127.0f);
    return SentenceEmbedder::unitLength(std::move(values));
}

// Works on a copy passed in and touches no member, so flush can call it without m_lock. The
// ordered JSON type writes the keys in the order they are set.
QByteArray CodebaseRAGIndex::encode(const Stored& stored, const QString& embedderID)
{
    nlohmann::ordered_json chunks = nlohmann::ordered_json::array();
    for (const StoredChunk& chunk : stored.chunks) {
        nlohmann::ordered_json object;
        object["reuseKey"] = chunk.reuseKey.toStdString();
        object["path"] = chunk.path.toStdString();
        object["startLine"] = chunk.startLine;
        object["endLine"] = chunk.endLine;
        object["text"] = chunk.text.toStdString();
        // A chunk without a vector is written without the key its reader would reject.
        if (chunk.embedding && !chunk.embedding->empty())
            object["embedding"] = storeBase64(packVector(*chunk.embedding)).toStdString();
        // The three arrays run in parallel: entry i of masks and of counts, one byte each, belongs
        // to key i. decode refuses a file where their lengths disagree.
        object["terms"] = {
            { "keys", storeBase64(storeKeyBytes(chunk.terms.keys)).toStdString() },
            { "masks",
                storeBase64(QByteArray(reinterpret_cast<const char*>(chunk.terms.masks.data()),
                                qsizetype(chunk.terms.masks.size())))
                    .toStdString() },
            { "counts",
                storeBase64(QByteArray(reinterpret_cast<const char*>(chunk.terms.counts.data()),
                                qsizetype(chunk.terms.counts.size())))
                    .toStdString() },
        };
        object["descriptor"] = chunk.descriptor.toStdString();
        object["proseFactor"] = double(chunk.proseFactor);
        object["header"] = chunk.header.toStdString();
        chunks.push_back(std::move(object));
    }
    nlohmann::ordered_json fingerprints = nlohmann::ordered_json::object();
    for (auto it = stored.fingerprints.constBegin(); it != stored.fingerprints.constEnd(); ++it)
        fingerprints[it.key().toStdString()] = it.value().toStdString();
    nlohmann::ordered_json file;
    file["schema"] = storeSchema;
    file["embedderID"] = embedderID.toStdString();
    file["chunks"] = std::move(chunks);
    file["fingerprints"] = std::move(fingerprints);
    return QByteArray::fromStdString(file.dump());
}

// All or nothing: one malformed chunk throws, and none of the file is used. An empty return means
// a readable file of another schema or embedder, which the caller leaves in place.
std::optional<CodebaseRAGIndex::Stored> CodebaseRAGIndex::decode(const QByteArray& bytes, const QString& embedderID)
{
    const Json file = parseJson(bytes);
    // Another version's file is replaced by the rebuild, not set aside.
    if (storeInteger(file, "schema") != storeSchema || storeText(file, "embedderID") != embedderID)
        return std::nullopt;
    Stored stored;
    const Json& chunks = storeMember(file, "chunks");
    const Json& fingerprints = storeMember(file, "fingerprints");
    if (!chunks.is_array() || !fingerprints.is_object())
        throw Error(QStringLiteral("The retrieval cache's chunks or fingerprints have the wrong type"));
    for (const Json& object : chunks) {
        StoredChunk chunk;
        chunk.reuseKey = storeText(object, "reuseKey");
        chunk.path = storeText(object, "path");
        chunk.startLine = storeInteger(object, "startLine");
        chunk.endLine = storeInteger(object, "endLine");
        chunk.text = storeText(object, "text");
        // A missing or null vector is accepted and leaves the chunk without one, to be embedded
        // later.
        if (object.contains("embedding") && !object.at("embedding").is_null())
            chunk.embedding = unpackVector(storeDecodedBase64(object.at("embedding"), "embedding"));
        const Json& terms = storeMember(object, "terms");
        const QByteArray keys = storeDecodedBase64(storeMember(terms, "keys"), "keys");
        if (keys.size() % 8 != 0)
            throw Error(QStringLiteral("Invalid packed term keys"));
        const QByteArray masks = storeDecodedBase64(storeMember(terms, "masks"), "masks");
        const QByteArray counts = storeDecodedBase64(storeMember(terms, "counts"), "counts");
        // Three keys take 24 bytes, for example, and need exactly three masks and three counts.
        if (masks.size() != keys.size() / 8 || counts.size() != masks.size())
            throw Error(QStringLiteral("Term index arrays disagree on length"));
        for (qsizetype i = 0; i < keys.size(); i += 8) {
            quint64 key = 0;
            // The cast to an unsigned byte comes before widening; otherwise a byte above 0x7f
            // could be sign-extended and set the higher bits of the key.
            for (int b = 0; b < 8; ++b)
                key |= quint64(quint8(keys[i + b])) << (8 * b);
            chunk.terms.keys.push_back(key);
        }
        chunk.terms.masks.assign(masks.begin(), masks.end());
        chunk.terms.counts.assign(counts.begin(), counts.end());
        chunk.descriptor = storeText(object, "descriptor");
        const Json& prose = storeMember(object, "proseFactor");
        if (!prose.is_number())
            throw Error(QStringLiteral("The retrieval cache's proseFactor is not a number"));
        chunk.proseFactor = float(prose.get<double>());
        chunk.header = storeText(object, "header");
        stored.chunks.push_back(std::move(chunk));
    }
    for (auto it = fingerprints.begin(); it != fingerprints.end(); ++it) {
        if (!it->is_string())
            throw Error(QStringLiteral("The retrieval cache's fingerprints are not text"));
        stored.fingerprints.insert(QString::fromStdString(it.key()), QString::fromStdString(it->get<std::string>()));
    }
    return stored;
}

void CodebaseRAGIndex::loadIfNeeded()
{
    const std::lock_guard guard(m_lock);
    loadLocked();
}

// Expects m_lock to be held. When there is no usable cache, the index stays empty and the next
// examination of the files cuts them all anew.
void CodebaseRAGIndex::loadLocked()
{
    if (m_didLoad)
        return;
    const QString path = cacheFile();
    std::optional<Stored> stored;
    if (const std::optional<QByteArray> bytes = readRegularFile(path, largeSupportFileLimit)) {
        try {
            stored = decode(*bytes, embedderID());
        } catch (const std::exception& error) {
            qWarning("Mirovanti: the retrieval cache %s cannot be decoded: %s", qPrintable(path), error.what());
            // One aside copy per root: an older one goes first.
            const QFileInfo info(path);
            QDir folder = info.dir();
            for (const QString& old :
                supportFolderNames(info.path(), QDir::Files, { info.fileName() + QStringLiteral(".unreadable-*") }))
                folder.remove(old);
            setAsideUnreadable(path, QStringLiteral("the retrieval cache of %1").arg(m_root));
        }
    }
    // Chunks and fingerprints are taken over together. Fingerprints without their chunks would
    // make a refresh regard the files as known and skip them.
    if (stored) {
        setChunks(std::move(stored->chunks));
        m_fingerprints = std::move(stored->fingerprints);
    }
    // Set after a miss as well, so the cache file is not tried again for this object.
    m_didLoad = true;
    if (RAGDebug::isEnabled()) {
        const auto vectors = std::count_if(
            m_chunks.begin(), m_chunks.end(), [](const StoredChunk& chunk) { return chunk.embedding.has_value(); });
        RAGDebug::line(QStringLiteral("cacheLoad hit=") + (stored ? QStringLiteral("true") : QStringLiteral("false"))
            + QStringLiteral(" chunks=") + QString::number(m_chunks.size()) + QStringLiteral(" vectors=")
            + QString::number(vectors));
    }
}

void CodebaseRAGIndex::markDirty()
{
    const std::lock_guard guard(m_lock);
    markDirtyLocked();
}

// Expects m_lock to be held. The first change starts the delay and later ones do not restart it:
// changes at 0, 0.5 and 1.9 s share the write at about 2 s.
void CodebaseRAGIndex::markDirtyLocked()
{
    m_isDirty = true;
    if (m_writeTimer)
        return;
    m_writeTimer = true;
    // A pending write does not keep the index alive. If the last owner lets go first, the callback
    // does nothing, so a caller that needs the change on disk calls flush before that.
    std::weak_ptr<CodebaseRAGIndex> weak = weak_from_this();
    writeTimer()(storeWriteDelay, [weak] {
        if (const std::shared_ptr<CodebaseRAGIndex> index = weak.lock())
            index->flush();
    });
}

// Returned by reference so that a test can put its own timer in place. The timer is called with
// m_lock held and the write takes that lock, so it must not run the write before returning.
CodebaseRAGIndex::WriteTimer& CodebaseRAGIndex::writeTimer()
{
    static WriteTimer timer = [](std::chrono::milliseconds delay, std::function<void()> write) {
        StoreWriteTimers::shared().after(delay, std::move(write));
    };
    return timer;
}

// Copies the state under m_lock, then encodes and writes without it, so a search waits for the
// copy and not for the disk.
void CodebaseRAGIndex::flush()
{
    Stored copy;
    int version = 0;
    QString path;
    {
        const std::lock_guard guard(m_lock);
        // Cleared even when nothing is dirty, so the next change can schedule a write again.
        m_writeTimer = false;
        if (!m_isDirty)
            return;
        m_isDirty = false;
        // Numbered under the same lock as the copy, so a higher version always holds the later
        // state.
        version = ++m_writeVersion;
        copy = { m_chunks, m_fingerprints };
        path = cacheFile();
    }
    const QByteArray bytes = encode(copy, embedderID());
    // Held through the write itself, so two flushes cannot write the file at once.
    const std::lock_guard guard(m_writer->lock);
    // If versions 4 and 5 are copied by two threads and 5 is written first, 4 arrives here, is not
    // above 5 and is dropped.
    if (version <= m_writer->written)
        return;
    // Marked before the attempt. A failed write is logged and not repeated by itself; the next
    // change writes the full state again.
    m_writer->written = version;
    ++m_writer->writes;
    try {
        // Mode 0600 lets only the owner read and write the file, which contains project source.
        writeSupportFile(path, bytes, 0600);
    } catch (const std::exception& error) {
        qWarning("Mirovanti: the retrieval cache %s cannot be written: %s", qPrintable(path), error.what());
    }
}

// Counts attempts, so a write that failed is included, while a dropped older version is not.
int CodebaseRAGIndex::writeCount() const
{
    const std::lock_guard guard(m_writer->lock);
    return m_writer->writes;
}

} // namespace mirovanti
