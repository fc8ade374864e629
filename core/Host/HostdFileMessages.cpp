#include "core/Host/HostdFileMessages.h"

#include "core/Host/HostdWire.h"

namespace mirovanti {

HostdPathRequest HostdPathRequest::fromJson(const JsonDecoder& decoder)
{
    return {HostdWire::hostPath(decoder.keyed().decode<QString>("path"))};
}

HostdMkdirRequest HostdMkdirRequest::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {HostdWire::hostPath(keyed.decode<QString>("path")), keyed.decode<bool>("recursive")};
}

HostdMoveRequest HostdMoveRequest::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {HostdWire::hostPath(keyed.decode<QString>("from")), HostdWire::hostPath(keyed.decode<QString>("to"))};
}

HostdWatchRequest HostdWatchRequest::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {HostdWire::hostPath(keyed.decode<QString>("path")), keyed.decode<quint8>("events"),
            keyed.decode<bool>("recursive")};
}

HostdWatchStarted HostdWatchStarted::fromJson(const JsonDecoder& decoder)
{
    return {decoder.keyed().decode<QString>("id")};
}

HostdUploadRef HostdUploadRef::fromJson(const JsonDecoder& decoder)
{
    return {decoder.keyed().decode<QString>("upload")};
}

} // namespace mirovanti
