#include "core/Host/HostdInfo.h"

#include "core/Host/HostdWire.h"

namespace mirovanti {

Json HostdInfo::toJson() const
{
    Json json = { { "host", host }, { "epoch", epoch }, { "seq", seq } };
    if (capabilities)
        json["capabilities"] = std::vector<QString>(capabilities->begin(), capabilities->end());
    return json;
}

HostdInfo HostdInfo::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    HostdInfo info { keyed.decode<HostInfo>("host"), keyed.decode<QString>("epoch"), keyed.decode<std::uint64_t>("seq"),
        std::nullopt };
    if (const auto names = keyed.decodeIfPresent<std::vector<QString>>("capabilities"))
        info.capabilities = QStringList(names->begin(), names->end());
    return info;
}

} // namespace mirovanti

namespace mirovanti {

QString moveDestination(const std::optional<HostdInfo>& info, const QString& folderName)
{
    if (!info)
        return QStringLiteral("~/") + QLatin1String(HostdWire::projectsRootRelativePath) + QLatin1Char('/') + folderName;
    const QString root = info->host.projectsRoot.value_or(
        info->host.home + QLatin1Char('/') + QLatin1String(HostdWire::projectsRootRelativePath));
    return root + QLatin1Char('/') + folderName;
}

} // namespace mirovanti
