/*
 * Turns a finished meeting into two Markdown files and reads the notes files back as records. save
 * builds a stem from the local start time and a slug of the title, then writes the output of
 * notesMarkdown and transcriptMarkdown under it. record goes the other way and takes its fields
 * from the front matter alone, and recent calls it for the notes files in a project's folder. The
 * two directions meet in the front matter, so a key or format changed in notesMarkdown must change
 * in record too. No index or cache is kept between calls.
 */
#include "core/Meet/MeetStore.h"

#include "core/Foundation/SupportFiles.h"
#include "core/Harness/HarnessText.h"
#include "core/Meet/MeetVoice.h"
#include "core/Models/AppPaths.h"
#include "core/System/SystemError.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <cerrno>
#include <cmath>

namespace mirovanti {

namespace {

const QString noneLine = QStringLiteral("_(none)_");

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Entries that are blank after oneLine are dropped, so the joined lists have no empty items and
// each entry takes one line in the notes body.
QStringList cleanedEntries(const QStringList& entries)
{
    QStringList out;
    for (const QString& entry : entries) {
        const QString line = MeetStore::oneLine(entry);
        if (!line.isEmpty())
            out.append(line);
    }
    return out;
}

QString stemFolderFile(const QString& folder, const QString& stem, const char* suffix)
{
    return folder + QLatin1Char('/') + stem + QLatin1String(suffix);
}

QDateTime toWholeSecond(const QDateTime& time)
{
    // Drops the milliseconds, which the notes file does not store, so a start held in memory
    // matches the one read back.
    return QDateTime::fromSecsSinceEpoch(time.toSecsSinceEpoch(), Qt::UTC);
}

} // namespace

QString MeetStore::defaultRoot()
{
    return AppPaths::support(QStringLiteral("meetings"), true);
}

QString MeetStore::oneLine(const QString& text)
{
    QStringList pieces;
    qsizetype start = 0;
    // Runs one step past the end so that the last piece, with no break after it, is taken too.
    // "a\r\n b" gives "a", an empty piece that is dropped, and "b", joined as "a b".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isLineBreak(text[i]))
            continue;
        const QString piece = text::trimmedWhiteSpace(QStringView(text).mid(start, i - start));
        if (!piece.isEmpty())
            pieces.append(piece);
        start = i + 1;
    }
    return pieces.join(QLatin1Char(' '));
}

QString MeetStore::slug(const QString& title)
{
    QString out;
    // Any run of other characters becomes one dash, accented letters included: "Q3 Plan: Über!"
    // becomes "q3-plan-ber-" here and "q3-plan-ber" once trimmed.
    for (const char32_t scalar : title.toLower().toUcs4()) {
        if ((scalar >= U'a' && scalar <= U'z') || (scalar >= U'0' && scalar <= U'9'))
            out.append(QChar(char16_t(scalar)));
        else if (!out.endsWith(QLatin1Char('-')))
            out.append(QLatin1Char('-'));
    }
    const auto trimDashes = [](QString text) {
        qsizetype from = 0;
        qsizetype to = text.size();
        while (from < to && text[from] == QLatin1Char('-'))
            ++from;
        while (to > from && text[to - 1] == QLatin1Char('-'))
            --to;
        return text.mid(from, to - from);
    };
    out = trimDashes(out);
    // The cut can fall just after a dash, so the ends are trimmed a second time.
    if (out.size() > 40)
        out = trimDashes(out.left(40));
    return out.isEmpty() ? QStringLiteral("meeting") : out;
}

std::optional<QHash<QString, QString>> MeetStore::frontMatter(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (text::trimmedWhiteSpace(lines.first()) != QLatin1String("---"))
        return std::nullopt;
    QHash<QString, QString> pairs;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (text::trimmedWhiteSpace(line) == QLatin1String("---"))
            return pairs;
        // Only the first colon splits, so "title: Plan: phase 2" keeps "Plan: phase 2" as its
        // value. Lines without a colon are skipped, not refused.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = text::trimmedWhiteSpace(QStringView(line).left(colon));
        // The first line of a repeated key wins.
        if (key.isEmpty() || pairs.contains(key))
            continue;
        pairs.insert(key, text::trimmedWhiteSpace(QStringView(line).mid(colon + 1)));
    }
    return std::nullopt;
}

