#include "app/Host/HostRecordFile.h"

#include "core/Foundation/Error.h"
#include "core/Foundation/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    if (it == object.end() || !it->is_number_integer())
        return std::nullopt;
    const auto value = it->get<std::int64_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

} // namespace

bool isValidID(const QString& id)
{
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
    if (record.sshKeyPath)
        json["sshKeyPath"] = record.sshKeyPath->toStdString();
    return json;
}

std::variant<HostRecord, QString> fromJson(const Json& json)
{
    if (!json.is_object())
        return QStringLiteral("not an object");
    HostRecord record;
    const auto id = text(json, "id");
    const auto name = text(json, "displayName");
    const auto transport = text(json, "transport");
    const auto address = text(json, "address");
    const auto user = text(json, "user");
    const auto sshPort = integer(json, "sshPort");
    const auto hostdPort = integer(json, "hostdPort");
    if (!id || !name || !transport || !address || !user || !sshPort || !hostdPort)
        return QStringLiteral("a field is missing or of the wrong type");
    if (!isValidID(*id))
        return QStringLiteral("the id is not lower-case words joined by \"-\"");
    if (*transport == QLatin1String("ssh"))
        record.transport = HostTransport::ssh;
    else if (*transport == QLatin1String("tailscale"))
        record.transport = HostTransport::tailscale;
    else
        return QStringLiteral("unknown transport \"%1\"").arg(*transport);
    if (json.contains("sshKeyPath")) {
        record.sshKeyPath = text(json, "sshKeyPath");
        if (!record.sshKeyPath)
            return QStringLiteral("sshKeyPath is not text");
    }
    record.id = *id;
    record.displayName = *name;
    record.address = *address;
    record.user = *user;
    record.sshPort = *sshPort;
    record.hostdPort = *hostdPort;
    return record;
}

Loaded load(const QString& path)
{
    Loaded loaded;
    const StoredRead read = readStoredFile(path);
    loaded.unopenable = read.unopenable;
    if (!read.bytes)
        return loaded;
    Json array;
    try {
        array = parseJson(*read.bytes);
    } catch (const DecodeError&) {
    }
    if (!array.is_array()) {
        loaded.setAside = setAsideUnreadable(path, QStringLiteral("the hosts file"));
        return loaded;
    }
    loaded.hosts = loaded.kept.decode<HostRecord>(array, "a host of hosts.json", [](const Json& element) {
        auto decoded = fromJson(element);
        if (auto* record = std::get_if<HostRecord>(&decoded))
            return std::move(*record);
        throw Error(std::get<QString>(decoded));
    });
    return loaded;
}

std::optional<QString> save(const QString& path, const std::vector<HostRecord>& records, const KeptRecords& kept)
{
    Json array = Json::array();
    for (const HostRecord& record : records)
        array.push_back(toJson(record));
    array = kept.appendedTo(std::move(array));
    try {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return QStringLiteral("could not create the folder");
        writeFileAtomically(path, dumpJsonPretty(array));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

} // namespace mirovanti::HostRecordFile
