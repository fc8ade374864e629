#include "Engines/EngineUsage.h"

#include "Host/ProjectHost.h"

namespace mirovanti::EngineUsageProbe {

namespace {

EngineUsageReport unreadUsage(const QString& executable, ProjectHost& host)
{
    if (executable.isEmpty())
        return EngineUsageReport::noCLI();
    if (executable.startsWith(QLatin1Char('/')) && host.existence(executable).kind == HostExistence::Kind::Missing)
        return EngineUsageReport::noCLI();
    return EngineUsageReport::unavailable(QStringLiteral("usage limits are not read yet"));
}

} // namespace

EngineUsageReport claude(const QString& executable, const Environment&, const std::optional<QString>&,
                         ProjectHost& host)
{
    return unreadUsage(executable, host);
}

EngineUsageReport codex(const QString& executable, const Environment&, const QString&, ProjectHost& host)
{
    return unreadUsage(executable, host);
}

EngineUsageReport agy(const QString& executable, const Environment&, ProjectHost& host)
{
    return unreadUsage(executable, host);
}

} // namespace mirovanti::EngineUsageProbe
