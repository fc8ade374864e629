/*
 * Reads kernel text files below a root folder and reduces them to the levels that MacLoadPolicy
 * takes as input. The functions taking text or zones only interpret what they are given; those
 * taking a root build the paths, read the files and pass the contents on. An empty optional means
 * that a source gave no usable figures, which lets memory() move on to its next source before it
 * settles for normal.
 */
#include "core/Agent/MachineState.h"

#include "core/Foundation/SupportFiles.h"
#include "core/System/KernelFile.h"

#include <QDir>

namespace mirovanti::MachineState {

namespace {

using Memory = MacLoadPolicy::Memory;
using Thermal = MacLoadPolicy::Thermal;

// "avg10" of the line that starts with `kind` ("some" or "full").
std::optional<double> pressureAverage(const QByteArray& text, const QByteArray& kind)
{
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        // A blank line still yields one empty word, and value(0) returns an empty array rather
        // than failing, so such lines are simply passed over.
        if (words.value(0) != kind)
            continue;
        for (const QByteArray& word : words)
            if (word.startsWith("avg10=")) {
                bool ok = false;
                const double value = word.mid(6).toDouble(&ok);
                if (ok)
                    return value;
            }
    }
    return std::nullopt;
}

// Finds the number after "key:". The colon is part of the match, so a longer key that merely
// begins the same way is not taken. "MemTotal:   16000000 kB" gives 16000000; a value that is not
// a number lets the search go on.
std::optional<qint64> meminfoKilobytes(const QByteArray& text, const QByteArray& key)
{
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith(key + ':'))
            continue;
        bool ok = false;
        const qint64 value = line.mid(key.size() + 1).simplified().split(' ').value(0).toLongLong(&ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

// An empty or non-numeric file sets `ok` to false and returns 0, so callers must look at `ok`
// before using the number.
int machineNumber(const QString& path, bool* ok)
{
    return readKernelFile(path).trimmed().toInt(ok);
}

} // namespace

std::optional<Memory> memoryFromPressure(const QByteArray& text)
{
    const auto some = pressureAverage(text, "some");
    if (!some)
        return std::nullopt;
    // "full" is tested first because it is the graver figure, and a text without it counts as 0.
    // With some at 12 and full at 3 the result is warning.
    if (pressureAverage(text, "full").value_or(0) >= 10)
        return Memory::critical;
    return *some >= 10 ? Memory::warning : Memory::normal;
}

std::optional<Memory> memoryFromMeminfo(const QByteArray& text)
{
    const auto total = meminfoKilobytes(text, "MemTotal");
    const auto available = meminfoKilobytes(text, "MemAvailable");
    if (!total || !available || *total <= 0)
        return std::nullopt;
    // Multiplying instead of dividing keeps the comparison exact in integers. Of 16000000 kB,
    // 1000000 available gives 20000000, not below the total, so not critical; times 10 it is
    // 10000000, which is below, so warning.
    if (*available * 20 < *total)
        return Memory::critical;
    return *available * 10 < *total ? Memory::warning : Memory::normal;
}

Memory memory(const QString& root)
{
    const QDir system(root);
    if (const auto level = memoryFromPressure(readKernelFile(system.filePath(QStringLiteral("proc/pressure/memory")))))
        return *level;
    return memoryFromMeminfo(readKernelFile(system.filePath(QStringLiteral("proc/meminfo")))).value_or(Memory::normal);
}

std::optional<double> memoryFractionFromMeminfo(const QByteArray& text)
{
    const auto total = meminfoKilobytes(text, "MemTotal");
    const auto available = meminfoKilobytes(text, "MemAvailable");
    if (!total || !available || *total <= 0)
        return std::nullopt;
    return double(*total - *available) / double(*total);
}

double memoryFraction(const QString& root)
{
    return memoryFractionFromMeminfo(readKernelFile(QDir(root).filePath(QStringLiteral("proc/meminfo")))).value_or(0);
}

// Takes the worst state over all zones. A zone at 85000 with a passive trip at 80000 and a hot one
// at 90000 is serious. Other trip types have no effect.
Thermal thermalFromZones(const std::vector<ThermalZone>& zones)
{
    Thermal state = Thermal::nominal;
    for (const ThermalZone& zone : zones)
        for (const auto& [type, temperature] : zone.trips) {
            if (temperature <= 0 || zone.temperature < temperature)
                continue; // a trip point at 0 or below is switched off
            if (type == QLatin1String("hot") || type == QLatin1String("critical"))
                return Thermal::critical;
            // No return here, because a later trip or zone may still prove critical.
            if (type == QLatin1String("passive"))
                state = Thermal::serious;
        }
    return state;
}

Thermal thermal(const QString& root)
{
    const QDir folder(QDir(root).filePath(QStringLiteral("sys/class/thermal")));
    std::vector<ThermalZone> zones;
    for (const QString& name : supportFolderNames(folder.path(), QDir::Dirs | QDir::NoDotAndDotDot, {QStringLiteral("thermal_zone*")})) {
        const QDir zoneFolder(folder.filePath(name));
        bool ok = false;
        ThermalZone zone {.temperature = machineNumber(zoneFolder.filePath(QStringLiteral("temp")), &ok)};
        if (!ok)
            continue;
        // Trip points are numbered from 0, and the first number without a type ends the list. An
        // unreadable temperature drops just that trip, whereas a zone whose own temperature is
        // unreadable was skipped above.
        for (int trip = 0;; ++trip) {
            const QString prefix = QStringLiteral("trip_point_%1_").arg(trip);
            const QByteArray type = readKernelFile(zoneFolder.filePath(prefix + QStringLiteral("type"))).trimmed();
            if (type.isEmpty())
                break;
            const int temperature = machineNumber(zoneFolder.filePath(prefix + QStringLiteral("temp")), &ok);
            if (ok)
                zone.trips.emplace_back(QString::fromLatin1(type), temperature);
        }
        zones.push_back(std::move(zone));
    }
    return thermalFromZones(zones);
}

bool lowPower(const QString& root)
{
    const QByteArray profile =
        readKernelFile(QDir(root).filePath(QStringLiteral("sys/firmware/acpi/platform_profile"))).trimmed();
    return profile == "low-power" || profile == "quiet";
}

} // namespace mirovanti::MachineState
