#include "core/Design/DesignKnowledgeIndex.h"

#include "core/Design/DesignKnowledgeChunker.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace mirovanti::DesignKnowledgeIndex {

namespace {

QString standardizedPath(const QString& path)
{
    QString clean = QDir::cleanPath(path);
    while (clean.size() > 1 && clean.endsWith(u'/'))
        clean.chop(1);
    return clean;
}

bool isQueryStopword(const QString& word)
{
    static const QSet<QString> stopwords {
        "the", "a", "an", "to", "how", "in", "on", "of", "and", "or", "with", "for",
        "is", "it", "do", "can", "i", "make", "use", "using", "what", "when", "my"};
    return stopwords.contains(word);
}

} // namespace

QStringList markdownFiles(const QString& folder)
{
    const QString root = standardizedPath(folder);
    const QString prefix = root + u'/';
    QStringList paths;
    // Without the Hidden filter the iterator neither lists hidden entries nor descends into hidden folders.
    QDirIterator entries(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = standardizedPath(entries.next());
        if (entries.fileInfo().isDir() || QFileInfo(path).suffix() != QLatin1String("md"))
            continue;
        if (path.startsWith(prefix))
            paths.append(path.mid(prefix.size()));
    }
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return a.toStdU32String() < b.toStdU32String();
    });
    return paths;
}

QString hash(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    quint64 value = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        value ^= quint8(byte);
        value *= 0x100000001b3ULL;
    }
    return QString::number(value, 16) + u':' + QString::number(bytes.size());
}

std::optional<QString> url(const QString& relativePath, const Source& source)
{
    if (!source.urlBase)
        return std::nullopt;
    QString path = relativePath;
    if (source.stripsExtensionFromURL) {
        const qsizetype dot = path.lastIndexOf(u'.');
        if (dot > path.lastIndexOf(u'/'))
            path.truncate(dot);
    }
    return *source.urlBase + path;
}

QString ftsQuery(const QString& text)
{
    const QString lower = text.toLower();
    QStringList terms;
    QString piece;
    const auto flush = [&] {
        if (DesignKnowledgeChunker::characterCount(piece) >= 2 && !isQueryStopword(piece) && !terms.contains(piece))
            terms.append(piece);
        piece.clear();
    };
    for (qsizetype i = 0; i < lower.size(); ++i) {
        const char32_t c = lower.at(i).isHighSurrogate() && i + 1 < lower.size()
            ? QChar::surrogateToUcs4(lower.at(i), lower.at(i + 1))
            : lower.at(i).unicode();
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c))
            piece += lower.mid(i, width);
        else
            flush();
        i += width - 1;
    }
    flush();
    for (QString& term : terms)
        term = u'"' + term + u'"';
    return terms.join(QStringLiteral(" OR "));
}

} // namespace mirovanti::DesignKnowledgeIndex
