#include "core/Agent/CodebaseRAGIndex.h"

#include "core/Harness/HarnessText.h"
#include "core/Models/AppPaths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace mirovanti {

namespace {

constexpr qint64 ragLargestFile = 800'000;
// Sizes in characters: from the soft size a blank line ends a chunk; a line
// that would carry it past the hard size starts a new one.
constexpr qsizetype ragSoftSize = 900;
constexpr qsizetype ragHardSize = 2200;

enum RagField : quint8 { ragPath = 1, ragHeader = 2, ragText = 4 };

// The words of a text: runs of ASCII letters, digits, underscores and
// non-ASCII bytes, underscores dropped and ASCII letters lower-cased; words of
// fewer than 2 bytes and plain numbers are left out.
std::vector<QByteArray> ragWords(const QString& text)
{
    std::vector<QByteArray> words;
    const QByteArray bytes = text.toUtf8();
    QByteArray word;
    const auto finish = [&] {
        const bool number = std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (word.size() >= 2 && !number)
            words.push_back(word);
        word.clear();
    };
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z'))
            word += c;
        else if (byte >= 'A' && byte <= 'Z')
            word += char(byte - 'A' + 'a');
        else if (byte != '_')
            finish();
    }
    finish();
    return words;
}

float ragFieldWeight(quint8 fields)
{
    if (fields & ragPath)
        return 1.15f;
    if (fields & ragHeader)
        return 1.0f;
    if (fields & ragText)
        return 0.8f;
    return 0.6f;
}

struct RagCandidate {
    size_t offset;
    float score;
};

} // namespace

QString CodebaseRAGIndex::cacheURL(const QString& root)
{
    const QByteArray digest = QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha256).left(12);
    return AppPaths::support(QStringLiteral("rag/") + QString::fromLatin1(digest.toHex()) + QStringLiteral(".json"));
}

CodebaseRAGIndex::CodebaseRAGIndex(ChunkOverrideFunction chunkOverride)
    : m_chunkOverride(std::move(chunkOverride))
{
}

std::vector<CodebaseRAGIndex::Chunk> CodebaseRAGIndex::chunksOf(const QString& relativePath, const QString& text) const
{
    const std::optional<ChunkOverride> override = m_chunkOverride ? m_chunkOverride(relativePath, text) : std::nullopt;
    const QStringList lines = (override ? override->text : text).split(QLatin1Char('\n'));
    const bool single = override && override->single;
    const std::vector<QByteArray> pathWords = ragWords(relativePath);
    const std::vector<QByteArray> headerWords = override ? ragWords(override->header) : std::vector<QByteArray>();

    std::vector<Chunk> chunks;
    qsizetype start = 0;
    qsizetype count = 0;
    qsizetype size = 0;
    const auto emitChunk = [&] {
        const QStringList current = lines.mid(start, count);
        if (std::all_of(current.begin(), current.end(), [](const QString& line) { return line.trimmed().isEmpty(); }))
            return;
        Chunk chunk {relativePath, int(start + 1), int(start + count), current.join(QLatin1Char('\n')), {}};
        const auto add = [&](const std::vector<QByteArray>& words, quint8 field) {
            for (const QByteArray& word : words) {
                Term& term = chunk.terms[word];
                term.fields |= field;
                term.count = quint8(std::min(255, term.count + 1));
            }
        };
        add(pathWords, ragPath);
        add(headerWords, ragHeader);
        add(ragWords(chunk.text), ragText);
        chunks.push_back(std::move(chunk));
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype length = text::characterCount(lines[i]);
        if (!single && count > 0
            && ((size >= ragSoftSize && text::trimmedWhiteSpace(lines[i]).isEmpty()) || size + length > ragHardSize)) {
            emitChunk();
            start = i;
            count = 0;
            size = 0;
        }
        ++count;
        size += length + 1;
    }
    emitChunk();
    return chunks;
}

void CodebaseRAGIndex::refresh(const std::vector<IndexedFile>& files)
{
    const std::lock_guard guard(m_lock);
    refreshLocked(files);
}

