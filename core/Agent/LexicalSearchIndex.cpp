/*
 * Cuts a list of files into blocks of lines, records which terms each block holds, and ranks
 * blocks against a query. The constructor does all the reading: text goes through tokens, and the
 * results go into the postings, the per-file path terms and the average length that rank uses.
 * Query terms are looked up exactly, so they must come from the same tokens function. A chunk's
 * file number is a position in the vector given to the constructor and means nothing with another
 * list.
 */
#include "core/Agent/LexicalSearchIndex.h"

#include "core/Foundation/StoredFile.h"

#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {

bool lexicalIsWordCharacter(char32_t c)
{
    return QChar::isLetter(c) || QChar::isNumber(c) || c == U'_';
}

// Digits, "_" and letters of scripts without case change neither way, so they count as neither
// upper nor lower; comparing with toUpper alone would call '7' upper-case.
bool lexicalHasCase(char32_t c)
{
    return QChar::toUpper(c) != QChar::toLower(c);
}

bool lexicalIsUpper(char32_t c)
{
    return lexicalHasCase(c) && QChar::toUpper(c) == c;
}

bool lexicalIsLower(char32_t c)
{
    return lexicalHasCase(c) && QChar::toLower(c) == c;
}

// The identifier parts of a word: split at "_", before an upper-case letter
// that follows a lower-case one or a number, and before the last capital of a
// run that a lower-case letter follows.
QStringList lexicalParts(const std::u32string& word)
{
    QStringList parts;
    std::u32string current;
    const auto finish = [&] {
        if (!current.empty())
            parts.append(QString::fromStdU32String(current).toLower());
        current.clear();
    };
    // "HTTPServer_v2Beta" gives http, server, v2 and beta: S starts a part because e follows it, B
    // because a number comes before it.
    for (size_t i = 0; i < word.size(); ++i) {
        const char32_t c = word[i];
        if (c == U'_') {
            finish();
            continue;
        }
        if (lexicalIsUpper(c) && !current.empty()) {
            const bool afterLower = i > 0 && (lexicalIsLower(word[i - 1]) || QChar::isNumber(word[i - 1]));
            const bool beforeLower = i + 1 < word.size() && lexicalIsLower(word[i + 1]);
            if (afterLower || beforeLower)
                finish();
        }
        current.push_back(c);
    }
    finish();
    // One-character parts are dropped, so "xAxis" keeps only axis; tokens then adds no parts, as
    // it needs two.
    QStringList kept;
    for (const QString& part : parts)
        if (part.toUcs4().size() >= 2)
            kept.append(part);
    return kept;
}

} // namespace

namespace LexicalRanking {

// 2.2 is k1 + 1, 1.2 is k1 and 0.25 is 1 - b. One occurrence in a chunk of average length scores
// just the idf: 2.2 / (1 + 1.2) = 1. The + 1 inside the logarithm keeps the idf above zero even
// for a term in every chunk. averageLength must not be zero.
double bm25(double frequency, double length, double averageLength, int documents, int documentFrequency,
    std::optional<double> inverseDocumentFrequency)
{
    const double idf = inverseDocumentFrequency.value_or(
        std::log((double(documents) - double(documentFrequency) + 0.5) / (double(documentFrequency) + 0.5) + 1));
    return idf * frequency * 2.2 / (frequency + (length * 0.75 / averageLength + 0.25) * 1.2);
}

bool precedes(double score, int ordinal, double otherScore, int otherOrdinal)
{
    // Equal scores fall back to the ordinal, which gives rank a fixed order although its hits come
    // out of a hash.
    if (score == otherScore)
        return ordinal < otherOrdinal;
    return score > otherScore;
}

QStringList tokens(const QString& text)
{
    QStringList found;
    std::u32string word;
    const auto finish = [&] {
        if (word.size() >= 2) {
            found.append(QString::fromStdU32String(word).toLower());
            const QStringList parts = lexicalParts(word);
            if (parts.size() >= 2)
                found.append(parts);
        }
        word.clear();
    };
    for (const char32_t c : text.toUcs4()) {
        if (lexicalIsWordCharacter(c))
            word.push_back(c);
        else
            finish();
    }
    finish();
    return found;
}

std::optional<QString> readText(const QString& root, const QString& path)
{
    QByteArray bytes;
    try {
        bytes = HostFiles(LocalHost::shared(), root).read(path, 1'048'576);
    } catch (const HostError&) {
        return std::nullopt;
    }
    if (bytes.left(8192).contains('\0'))
        return std::nullopt;
    return decodeUtf8(bytes);
}

} // namespace LexicalRanking

