#include "core/Host/HostdEvents.h"

namespace mirovanti {

HostdHello HostdHello::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QString>("epoch"), keyed.decode<quint64>("seq"), keyed.decode<bool>("resync")};
}

HostdFSChangedEvent HostdFSChangedEvent::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QString>("watch"), keyed.decode<QString>("path"), keyed.decode<quint8>("events")};
}

Json HostdPortOpenedEvent::toJson() const
{
    Json json = {{"port", port}};
    putIfPresent(json, "pid", pid);
    putIfPresent(json, "command", command);
    putIfPresent(json, "projectID", projectID);
    return json;
}

HostdPortOpenedEvent HostdPortOpenedEvent::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<qint64>("port"), keyed.decodeIfPresent<qint32>("pid"),
            keyed.decodeIfPresent<QString>("command"), keyed.decodeIfPresent<QUuid>("projectID")};
}

HostdPortClosedEvent HostdPortClosedEvent::fromJson(const JsonDecoder& decoder)
{
    return {decoder.keyed().decode<qint64>("port")};
}

HostdProcessOutputEvent HostdProcessOutputEvent::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QString>("id"), keyed.decode<QString>("stream"), keyed.decode<QByteArray>("data")};
}

HostdProcessExitEvent HostdProcessExitEvent::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QString>("id"), keyed.decode<qint32>("code"), keyed.decode<QString>("reason")};
}

} // namespace mirovanti
