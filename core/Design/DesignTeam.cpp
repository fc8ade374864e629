/*
 * Turns image jobs and their assets into JSON and back, and reads and writes the two files that
 * hold them under a design root. File access goes through DesignFiles, which confines paths to
 * that root. Jobs pass through a KeptRecordFile, so load and save must share the same one for
 * undecodable records to survive a rewrite. Assets need no such state: listing skips bad records,
 * and appending splices new text into the file without encoding the old records again.
 */
#include "core/Design/DesignTeam.h"

#include "core/Design/DesignFiles.h"
#include "core/Design/DesignJsonText.h"
#include "core/System/SystemError.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <cerrno>

namespace mirovanti {

namespace {

QDateTime decodeTeamDate(const KeyedDecoder& object, const char* key)
{
    // The failure is raised on the value's own decoder, so it is tied to this key. The call must
    // leave by exception, since the line after it dereferences the date.
    const JsonDecoder value = object.at(key);
    const std::optional<QDateTime> date = DesignTeamJSON::parseDate(value.decode<QString>());
    if (!date)
        value.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Expected date string to be ISO8601-formatted."));
    return *date;
}

std::optional<QDateTime> decodeTeamDateIfPresent(const KeyedDecoder& object, const char* key)
{
    // Only a key without a value gives none. A value that is there but malformed still fails the
    // record.
    if (!object.hasValue(key))
        return std::nullopt;
    return decodeTeamDate(object, key);
}

Json teamDateJson(const QDateTime& date)
{
    return DesignTeamJSON::dateText(date).toStdString();
}

// The file's array, or none when it exists but is no readable JSON array.
std::optional<Json> readTeamArray(const QString& root, const QString& path)
{
    // A missing file reads as an empty array, which keeps it apart from a file that is there but
    // unusable, for which the result is none.
    const DesignFiles files(root);
    if (!files.exists(path))
        return Json::array();
    try {
        Json array = parseJson(files.read(path));
        if (array.is_array())
            return array;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// A file of the team read confined to the root as a store reads its own:
// missing, its bytes, or why it cannot be opened. Never waits on a FIFO.
StoredRead readConfinedTeamFile(const DesignFiles& files, const QString& path)
{
    const auto unopenable = [](const QString& why) { return StoredRead {.unopenable = true, .why = why}; };
    // What is there, in words: the read refuses it without saying which.
    const QFileInfo there(QDir(files.root()).filePath(path));
    try {
        return {.bytes = files.read(path)};
    } catch (const SystemError& error) {
        // ENOENT is the one error that means "no file yet", told by a default StoredRead. Other
        // system errors make the file unopenable, so that it is not mistaken for an empty list and
        // written over.
        if (error.systemError() == ENOENT)
            return {};
        return unopenable(systemErrorText(error.systemError()));
    } catch (const DesignFiles::Failure&) {
        return unopenable(there.isSymLink() ? QStringLiteral("it is a link, which is not followed")
                                            : QStringLiteral("it lies outside the design folder"));
    } catch (const Error&) {
        // The cause is found by elimination: neither a folder nor some other special file, so the
        // size limit is what remains. The division is in whole megabytes and drops a fraction.
        if (there.isDir())
            return unopenable(QStringLiteral("it is a folder"));
        if (!there.isFile())
            return unopenable(QStringLiteral("it is not a regular file"));
        return unopenable(QStringLiteral("it is larger than %1 MB").arg(DesignFiles::readLimit / 1'000'000));
    }
}

// Each record that decodes; the others are logged and skipped.
template <typename Record>
std::vector<Record> decodedTeamRecords(const Json& array, const QString& root, const QString& path)
{
    std::vector<Record> records;
    // Each record has its own try, so one bad entry costs only itself, and the log can give its
    // position counted from 0.
    for (std::size_t index = 0; index < array.size(); ++index) {
        try {
            records.push_back(JsonDecoder(array[index]).decode<Record>());
        } catch (const std::exception& error) {
            qWarning("Mirovanti: skipped record %zu of %s in %s: %s", index, qPrintable(path), qPrintable(root),
                     error.what());
        }
    }
    return records;
}

} // namespace

QStringList DesignJob::destinations() const
{
    if (count == 1)
        return {QStringLiteral("assets/") + name + QStringLiteral(".png")};
    QStringList paths;
    // Numbers start at 1: a count of 3 for "hero" gives hero-1.png, hero-2.png and hero-3.png. The
    // prompts take their file names from this list too, so a change here also changes what the
    // image tools are told.
    for (int index = 1; index <= std::max(count, 1); ++index)
        paths.append(QStringLiteral("assets/%1-%2.png").arg(name).arg(index));
    return paths;
}

Json DesignJob::toJson() const
{
    Json object {{"brief", brief},          {"count", count},  {"created", teamDateJson(created)},
                 {"id", id},                {"model", model},  {"name", name},
                 {"outputs", Json(std::vector<QString>(outputs.begin(), outputs.end()))},      {"role", role},    {"size", size},
                 {"status", status}};
    // Unset optional members get no key at all, not a null. fromJson reads the same three as
    // optional, so a job that was never started survives the round trip.
    putIfPresent(object, "error", error);
    if (finished)
        object["finished"] = teamDateJson(*finished);
    if (started)
        object["started"] = teamDateJson(*started);
    return object;
}

DesignJob DesignJob::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder object = decoder.keyed();
    DesignJob job;
    job.id = object.decode<QUuid>("id");
    job.role = object.decode<DesignRole>("role");
    job.brief = object.decode<QString>("brief");
    job.name = object.decode<QString>("name");
    job.count = object.decode<int>("count");
    job.size = object.decode<QString>("size");
    job.model = object.decode<QString>("model");
    job.status = object.decode<Status>("status");
    job.created = decodeTeamDate(object, "created");
    job.started = decodeTeamDateIfPresent(object, "started");
    job.finished = decodeTeamDateIfPresent(object, "finished");
    job.error = object.decodeIfPresent<QString>("error");
    // The loop keeps the decoded vector alive until it ends, so its strings can be moved out.
    for (QString& output : object.decode<std::vector<QString>>("outputs"))
        job.outputs.append(std::move(output));
    return job;
}

Json DesignAsset::toJson() const
{
    return {{"created", teamDateJson(created)}, {"height", height}, {"job", job},  {"model", model},
            {"path", path},                 {"prompt", prompt}, {"width", width}};
}

DesignAsset DesignAsset::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder object = decoder.keyed();
    // The values fill the members in the order DesignAsset declares them. The three texts and the
    // two numbers share types, so a swapped pair would still compile and store the wrong data.
    return {object.decode<QString>("path"), object.decode<QString>("prompt"), object.decode<QString>("model"),
            object.decode<int>("width"),    object.decode<int>("height"),     decodeTeamDate(object, "created"),
            object.decode<QUuid>("job")};
}

namespace DesignTeamJSON {

QByteArray encode(const Json& value)
{
    return escapingSlashes(dumpJson(value));
}

QString dateText(const QDateTime& date)
{
    // Converted to UTC first, because the "Z" is added as plain text: 04:04:05+01:00 is written as
    // 03:04:05Z. Fractions of a second are dropped, so a record created with milliseconds does not
    // compare equal to itself once read back.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

std::optional<QDateTime> parseDate(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    // The pattern fixes the shape, since Qt::ISODate alone also takes other forms, such as a date
    // without a time. The validity check then refuses impossible values of the right shape, such
    // as month 13.
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

} // namespace DesignTeamJSON

namespace DesignJobs {

KeptRecordFile keptFile(const QString& root)
{
    // The path names the file in what is said; it is reached only confined.
    return KeptRecordFile(QDir(root).filePath(file), QStringLiteral("design job"), QStringLiteral("design jobs"));
}

std::vector<DesignJob> load(KeptRecordFile& kept, const QString& root, bool setAside)
{
    const std::optional<Json> array = kept.read(readConfinedTeamFile(DesignFiles(root), file), Json::value_t::array, setAside);
    if (!array)
        return {};
    return kept.decode<DesignJob>(
        *array, [](const Json& element) { return JsonDecoder(element).decode<DesignJob>(); },
        [](const DesignJob& job) { return job.toJson(); });
}

std::optional<QString> save(KeptRecordFile& kept, const QString& root, const std::vector<DesignJob>& jobs)
{
    // The whole list is encoded before the write begins. The write itself is passed as a function,
    // which leaves it to `kept` whether and when it runs.
    const QByteArray bytes
        = DesignTeamJSON::encode(kept.list<DesignJob>(jobs, [](const DesignJob& job) { return job.toJson(); }));
    return kept.save([&] { DesignFiles(root).write(bytes, file); });
}

std::vector<DesignJob> list(const QString& root)
{
    // A fresh KeptRecordFile serves this one read and is then dropped, so a reader shares no state
    // with the writer.
    KeptRecordFile read = keptFile(root);
    return load(read, root, false);
}

} // namespace DesignJobs

namespace DesignAssets {

std::vector<DesignAsset> list(const QString& root)
{
    const std::optional<Json> array = readTeamArray(root, file);
    return array ? decodedTeamRecords<DesignAsset>(*array, root, file) : std::vector<DesignAsset>();
}

void append(const std::vector<DesignAsset>& assets, const QString& root)
{
    const DesignFiles files(root);
    QByteArray text = QByteArrayLiteral("[]");
    bool empty = true;
    if (files.exists(file)) {
        text = files.read(file);
        const Json existing = parseJson(text); // throws for text that is no JSON
        if (!existing.is_array())
            throw Error(file + QStringLiteral(" does not hold a list of assets."));
        empty = existing.empty();
        // The text has just parsed as an array, so its last "]" is the closing one, even if a
        // string inside holds brackets. `[{"a":1}]` becomes `[{"a":1}`, ready for a comma and the
        // next record.
        text = text.left(text.lastIndexOf(']'));
    } else {
        text.chop(1);
    }
    for (const DesignAsset& asset : assets) {
        // The comma depends on whether anything stands before the record: none after a bare "[",
        // one after existing records and between new ones. This keeps the array valid when the
        // file was missing or held "[]".
        if (!empty)
            text += ',';
        text += DesignTeamJSON::encode(asset.toJson());
        empty = false;
    }
    // The single write comes last, so an exception while reading, parsing or encoding leaves the
    // file as it was.
    files.write(text + ']', file);
}

} // namespace DesignAssets

} // namespace mirovanti
