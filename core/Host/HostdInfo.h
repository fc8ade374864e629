#pragma once

#include "Host/HostValues.h"

namespace mirovanti {

// The host daemon's answer to GET "/host/info": its machine and the optional
// features it offers. A daemon that sends no list has none, which differs
// from an empty list.
struct HostdInfo {
    HostInfo host;
    std::optional<QStringList> capabilities;

    static HostdInfo fromJson(const JsonDecoder& decoder)
    {
        const KeyedDecoder keyed = decoder.keyed();
        HostdInfo info {keyed.decode<HostInfo>("host"), std::nullopt};
        if (const auto names = keyed.decodeIfPresent<std::vector<QString>>("capabilities"))
            info.capabilities = QStringList(names->begin(), names->end());
        return info;
    }
};

// The body of the daemon's path requests ("/fs/remove", "/fs/trash").
struct HostdPathRequest {
    QString path;
    Json toJson() const { return Json {{"path", path.toStdString()}}; }
};

} // namespace mirovanti