void CodebaseRAGIndex::refreshLocked(const std::vector<IndexedFile>& files)
{
    QHash<QString, Fingerprint> current;
    QHash<QString, QString> absolute;
    for (const IndexedFile& file : files) {
        struct stat info;
        if (::stat(QFile::encodeName(file.path).constData(), &info) < 0 || !S_ISREG(info.st_mode)
            || info.st_size < 1 || info.st_size > ragLargestFile)
            continue;
        current.insert(file.relativePath,
            {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec});
        absolute.insert(file.relativePath, file.path);
    }
    if (current == m_fingerprints)
        return;

    QSet<QString> changed;
    for (auto file = current.constBegin(); file != current.constEnd(); ++file)
        if (const auto known = m_fingerprints.constFind(file.key());
            known == m_fingerprints.constEnd() || *known != file.value())
            changed.insert(file.key());
    std::erase_if(m_chunks, [&](const Chunk& chunk) { return !current.contains(chunk.path) || changed.contains(chunk.path); });
    for (const QString& relativePath : std::as_const(changed)) {
        QFile file(absolute.value(relativePath));
        if (!file.open(QIODevice::ReadOnly)) {
            current.remove(relativePath); // tried again at the next refresh
            continue;
        }
        for (Chunk& chunk : chunksOf(relativePath, QString::fromUtf8(file.readAll())))
            m_chunks.push_back(std::move(chunk));
    }
    m_fingerprints = std::move(current);
}

CodebaseRAGIndex::Outcome CodebaseRAGIndex::search(const QString& query, const std::vector<IndexedFile>& files, int limit)
{
    const std::lock_guard guard(m_lock);
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return {query, {}};
    refreshLocked(files);
    Outcome outcome {trimmed, {}};

    // One group per distinct query word, weighted by how rare it is.
    std::vector<QByteArray> groups;
    for (const QByteArray& word : ragWords(trimmed))
        if (std::find(groups.begin(), groups.end(), word) == groups.end())
            groups.push_back(word);
    const auto chunkCount = double(m_chunks.size());
    std::vector<float> idf;
    for (const QByteArray& word : groups) {
        const auto frequency = std::count_if(
            m_chunks.begin(), m_chunks.end(), [&](const Chunk& chunk) { return chunk.terms.contains(word); });
        idf.push_back(frequency == 0 ? 0.0f : float(std::min(5.0, std::log(chunkCount / double(frequency)))));
    }
    if (std::all_of(idf.begin(), idf.end(), [](float value) { return value <= 0; }))
        std::fill(idf.begin(), idf.end(), 1.0f);
    float denominator = 0;
    for (float value : idf)
        denominator += value;
    double totalLength = 0;
    for (const Chunk& chunk : m_chunks)
        totalLength += double(chunk.terms.size());
    const double averageLength = std::max(1.0, m_chunks.empty() ? 0.0 : totalLength / chunkCount);

    if (denominator <= 0)
        return outcome;
    std::vector<RagCandidate> candidates;
    for (size_t offset = 0; offset < m_chunks.size(); ++offset) {
        const Chunk& chunk = m_chunks[offset];
        if (chunk.terms.isEmpty())
            continue;
        const double lengthTerm = 1.2 * (0.25 + 0.75 * double(chunk.terms.size()) / averageLength);
        double total = 0;
        for (size_t g = 0; g < groups.size(); ++g) {
            const auto term = chunk.terms.constFind(groups[g]);
            if (idf[g] <= 0 || term == chunk.terms.constEnd())
                continue;
            const double tf = term->count;
            total += idf[g] * tf * 2.2 / (lengthTerm + tf) * ragFieldWeight(term->fields);
        }
        const auto score = float(std::min(1.0, total / denominator));
        if (score > 0)
            candidates.push_back({offset, score});
    }
    std::sort(candidates.begin(), candidates.end(), [&](const RagCandidate& a, const RagCandidate& b) {
        const Chunk& x = m_chunks[a.offset];
        const Chunk& y = m_chunks[b.offset];
        if (a.score != b.score)
            return a.score > b.score;
        if (x.path != y.path)
            return x.path < y.path;
        return x.startLine < y.startLine;
    });
    const int cap = m_chunkOverride ? limit : std::min(limit, 4);
    for (size_t i = 0; i < candidates.size() && int(i) < cap; ++i) {
        const Chunk& chunk = m_chunks[candidates[i].offset];
        outcome.results.push_back({chunk.path, chunk.startLine, chunk.endLine, chunk.text, candidates[i].score});
    }
    return outcome;
}

} // namespace mirovanti