LexicalSearchIndex::LexicalSearchIndex(const QString& root, const std::vector<LexicalFile>& files)
{
    qint64 total = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::optional<QString> text = LexicalRanking::readText(root, files[i].path);
        // A file without readable text gets no chunks or path terms, but i still advances, so
        // numbers stay positions in files.
        if (!text)
            continue;
        const QStringList pathTerms = LexicalRanking::tokens(files[i].relativePath);
        m_pathTerms.insert(int(i), QSet<QString>(pathTerms.begin(), pathTerms.end()));
        const QStringList lines = text->split(QLatin1Char('\n'));
        const qsizetype n = lines.size();
        qsizetype t = 0;
        while (t < n) {
            qsizetype end = t;
            for (qsizetype k = 0;; ++k) {
                const qsizetype line = t + k;
                if (k == 59 || line == n - 1) {
                    end = line;
                    break;
                }
                if (k >= 19) {
                    QString trimmed = lines[line];
                    while (!trimmed.isEmpty()
                        && (trimmed.back() == QLatin1Char(' ') || trimmed.back() == QLatin1Char('\t')))
                        trimmed.chop(1);
                    while (!trimmed.isEmpty()
                        && (trimmed.front() == QLatin1Char(' ') || trimmed.front() == QLatin1Char('\t')))
                        trimmed.remove(0, 1);
                    if (trimmed.isEmpty()) {
                        end = line;
                        break;
                    }
                }
            }
            const QStringList terms = LexicalRanking::tokens(lines.mid(t, end - t + 1).join(QLatin1Char('\n')));
            if (!terms.isEmpty()) {
                QHash<QString, int> counts;
                for (const QString& term : terms)
                    ++counts[term];
                const int number = int(m_chunks.size());
                m_chunks.push_back({ int(i), int(t + 1), int(end + 1), int(terms.size()) });
                // One posting per term and chunk, so a list's size is the number of chunks that
                // hold the term; rank relies on this.
                for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
                    m_postings[it.key()].emplace_back(number, it.value());
                total += terms.size();
            }
            t = end + 1;
        }
    }
    m_averageLength = m_chunks.empty() ? 1.0 : double(total) / double(m_chunks.size());
}

std::vector<LexicalSearchIndex::Hit> LexicalSearchIndex::rank(const QStringList& terms, int limit) const
{
    if (limit <= 0 || terms.isEmpty() || m_chunks.empty())
        return {};
    // A repeated query word counts once.
    QStringList distinct;
    for (const QString& term : terms)
        if (!distinct.contains(term))
            distinct.append(term);
    const int documents = int(m_chunks.size());
    QHash<int, double> totals;
    for (const QString& term : distinct) {
        const auto postings = m_postings.constFind(term);
        if (postings == m_postings.constEnd())
            continue;
        const int frequency = int(postings->size());
        const double idf = std::log((double(documents) - frequency + 0.5) / (frequency + 0.5) + 1);
        for (const auto& [chunk, count] : *postings) {
            const Chunk& entry = m_chunks[size_t(chunk)];
            double score = LexicalRanking::bm25(count, entry.length, m_averageLength, documents, frequency, idf);
            // The boost reaches only chunks whose own text holds the term; a match in the path
            // alone scores nothing.
            if (m_pathTerms.value(entry.file).contains(term))
                score *= 1.5;
            totals[chunk] += score;
        }
    }
    std::vector<Hit> hits;
    for (auto it = totals.constBegin(); it != totals.constEnd(); ++it)
        hits.push_back({ it.key(), it.value() });
    std::sort(hits.begin(), hits.end(),
        [](const Hit& a, const Hit& b) { return LexicalRanking::precedes(a.score, a.chunk, b.score, b.chunk); });
    if (int(hits.size()) > limit)
        hits.resize(size_t(limit));
    return hits;
}

} // namespace mirovanti
