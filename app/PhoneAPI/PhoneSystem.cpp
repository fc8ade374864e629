#include "app/PhoneAPI/PhoneSystem.h"

#include "core/Agent/BuildJob.h"
#include "core/Foundation/StoredFile.h"
#include "core/System/SystemMonitor.h"

#include <QSysInfo>
#include <cmath>
#include <limits>

namespace mirovanti::PhoneSystem {

namespace {

constexpr std::size_t historyShown = 30;

// A reading that is not a number goes out as null, never as text JSON cannot hold.
Json fraction(double value)
{
    return std::isfinite(value) ? Json(value) : Json();
}

Json fraction(const std::optional<double>& value)
{
    return value ? fraction(*value) : Json();
}

// Rounded and held inside the integer's range; not a number is 0.
qint64 whole(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded >= double(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    if (rounded <= double(std::numeric_limits<qint64>::min()))
        return std::numeric_limits<qint64>::min();
    return qint64(rounded);
}

QString thermalName(MacLoadPolicy::Thermal state)
{
    switch (state) {
    case MacLoadPolicy::Thermal::nominal:
        return QStringLiteral("nominal");
    case MacLoadPolicy::Thermal::fair:
        return QStringLiteral("fair");
    case MacLoadPolicy::Thermal::serious:
        return QStringLiteral("serious");
    case MacLoadPolicy::Thermal::critical:
        return QStringLiteral("critical");
    }
    return QStringLiteral("unknown");
}

QString shortened(QString text, const QString& home)
{
    return home.isEmpty() ? text : text.replace(home, QStringLiteral("~"));
}

PhoneResponse onlyGet()
{
    return PhoneResponse::error(405, QStringLiteral("Use GET"));
}

} // namespace

PhoneResponse system(const PhoneRequest& request, SystemMonitor& monitor, const QString& name)
{
    if (request.method != QLatin1String("GET"))
        return onlyGet();
    monitor.renewPhoneLease();
    return PhoneResponse::ok(payload(monitor.snapshot(), monitor.history(), name));
}

PhoneResponse builds(const PhoneRequest& request, BuildJobs& jobs, const QString& home)
{
    if (request.method != QLatin1String("GET"))
        return onlyGet();
    jobs.reload();
    return PhoneResponse::ok(buildPayload(jobs.jobs(), jobs.usage().cpu(), home));
}

Json payload(const SystemSnapshot& snapshot, const std::vector<double>& history, const QString& name)
{
    Json recent = Json::array();
    for (auto it = history.size() > historyShown ? history.end() - historyShown : history.begin(); it != history.end();
         ++it)
        recent.push_back(fraction(*it));
    const Json minutes = snapshot.batteryMinutesRemaining ? Json(*snapshot.batteryMinutesRemaining) : Json();
    return { { "name", name },
             { "history", std::move(recent) },
             { "snapshot",
               { { "cpuUsage", fraction(snapshot.cpuUsage) },
                 { "memoryUsed", snapshot.memoryUsed },
                 { "memoryTotal", snapshot.memoryTotal },
                 { "swapUsed", snapshot.swapUsed },
                 { "swapTotal", snapshot.swapTotal },
                 { "diskUsed", snapshot.diskUsed },
                 { "diskTotal", snapshot.diskTotal },
                 { "loadAverage", fraction(snapshot.loadAverage) },
                 { "temperature", fraction(snapshot.temperature) },
                 { "thermalState", thermalName(snapshot.thermalState) },
                 { "batteryLevel", fraction(snapshot.batteryLevel) },
                 { "batteryCharging", snapshot.batteryCharging },
                 { "batteryMinutesRemaining", minutes },
                 { "networkDown", fraction(snapshot.networkDown) },
                 { "networkUp", fraction(snapshot.networkUp) },
                 { "uptime", fraction(snapshot.uptime) },
                 { "appCPU", fraction(snapshot.appCPU) },
                 { "appMemory", snapshot.appMemory } } } };
}

Json buildPayload(const std::vector<BuildJob>& jobs, const QHash<QString, double>& cpu, const QString& home)
{
    QString base = home;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    Json listed = Json::array();
    for (const BuildJob& job : jobs) {
        if (job.state != QLatin1String("queued") && job.state != QLatin1String("running"))
            continue;
        BuildJob shown = job;
        for (QString& argument : shown.args)
            argument = shortened(argument, base);
        const QString project = job.projectName ? *job.projectName : job.cwd.section(QLatin1Char('/'), -1, -1,
                                                                                        QString::SectionSkipEmpty);
        listed.push_back({ { "id", job.id },
                           { "command", shown.command() },
                           { "projectName", shortened(project, base) },
                           { "threadName", shortened(job.threadName.value_or(QStringLiteral("Thread")), base) },
                           { "state", job.state },
                           { "queuedAt", fraction(job.queuedAt) },
                           { "startedAt", fraction(job.startedAt) },
                           { "cpu", whole(cpu.value(job.id, 0)) } });
    }
    return { { "jobs", std::move(listed) } };
}

QString computerName(const QString& machineInfo)
{
    if (const std::optional<QByteArray> info = readRegularFile(machineInfo, 65536)) {
        for (const QByteArray& line : info->split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (!trimmed.startsWith("PRETTY_HOSTNAME="))
                continue;
            QString value = QString::fromUtf8(trimmed.mid(16));
            // The file is read by shells: the value may be quoted.
            if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
                value = value.mid(1, value.size() - 2);
            value.replace(QStringLiteral("\\\""), QStringLiteral("\"")).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
            if (!value.trimmed().isEmpty())
                return value;
        }
    }
    const QString host = QSysInfo::machineHostName();
    return host.isEmpty() ? QStringLiteral("This computer") : host;
}

} // namespace mirovanti::PhoneSystem
