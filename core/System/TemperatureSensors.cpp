/*
 * Picks the temperature input files under a root folder once, then reads them again at each
 * request for the highest value. Hardware monitor inputs come first, with thermal zones searched
 * only when there are none. Processor-labelled inputs, where found, replace the full list, so a
 * hot drive cannot pass for the processor.
 */
#include "core/System/TemperatureSensors.h"

#include "core/System/KernelFile.h"

#include <QDir>
#include <QFile>

namespace mirovanti {

namespace {

QStringList sortedEntries(const QString& folder, const QString& pattern, QDir::Filters filters)
{
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({ pattern }, filters, QDir::Name))
        paths.append(dir.filePath(name));
    return paths;
}

// The die or package sensor is the one that says how hot the processor runs;
// board and drive sensors beside it are read only when no such label exists.
bool isProcessorLabel(const QByteArray& label)
{
    const QByteArray lower = label.toLower();
    return lower.contains("tdie") || lower.contains("tctl") || lower.contains("package");
}

} // namespace

std::unique_ptr<TemperatureSensors> TemperatureSensors::create(const QString& root)
{
    const QString base = QDir(root).filePath(QStringLiteral("sys/class"));
    QStringList every;
    QStringList labelled;
    const auto entries = QDir::Dirs | QDir::Files | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& monitor : sortedEntries(base + QStringLiteral("/hwmon"), QStringLiteral("hwmon*"), entries))
        for (const QString& input : sortedEntries(monitor, QStringLiteral("temp*_input"), QDir::Files | QDir::System)) {
            every.append(input);
            // The label sits beside its input: temp1_input pairs with temp1_label.
            const QString label = input.chopped(QStringLiteral("_input").size()) + QStringLiteral("_label");
            if (isProcessorLabel(readKernelFile(label).trimmed()))
                labelled.append(input);
        }
    // Thermal zones are never labelled here, so each zone with a temp file is kept.
    if (every.isEmpty())
        for (const QString& zone :
             sortedEntries(base + QStringLiteral("/thermal"), QStringLiteral("thermal_zone*"), entries))
            if (QFile::exists(zone + QStringLiteral("/temp")))
                every.append(zone + QStringLiteral("/temp"));
    if (every.isEmpty())
        return nullptr;
    return std::unique_ptr<TemperatureSensors>(new TemperatureSensors(labelled.isEmpty() ? every : labelled));
}

std::optional<double> TemperatureSensors::hottest() const
{
    double best = 0;
    for (const QString& input : m_inputs) {
        bool ok = false;
        // The files hold millidegrees, so 45500 becomes 45.5.
        const double celsius = readKernelFile(input).trimmed().toLongLong(&ok) / 1000.0;
        // Starting from 0 drops zero and negative readings without a test of their own: of 0,
        // 45500 and 130000, only 45.5 survives.
        if (ok && celsius > best && celsius < 130)
            best = celsius;
    }
    return best > 0 ? std::optional<double>(best) : std::nullopt;
}

} // namespace mirovanti
