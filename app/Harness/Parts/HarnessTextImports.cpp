/*
 * Keeps one entry for each long paste and prepares it on a worker thread, while the entries
 * themselves change only in the object's own methods and in the continuation delivered back to it.
 * begin() and retry() both go through start(), which ties a result to its run by a token.
 * message() gives a text only once the imports named in the draft are prepared, then puts in
 * either their full texts or references to their files.
 */
#include "app/Harness/Parts/HarnessTextImports.h"

#include "core/Foundation/Error.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/SupportFiles.h"
#include "app/Harness/Parts/HarnessPastedText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtConcurrent>

namespace mirovanti {

namespace {

// Carries a failure as text, so an exception of prepare() arrives as an ordinary result and can be
// shown on the entry.
struct PreparationOutcome {
    std::optional<HarnessTextImports::Prepared> prepared;
    QString error;
};

} // namespace

HarnessTextImports::HarnessTextImports(QString directory, QObject* parent)
    : QObject(parent)
    , m_directory(std::move(directory))
{
}

QString HarnessTextImports::begin(const QString& text, int number)
{
    Entry made {QUuid::createUuid(), HarnessPastedText::marker(number), text, std::nullopt, std::nullopt};
    // The entry is stored before the work starts, because the result is delivered by looking its
    // id up again.
    m_entries.push_back(made);
    start(made.id, text);
    Q_EMIT changed();
    return made.marker;
}

bool HarnessTextImports::isBlocked(const QString& text) const
{
    // An import whose marker was deleted from the draft does not block sending, even if it failed.
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& e) { return !e.prepared && text.contains(e.marker); });
}

std::optional<QString> HarnessTextImports::message(const QString& text,
                                                   const QMap<QString, QString>& legacyValues) const
{
    if (isBlocked(text))
        return std::nullopt;
    std::vector<const Entry*> used;
    for (const Entry& e : m_entries)
        if (text.contains(e.marker))
            used.push_back(&e);
    if (used.empty())
        return HarnessPastedText::expand(text, legacyValues);
    qint64 size = text.toUtf8().size();
    // Each occurrence trades the marker's bytes for the text's. A 40-byte draft with one 16-byte
    // marker for 300000 bytes comes to 40 + 300000 - 16 = 300024, above the limit.
    for (const Entry* e : used)
        size += (e->prepared->bytes - e->marker.toUtf8().size()) * text.count(e->marker);
    // One decision for all imports in the message: either each is written out or each is named by
    // its path.
    const bool inline_ = size <= messageLimit;
    QMap<QString, QString> values = legacyValues;
    // Inserted after the legacy values, so an import wins over a legacy value with the same
    // marker.
    for (const Entry* e : used)
        values.insert(e->marker, inline_ ? e->prepared->text
                                         : QStringLiteral("Read pasted text from: ") + e->prepared->path);
    return HarnessPastedText::expand(text, values);
}

void HarnessTextImports::clear()
{
    // Work already running is not stopped; without its token its result is ignored when it
    // arrives.
    m_tasks.clear();
    m_entries.clear();
    Q_EMIT changed();
}

void HarnessTextImports::remove(const QUuid& id)
{
    m_tasks.remove(id);
    std::erase_if(m_entries, [&](const Entry& e) { return e.id == id; });
    Q_EMIT changed();
}

void HarnessTextImports::retry(const QUuid& id)
{
    Entry* failed = entry(id);
    // Entries still preparing or already prepared have no error and are left alone, so a retry
    // cannot start a second run beside a live one.
    if (!failed || !failed->error)
        return;
    failed->error.reset();
    start(id, failed->source);
    Q_EMIT changed();
}

HarnessTextImports::Entry* HarnessTextImports::entry(const QUuid& id)
{
    for (Entry& e : m_entries)
        if (e.id == id)
            return &e;
    return nullptr;
}

void HarnessTextImports::start(const QUuid& id, const QString& text)
{
    const QUuid token = QUuid::createUuid();
    m_tasks.insert(id, token);
    // The worker gets its own copies of the text and directory and does not touch this object,
    // which may change or go meanwhile.
    QFuture<PreparationOutcome> work = QtConcurrent::run([text, directory = m_directory] {
        try {
            return PreparationOutcome {prepare(text, directory), {}};
        } catch (const std::exception& error) {
            return PreparationOutcome {std::nullopt, QString::fromUtf8(error.what())};
        }
    });
    receivedBy(this, work).then(this, [this, id, token](const PreparationOutcome& outcome) {
        if (m_tasks.value(id) != token)
            return; // removed, cleared or started again meanwhile
        m_tasks.remove(id);
        Entry* target = entry(id);
        if (!target)
            return;
        if (outcome.prepared)
            target->prepared = outcome.prepared;
        else
            target->error = outcome.error;
        Q_EMIT changed();
    });
}

HarnessTextImports::Prepared HarnessTextImports::prepare(const QString& text, const QString& directory)
{
    const QByteArray bytes = text.toUtf8();
    Prepared out;
    out.text = text;
    out.bytes = bytes.size();
    out.lines = HarnessPastedText::lineCount(text);
    // Unlike the line count, the preview splits a CR and the LF after it apart.
    static const QRegularExpression lineBreak(QStringLiteral("[\\x{000A}-\\x{000D}\\x{0085}\\x{2028}\\x{2029}]"));
    // Decoding only the first 2048 bytes keeps the preview small, even for a huge paste on a
    // single line.
    const QString head = QString::fromUtf8(bytes.left(2048));
    out.preview = head.split(lineBreak).mid(0, 6).join(QLatin1Char('\n'));
    if (!QDir(directory).exists()) {
        if (!makeSupportFolder(directory))
            throw Error(QStringLiteral("Could not create the folder %1.").arg(directory));
        // Only a folder created here is narrowed to its owner; an existing one keeps its
        // permissions.
        QFile::setPermissions(directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // A fresh name for each run, so a retry does not write over the file of an earlier attempt.
    out.path = directory + QStringLiteral("/pasted-text-")
             + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".txt");
    writeSupportFile(out.path, bytes, 0600);
    return out;
}

} // namespace mirovanti
