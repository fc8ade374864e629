/*
 * Guards one stored file by remembering how its last read went. A read resets that state, then
 * returns the document, marks the file read-only or has it set aside. Saving is refused while the
 * read-only mark stands, and the notices are worded from the same state. The read has to come
 * before the first save, because a new object starts out writable.
 */
#include "core/Foundation/KeptRecordFile.h"

#include "core/Foundation/Error.h"
#include "core/Foundation/SupportFiles.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace mirovanti {

KeptRecordFile::KeptRecordFile(QString path, QString one, QString many)
    : m_path(std::move(path))
    , m_one(std::move(one))
    , m_many(std::move(many))
{
}

QString KeptRecordFile::fileName() const
{
    return QFileInfo(m_path).fileName();
}

std::optional<Json> KeptRecordFile::read(Json::value_t shape, bool setAsideUndecodable)
{
    return read(readStoredFile(m_path), shape, setAsideUndecodable);
}

std::optional<Json> KeptRecordFile::read(const StoredRead& stored, Json::value_t shape, bool setAsideUndecodable)
{
    // Everything from an earlier read goes first, so a file that opens again also becomes writable
    // again.
    kept.clear();
    m_readOnly = false;
    m_readOnlyReason.clear();
    m_setAsideAs.clear();
    m_readFailure.clear();
    if (stored.unopenable) {
        m_readOnly = true;
        m_readOnlyReason = m_readFailure = stored.why;
        qWarning("Mirovanti: %s cannot be opened (%s); it is left as it is and nothing is saved to it this run",
                 qUtf8Printable(m_path), qUtf8Printable(stored.why));
        return std::nullopt;
    }
    // A missing file records no failure and stays writable, so a later save can create it.
    if (!stored.bytes)
        return std::nullopt;
    Json document;
    // This wording serves JSON that parses but has the other shape; a parse error replaces it
    // below.
    QString why = shape == Json::value_t::array ? QStringLiteral("it is not a JSON list") : QStringLiteral("it is not a JSON object");
    try {
        document = parseJson(*stored.bytes);
    } catch (const DecodeError& error) {
        why = QStringLiteral("it is not JSON (%1)").arg(error.description());
    }
    // After a parse error the document is still null, which matches neither an array nor an
    // object, so both failures continue below.
    if (document.type() == shape)
        return document;
    if (setAsideUndecodable) {
        setAside(why);
    } else {
        m_readFailure = why;
        m_readOnly = true;
        m_readOnlyReason = why;
    }
    return std::nullopt;
}

void KeptRecordFile::setAside(const QString& why)
{
    // Records kept by an earlier decode belong to the file being moved away; left here, list would
    // append them to its replacement.
    kept.clear();
    m_readFailure = why;
    m_setAsideAs = setAsideUnreadable(m_path, fileName());
    // A file that cannot be moved aside must not be written over either.
    if (m_setAsideAs.isEmpty()) {
        m_readOnly = true;
        m_readOnlyReason = QStringLiteral("it could not be read or moved aside");
    }
}

std::optional<QString> KeptRecordFile::save(const QByteArray& bytes, std::optional<int> permissions, bool makeFolder)
{
    return save([&] {
        // Throwing here skips the write, and the other overload turns the error into the returned
        // text.
        if (makeFolder && !makeSupportFolder(QFileInfo(m_path).absolutePath()))
            throw Error(QStringLiteral("could not create the folder of %1").arg(fileName()));
        writeSupportFile(m_path, bytes, permissions);
    });
}

std::optional<QString> KeptRecordFile::save(const std::function<void()>& write)
{
    // The check precedes the callback, so a store's own write never runs on a read-only file.
    if (m_readOnly)
        return refusal();
    try {
        write();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

QString KeptRecordFile::notice() const
{
    // This case goes first because a read-only file has no kept records, and their notice would be
    // empty.
    if (m_readOnly && m_setAsideAs.isEmpty())
        return unopenableNotice(m_path, m_readOnlyReason);
    return kept.notice(m_one, m_many, fileName());
}

QString KeptRecordFile::refusal() const
{
    return QStringLiteral("%1 could not be opened (%2), so nothing can be saved to it until the next start.")
        .arg(fileName(), m_readOnlyReason);
}

QString unopenableNotice(const QString& path, const QString& why)
{
    const QString name = QFileInfo(path).fileName();
    const QString opened = why.isEmpty() ? QStringLiteral("%1 could not be opened").arg(name)
                                         : QStringLiteral("%1 could not be opened (%2)").arg(name, why);
    return opened + QStringLiteral(", so it is left as it is and nothing is saved to it until the next start.");
}

} // namespace mirovanti
