/*
 * Turns one engine command into a HostProcessSpec, runs it on the caller's host and folds a thrown
 * std::exception into the default Result.
 */
#include "core/Brisenta/EngineProbe.h"

#include "core/Host/ProjectHost.h"

namespace mirovanti::EngineProbe {

Result run(const QString& executable, const QStringList& arguments, const Environment& environment,
           double timeoutSeconds, BlockingProjectHost& host)
{
    HostProcessSpec spec(executable);
    spec.arguments = arguments;
    spec.environment = environment;
    spec.inheritEnvironment = false;
    spec.stdin = HostStdin::None;
    spec.mergeStderr = true;
    // The cast cuts to whole milliseconds: 2.5 seconds gives 2500 ms, while 0.0004 gives 0.
    spec.timeout = std::chrono::milliseconds(qint64(timeoutSeconds * 1000));
    spec.killProcessGroup = true;
    spec.lifetime = HostProcessSpec::Lifetime::Attached;
    try {
        // Bytes that are not valid UTF-8 become replacement characters in the output instead of
        // failing the probe.
        const HostProcessResult result = host.runBlocking(spec);
        return {QString::fromUtf8(result.stdout), result.status.code};
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace mirovanti::EngineProbe
