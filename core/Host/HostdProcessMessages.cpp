#include "core/Host/HostdProcessMessages.h"

#include "core/Host/HostdWire.h"

#include <cmath>

namespace mirovanti {

namespace {

Json stringMap(const QMap<QString, QString>& map)
{
    Json json = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        json[it.key().toStdString()] = it.value();
    return json;
}

QMap<QString, QString> decodeStringMap(const JsonDecoder& decoder)
{
    if (!decoder.json().is_object())
        decoder.typeMismatch("Dictionary");
    QMap<QString, QString> out;
    for (auto it = decoder.json().begin(); it != decoder.json().end(); ++it)
        out.insert(QString::fromStdString(it.key()), decoder.inner(it.value()).decode<QString>());
    return out;
}

QStringList decodeStrings(const KeyedDecoder& keyed, const char* key)
{
    const auto list = keyed.decode<std::vector<QString>>(key);
    return QStringList(list.begin(), list.end());
}

} // namespace

Json HostdGitRequest::toJson() const
{
    return {{"cwd", cwd}, {"args", std::vector<QString>(args.begin(), args.end())}, {"env", stringMap(env)}};
}

HostdGitRequest HostdGitRequest::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {HostdWire::hostPath(keyed.decode<QString>("cwd")), decodeStrings(keyed, "args"),
            decodeStringMap(keyed.at("env"))};
}

HostdGitResponse HostdGitResponse::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<qint32>("exitCode"), keyed.decode<QByteArray>("stdout"), keyed.decode<QByteArray>("stderr")};
}

HostdProcessRequest HostdProcessRequest::from(const HostProcessSpec& spec)
{
    HostdProcessRequest request;
    request.executable = spec.executable;
    request.arguments = spec.arguments;
    request.environment = spec.environment;
    request.inheritEnvironment = spec.inheritEnvironment;
    request.workingDirectory = spec.workingDirectory;
    request.stdin = spec.stdin == HostStdin::Pipe ? QStringLiteral("pipe") : QStringLiteral("none");
    request.mergeStderr = spec.mergeStderr;
    if (spec.timeout)
        request.timeoutSeconds = double(spec.timeout->count()) / 1000.0;
    request.killProcessGroup = spec.killProcessGroup;
    request.lifetime = spec.lifetime == HostProcessSpec::Lifetime::Detached ? QStringLiteral("detached")
                                                                             : QStringLiteral("attached");
    return request;
}

HostProcessSpec HostdProcessRequest::spec() const
{
    HostProcessSpec spec(executable);
    spec.arguments = arguments;
    spec.environment = environment;
    spec.inheritEnvironment = inheritEnvironment;
    spec.workingDirectory = workingDirectory;
    spec.stdin = stdin == QLatin1String("pipe") ? HostStdin::Pipe : HostStdin::None;
    spec.mergeStderr = mergeStderr;
    if (timeoutSeconds) {
        const double milliseconds = std::max(0.0, std::round(*timeoutSeconds * 1000.0));
        // Beyond 2^53 ms (some 285,000 years) the count is no longer exact: no limit.
        if (milliseconds <= 9007199254740992.0)
            spec.timeout = std::chrono::milliseconds(qint64(milliseconds));
    }
    spec.killProcessGroup = killProcessGroup;
    spec.lifetime = lifetime == QLatin1String("detached") ? HostProcessSpec::Lifetime::Detached
                                                          : HostProcessSpec::Lifetime::Attached;
    return spec;
}

Json HostdProcessRequest::toJson() const
{
    Json json = {{"executable", executable},
                 {"arguments", std::vector<QString>(arguments.begin(), arguments.end())},
                 {"environment", stringMap(environment)},
                 {"inheritEnvironment", inheritEnvironment},
                 {"stdin", stdin},
                 {"mergeStderr", mergeStderr},
                 {"killProcessGroup", killProcessGroup},
                 {"lifetime", lifetime}};
    putIfPresent(json, "workingDirectory", workingDirectory);
    putIfPresent(json, "timeoutSeconds", timeoutSeconds);
    return json;
}

HostdProcessRequest HostdProcessRequest::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    HostdProcessRequest request;
    request.executable = keyed.decode<QString>("executable");
    request.arguments = decodeStrings(keyed, "arguments");
    request.environment = decodeStringMap(keyed.at("environment"));
    request.inheritEnvironment = keyed.decode<bool>("inheritEnvironment");
    if (const auto folder = keyed.decodeIfPresent<QString>("workingDirectory"))
        request.workingDirectory = HostdWire::hostPath(*folder);
    request.stdin = keyed.decode<QString>("stdin");
    request.mergeStderr = keyed.decode<bool>("mergeStderr");
    request.timeoutSeconds = keyed.decodeIfPresent<double>("timeoutSeconds");
    request.killProcessGroup = keyed.decode<bool>("killProcessGroup");
    request.lifetime = keyed.decode<QString>("lifetime");
    return request;
}

Json HostdProcessStarted::toJson() const
{
    Json json = {{"id", id}};
    putIfPresent(json, "pid", pid);
    return json;
}

HostdProcessStarted HostdProcessStarted::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QString>("id"), keyed.decodeIfPresent<qint32>("pid")};
}

QString HostdExit::wireReason(HostExitStatus::Reason reason)
{
    switch (reason) {
    case HostExitStatus::Reason::Exit:
        break;
    case HostExitStatus::Reason::Signal:
        return QStringLiteral("signal");
    case HostExitStatus::Reason::TimedOut:
        return QStringLiteral("timedOut");
    case HostExitStatus::Reason::HostLost:
        return QStringLiteral("hostLost");
    }
    return QStringLiteral("exit");
}

HostExitStatus::Reason HostdExit::reasonFromWire(const QString& wire)
{
    if (wire == QLatin1String("signal"))
        return HostExitStatus::Reason::Signal;
    if (wire == QLatin1String("timedOut"))
        return HostExitStatus::Reason::TimedOut;
    if (wire == QLatin1String("hostLost"))
        return HostExitStatus::Reason::HostLost;
    return HostExitStatus::Reason::Exit;
}

HostdExit HostdExit::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<qint32>("code"), keyed.decode<QString>("reason")};
}

Json HostdProcessState::toJson() const
{
    Json json = {{"id", id}};
    putIfPresent(json, "pid", pid);
    putIfPresent(json, "exit", exit);
    return json;
}

HostdProcessState HostdProcessState::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QString>("id"), keyed.decodeIfPresent<qint32>("pid"), keyed.decodeIfPresent<HostdExit>("exit")};
}

HostdSignalRequest HostdSignalRequest::fromJson(const JsonDecoder& decoder)
{
    return {decoder.keyed().decode<qint32>("signal")};
}

} // namespace mirovanti
