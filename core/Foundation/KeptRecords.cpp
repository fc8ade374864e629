/*
 * Keeps a stored list whole from its decoding to a later save. Elements that failed to decode are
 * held as read and appended after the others. Decoded ones whose re-encoded form differs from what
 * was read are remembered by id, so that written can put back the original value of members not
 * changed since. The remaining methods word the names, causes and notices for what was kept.
 */
#include "core/Foundation/KeptRecords.h"

#include <QDebug>

namespace mirovanti {

namespace {

std::string keptRecordID(const Json& record)
{
    // An empty text stands for no usable id: not an object, no "id", or one that is not a string.
    // carry stores nothing under it, so looking it up finds nothing.
    const auto id = record.is_object() ? record.find("id") : record.end();
    return id != record.end() && id->is_string() ? id->get<std::string>() : std::string();
}

// This build's form of a record now, with what was read in each member that
// this build read as something else (a value it does not know, read as a
// default) and that has not changed here since. Members it does not read
// are not written, as before.
Json carriedOver(const Json& asRead, const Json& before, Json now)
{
    // Values that are not all objects, arrays included, are taken whole: one changed element means
    // the entire new array is written.
    if (!asRead.is_object() || !before.is_object() || !now.is_object())
        return now == before ? asRead : now;
    for (auto member = now.begin(); member != now.end(); ++member) {
        const auto read = asRead.find(member.key());
        const auto was = before.find(member.key());
        // Say "mode" was read as "x" and decoded to the default "auto". If it is still "auto" now,
        // "x" is written back; if it has become "manual", that stays. Members absent from either
        // earlier form keep their present value.
        if (read == asRead.end() || was == before.end() || *read == *was)
            continue;
        // Going into nested objects lets one inner member change while its neighbours still get
        // back what was read.
        if (member->is_object())
            *member = carriedOver(*read, *was, std::move(*member));
        else if (*member == *was)
            *member = *read;
    }
    return now;
}

} // namespace

void KeptRecords::clear()
{
    records.clear();
    names.clear();
    causes.clear();
    m_carried.clear();
}

void KeptRecords::keep(const Json& record, std::size_t place, const QString& cause, const char* what)
{
    // The three lists grow together, so one index means the same record in each; notice depends on
    // that.
    records.push_back(record);
    names.push_back(nameOf(record, place));
    causes.push_back(cause);
    qWarning("Mirovanti: %s, %s, could not be read and is kept as it is: %s", what, qUtf8Printable(names.back()),
             qUtf8Printable(cause));
}

void KeptRecords::carry(const Json& asRead, Json asDecoded)
{
    // Equal forms lose nothing when encoded again, so there is nothing to remember.
    if (asRead == asDecoded)
        return;
    const std::string id = keptRecordID(asDecoded);
    if (!id.empty())
        m_carried.try_emplace(id, Read {asRead, std::move(asDecoded)});
}

QString KeptRecords::causeOf(const std::exception& error)
{
    if (const auto* decoding = dynamic_cast<const DecodeError*>(&error)) {
        if (decoding->kind() == DecodeError::Kind::KeyNotFound && !decoding->missingKey().isEmpty())
            return QStringLiteral("%1 is missing").arg(decoding->missingKey());
        // The last element of the path is the innermost member, the one nearest to the failure.
        const QString at = decoding->codingPath().isEmpty() ? QString() : decoding->codingPath().last();
        return at.isEmpty() ? decoding->description() : QStringLiteral("%1: %2").arg(at, decoding->description());
    }
    return QString::fromUtf8(error.what());
}

Json KeptRecords::written(Json encoded) const
{
    if (m_carried.empty())
        return encoded;
    // The lookup uses the id as encoded now, so a record given a new id no longer finds its entry
    // and is written as encoded.
    const auto read = m_carried.find(keptRecordID(encoded));
    return read == m_carried.end() ? encoded
                                   : carriedOver(read->second.asRead, read->second.asDecoded, std::move(encoded));
}

Json KeptRecords::appendedTo(Json array) const
{
    for (const Json& record : records)
        array.push_back(record);
    return array;
}

QStringList KeptRecords::ids() const
{
    QStringList taken;
    for (const Json& record : records)
        if (const std::string id = keptRecordID(record); !id.empty())
            taken << QString::fromStdString(id);
    return taken;
}

QString KeptRecords::nameOf(const Json& record, std::size_t place)
{
    // The first non-empty string in this order wins. decode counts places from 1, so a nameless
    // second element becomes "Record 2".
    if (record.is_object())
        for (const char* key : {"displayName", "name", "title", "id"})
            if (const auto value = record.find(key); value != record.end() && value->is_string()
                && !value->get<std::string>().empty())
                return QString::fromStdString(value->get<std::string>());
    return QStringLiteral("Record %1").arg(place);
}

QString KeptRecords::notice(const QString& one, const QString& many, const QString& where) const
{
    if (records.empty())
        return {};
    // A long list would bury the sentence: the first few are named.
    constexpr std::size_t named = 5;
    QStringList each;
    for (std::size_t i = 0; i < records.size() && i < named; ++i) {
        QString cause = causes[i];
        // Closing full stops are cut because the sentence adds its own after the last cause.
        while (cause.endsWith(u'.'))
            cause.chop(1);
        // Both values are filled in by one call, so a "%2" inside a record's name stays plain
        // text.
        each << QStringLiteral("%1 (damaged): %2").arg(names[i], cause);
    }
    // With seven kept records, five are named and the last entry reads "2 more".
    if (records.size() > named)
        each << QStringLiteral("%1 more").arg(records.size() - named);
    return QStringLiteral("%1: %2.").arg(keptNotice(records.size(), one, many, where), each.join(QStringLiteral("; ")));
}

QString KeptRecords::keptNotice(std::size_t count, const QString& one, const QString& many, const QString& where)
{
    if (count == 0)
        return {};
    if (count == 1)
        return QStringLiteral("1 %1 in %2 could not be read and is kept as it is").arg(one, where);
    return QStringLiteral("%1 %2 in %3 could not be read and are kept as they are")
        .arg(QString::number(count), many, where);
}

} // namespace mirovanti