QString MeetStore::stemTime(const QDateTime& time)
{
    // The C locale keeps the digits ASCII on any system. Minutes are the finest unit, so two
    // meetings with one title begun in the same minute get the same text, which save then tells
    // apart.
    return QLocale::c().toString(time.toLocalTime(), QStringLiteral("yyyy-MM-dd-HHmm"));
}

QString MeetStore::isoTime(const QDateTime& time)
{
    return toWholeSecond(time).toString(Qt::ISODate);
}

std::optional<QDateTime> MeetStore::parseIsoTime(const QString& text)
{
    // The internet date-time form only: Qt's ISO reader takes looser forms too.
    static const QRegularExpression form(QStringLiteral(
        "^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    // The pattern checks digits, not the calendar: "2024-02-30T10:00:00Z" passes it and is refused
    // here.
    if (!time.isValid())
        return std::nullopt;
    return time.toUTC();
}

QString MeetStore::notesMarkdown(const QString& title, const QDateTime& startedAt, double duration,
    const QString& notes, const std::optional<QString>& summary, qint64 taskCount, const QStringList& taskIDs,
    const QStringList& threadTitles)
{
    const QStringList ids = cleanedEntries(taskIDs);
    const QStringList threads = cleanedEntries(threadTitles);
    QStringList frontThreads;
    // The front matter separates threads with commas, so a comma inside a title becomes a space
    // there; the Threads section below keeps the title as it was.
    for (const QString& thread : threads)
        frontThreads.append(QString(thread).replace(QLatin1Char(','), QLatin1Char(' ')));
    // Converting NaN or infinity to an integer is undefined, so such a duration is written as 0.
    const qint64 seconds = std::isfinite(duration) ? qint64(std::trunc(duration)) : 0;
    const QString notesText = notes.trimmed();
    const QString summaryText = summary ? MeetVoice::withoutSayMarker(*summary).trimmed() : QString();

    QStringList lines {QStringLiteral("---"), QStringLiteral("title: ") + title,
        QStringLiteral("started: ") + isoTime(startedAt), QStringLiteral("duration: ") + QString::number(seconds),
        QStringLiteral("tasks: ") + QString::number(taskCount), QStringLiteral("task_ids: ") + ids.join(QLatin1String(", ")),
        QStringLiteral("threads: ") + frontThreads.join(QLatin1String(", ")), QStringLiteral("---"), QString(),
        QStringLiteral("# ") + title};
    // The blank lines around the heading and the "none" line keep the four sections present even
    // when a body is empty.
    const auto section = [&](const char* name, const QString& body) {
        lines << QString() << QLatin1String(name) << QString() << (body.isEmpty() ? noneLine : body);
    };
    section("## Notes", notesText);
    section("## Summary", summaryText);
    section("## Tasks", ids.join(QLatin1Char('\n')));
    section("## Threads", threads.join(QLatin1Char('\n')));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString MeetStore::transcriptMarkdown(const std::vector<TranscriptRow>& rows)
{
    QStringList lines;
    for (const auto& [speaker, text] : rows) {
        // Folding the text to one line keeps each row a single list item; a row with no text left
        // is dropped, whoever spoke.
        const QString line = oneLine(text);
        if (line.isEmpty())
            continue;
        const QString who = oneLine(speaker);
        lines.append(QStringLiteral("- **") + (who.isEmpty() ? QStringLiteral("Unknown") : who)
            + QStringLiteral(":** ") + line);
    }
    if (lines.isEmpty())
        lines.append(QStringLiteral("_(no transcript)_"));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString MeetStore::folder(const QUuid& projectID) const
{
    return root + QLatin1Char('/') + projectID.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<MeetingRecord> MeetStore::record(const QString& stem, const QUuid& projectID) const
{
    // A slash would let the stem name a file outside the project's folder.
    if (stem.isEmpty() || stem.contains(QLatin1Char('/')))
        return std::nullopt;
    const QString dir = folder(projectID);
    const QString notesPath = stemFolderFile(dir, stem, ".md");
    const std::optional<QByteArray> bytes = readRegularFile(notesPath);
    const auto text = bytes ? decodeUtf8(*bytes) : std::nullopt;
    if (!text)
        return std::nullopt;
    const auto pairs = frontMatter(*text);
    if (!pairs)
        return std::nullopt;
    // The start is the one required key, since recent sorts by it. A missing key gives empty text,
    // which fails to parse like a malformed time.
    const auto started = parseIsoTime(pairs->value(QStringLiteral("started")));
    if (!started)
        return std::nullopt;

    MeetingRecord record;
    record.id = stem;
    const QString title = pairs->value(QStringLiteral("title"));
    record.title = title.isEmpty() ? stem : title;
    record.startedAt = *started;
    bool ok = false;
    const double duration = pairs->value(QStringLiteral("duration")).toDouble(&ok);
    record.duration = ok && std::isfinite(duration) ? duration : 0;
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    const QString tasks = pairs->value(QStringLiteral("tasks"));
    // toLongLong sets ok again, and a number beyond 64 bits makes it false, which gives 0. For
    // text that is no integer, taskCount keeps its default of 0, whatever ok still holds from the
    // duration.
    if (integer.match(tasks).hasMatch())
        record.taskCount = tasks.toLongLong(&ok);
    if (!ok)
        record.taskCount = 0;
    record.notesPath = notesPath;
    record.transcriptPath = stemFolderFile(dir, stem, ".transcript.md");
    return record;
}

std::vector<MeetingRecord> MeetStore::recent(const QUuid& projectID, int limit) const
{
    // Also keeps a negative limit from turning into a huge size_t below.
    if (limit <= 0)
        return {};
    std::vector<MeetingRecord> records;
    const QStringList names = supportFolderNames(folder(projectID), QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // Transcripts end in ".md" too, so they need their own test. A slug has no dots, so no
        // notes file from save is taken for a transcript.
        if (!name.endsWith(QLatin1String(".md")) || name.endsWith(QLatin1String(".transcript.md")))
            continue;
        if (auto record = this->record(name.chopped(3), projectID))
            records.push_back(std::move(*record));
    }
    std::sort(records.begin(), records.end(), [](const MeetingRecord& a, const MeetingRecord& b) {
        if (a.startedAt != b.startedAt)
            return a.startedAt > b.startedAt;
        return a.id > b.id;
    });
    // Cut only after sorting, as the newest meetings are not known before every notes file has
    // been read.
    if (records.size() > size_t(limit))
        records.resize(size_t(limit));
    return records;
}

MeetingRecord MeetStore::save(const QUuid& projectID, const QString& title, const std::optional<QDateTime>& startedAt,
    const QDateTime& endedAt, const QString& notes, const std::optional<QString>& summary, const QStringList& taskIDs,
    const QStringList& threadTitles, const std::vector<TranscriptRow>& transcript) const
{
    // What was said in a meeting is the person's own: only they may read it.
    const QString dir = folder(projectID);
    if (!makePrivateFolder(root) || !makePrivateFolder(dir)) {
        // errno is copied first because building the message may overwrite it.
        const int error = errno;
        throw SystemError(QStringLiteral("Could not create the folder %1: %2").arg(dir, systemErrorText(error)), error);
    }
    const QDateTime start = startedAt ? *startedAt : now();
    // An end before the start counts as 0. A span of 90500 ms gives 90.5, stored as 90.
    const double duration = std::max(0.0, double(start.msecsTo(endedAt)) / 1000.0);
    const QString base = stemTime(start) + QLatin1Char('-') + slug(title);
    QString stem = base;
    // Tries base, then base-2, base-3 and so on until neither file exists, so a leftover
    // transcript without notes is not overwritten either.
    for (int n = 2; QFileInfo::exists(stemFolderFile(dir, stem, ".md"))
         || QFileInfo::exists(stemFolderFile(dir, stem, ".transcript.md"));
         ++n)
        stem = base + QLatin1Char('-') + QString::number(n);
    const QString shown = oneLine(title).isEmpty() ? QStringLiteral("Meeting") : oneLine(title);
    const qint64 taskCount = taskIDs.size();

    MeetingRecord record;
    record.id = stem;
    record.title = shown;
    // Title, start and duration are set as the notes file stores them, so the returned record
    // agrees with a later read.
    record.startedAt = toWholeSecond(start);
    record.duration = std::trunc(duration);
    record.taskCount = taskCount;
    record.notesPath = stemFolderFile(dir, stem, ".md");
    record.transcriptPath = stemFolderFile(dir, stem, ".transcript.md");
    writeSupportFile(record.notesPath,
        notesMarkdown(shown, start, duration, notes, summary, taskCount, taskIDs, threadTitles).toUtf8(), 0600);
    writeSupportFile(record.transcriptPath, transcriptMarkdown(transcript).toUtf8(), 0600);
    return record;
}

} // namespace mirovanti
