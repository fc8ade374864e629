/*
 * Converts host records to and from JSON and reads and writes the list through a KeptRecordFile.
 * On loading, file.decode gets fromJson as its reader, with a text answer turned into an exception
 * so that the element counts as undecodable. Saving goes the other way through toJson. Both
 * directions spell out the same member names, so a change to one needs the same change in the
 * other.
 */
#include "app/Host/HostRecordFile.h"

#include "core/Foundation/Error.h"
#include "core/Foundation/StoredFile.h"

#include <QRegularExpression>

namespace mirovanti::HostRecordFile {

namespace {

std::optional<QString> text(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<int> integer(const Json& object, const char* key)
{
    const auto it = object.find(key);
    // A number written as 22.0 is a floating-point value to the JSON library, so it is refused
    // here.
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    const auto value = it->get<std::int64_t>();
    // int holds at most 2147483647, so 3000000000 is refused instead of being cut to another
    // number.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

} // namespace

bool isValidID(const QString& id)
{
    // "build-box-2" matches; "Box", "-box" and "build--box" do not, since each hyphen needs a word
    // on both sides.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9]+(-[a-z0-9]+)*$"));
    return pattern.match(id).hasMatch();
}

Json toJson(const HostRecord& record)
{
    Json json {{"id", record.id.toStdString()},
               {"displayName", record.displayName.toStdString()},
               {"transport", record.transport == HostTransport::tailscale ? "tailscale" : "ssh"},
               {"address", record.address.toStdString()},
               {"user", record.user.toStdString()},
               {"sshPort", record.sshPort},
               {"hostdPort", record.hostdPort}};
    // The member is left out when there is no key path; a null would be refused by fromJson as not
    // text.
    if (record.sshKeyPath)
        json["sshKeyPath"] = record.sshKeyPath->toStdString();
    return json;
}

std::variant<HostRecord, QString> fromJson(const Json& json)
{
    if (!json.is_object())
        return QStringLiteral("not an object");
    // Each reader answers why its member is not what a host record holds.
    const auto readText = [&](const char* key, QString& into) -> std::optional<QString> {
        if (!json.contains(key))
            return QStringLiteral("%1 is missing").arg(QLatin1String(key));
        const std::optional<QString> value = text(json, key);
        if (!value)
            return QStringLiteral("%1 is not text").arg(QLatin1String(key));
        into = *value;
        return std::nullopt;
    };
    const auto readNumber = [&](const char* key, int& into) -> std::optional<QString> {
        if (!json.contains(key))
            return QStringLiteral("%1 is missing").arg(QLatin1String(key));
        const std::optional<int> value = integer(json, key);
        if (!value)
            return QStringLiteral("%1 is not a number").arg(QLatin1String(key));
        into = *value;
        return std::nullopt;
    };
    HostRecord record;
    QString transport;
    // The braced list runs all the readers, in this order, before the loop looks at the first
    // answer. The first problem wins: with no address and a text as sshPort, the result is
    // "address is missing".
    for (const std::optional<QString>& problem :
         {readText("id", record.id), readText("displayName", record.displayName), readText("transport", transport),
          readText("address", record.address), readText("user", record.user), readNumber("sshPort", record.sshPort),
          readNumber("hostdPort", record.hostdPort)})
        if (problem)
            return *problem;
    if (!isValidID(record.id))
        return QStringLiteral("the id is not lower-case words joined by \"-\"");
    // The comparison is case-sensitive and there is no fallback, so "SSH" rejects the record.
    if (transport == QLatin1String("ssh"))
        record.transport = HostTransport::ssh;
    else if (transport == QLatin1String("tailscale"))
        record.transport = HostTransport::tailscale;
    else
        return QStringLiteral("unknown transport \"%1\"").arg(transport);
    // Optional, unlike the members above: when absent it stays empty, but a value of another type
    // rejects the whole record.
    if (json.contains("sshKeyPath")) {
        record.sshKeyPath = text(json, "sshKeyPath");
        if (!record.sshKeyPath)
            return QStringLiteral("sshKeyPath is not text");
    }
    return record;
}

KeptRecordFile file(const QString& path)
{
    return KeptRecordFile(path, QStringLiteral("host"), QStringLiteral("hosts"));
}

std::vector<HostRecord> load(KeptRecordFile& file)
{
    const std::optional<Json> array = file.read(Json::value_t::array);
    if (!array)
        return {};
    return file.decode<HostRecord>(
        *array,
        [](const Json& element) {
            auto decoded = fromJson(element);
            if (auto* record = std::get_if<HostRecord>(&decoded))
                return std::move(*record);
            throw Error(std::get<QString>(decoded));
        },
        toJson);
}

std::optional<QString> save(KeptRecordFile& file, const std::vector<HostRecord>& records)
{
    return file.save(dumpJsonPretty(file.list<HostRecord>(records, toJson)), {}, true);
}

std::optional<QString> save(const QString& path, const std::vector<HostRecord>& records)
{
    KeptRecordFile written = file(path);
    return save(written, records);
}

} // namespace mirovanti::HostRecordFile
