/*
 * Builds the context text for one turn and keeps it within a byte budget. prepare() joins the
 * notes and the retrieval text, and bounded() cuts the result if it is too long, after artifact()
 * has stored the whole. Since prepare() records nothing, committed() must follow with the same
 * packet, or the same retrieval text goes out again next time.
 */
#include "core/Harness/EngineContext.h"

#include "core/Foundation/Error.h"
#include "core/Foundation/SupportFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace mirovanti {

EngineContext::EngineContext(QString directory) : m_directory(std::move(directory)) {}

QString EngineContext::digest(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString EngineContext::artifact(const QString& text, const QString& suffix) const
{
    if (!makeSupportFolder(m_directory))
        throw Error(QStringLiteral("Could not create the folder %1.").arg(m_directory));
    const QString path = QDir(m_directory).filePath(digest(text) + QLatin1Char('.') + suffix);
    // The name is the digest of the content, so an existing file is taken to hold this text and
    // isn't written again.
    if (!QFile::exists(path))
        writeSupportFile(path, text.toUtf8());
    return path;
}

QString EngineContext::bounded(const QString& text, std::optional<qsizetype> budget) const
{
    const qsizetype limit = std::max(budget.value_or(m_limit), minimumBudget);
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() <= limit)
        return text;
    const QString path = artifact(text, QStringLiteral("txt"));
    const QByteArray footer = QStringLiteral("\n[Full context: %1]\n").arg(path).toUtf8();
    if (footer.size() >= limit)
        throw Error(QStringLiteral("The context file name %1 is too long to fit the context budget.").arg(path));
    // The footer counts against the limit: at 512 with a 100-byte footer, the text keeps at most
    // 412 bytes. bytes[cut] is the first byte dropped, and it exists because the text is longer
    // than the limit.
    qsizetype cut = limit - footer.size();
    // Never cut a character in half: step back over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return QString::fromUtf8(bytes.left(cut) + footer);
}

EngineContext::Packet EngineContext::prepare(const QStringList& notes, const QString& retrieval) const
{
    std::optional<QString> key;
    if (!retrieval.isEmpty()) {
        const QString digestText = digest(retrieval);
        if (!m_sentRetrieval.contains(digestText))
            key = digestText;
    }
    QStringList parts;
    if (!notes.isEmpty())
        parts << QStringLiteral("<thread-updates>\n") + notes.join(QLatin1Char('\n')) + QStringLiteral("\n</thread-updates>\n");
    if (key)
        parts << retrieval;
    // The notes stand first, so an oversized packet loses the end of the retrieval text before it
    // loses them.
    return {bounded(parts.join(QLatin1Char('\n'))), key};
}

void EngineContext::committed(const Packet& packet)
{
    if (packet.retrievalKey)
        m_sentRetrieval.insert(*packet.retrievalKey);
}

} // namespace mirovanti
