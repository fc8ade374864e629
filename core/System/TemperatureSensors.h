#pragma once

// The hottest plausible temperature of this machine, from the kernel's
// hardware monitors (/sys/class/hwmon) or, without any, its thermal zones.
// The sensors are chosen once, when the object is made; it is used on one
// thread only (the system monitor's slow queue).

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace mirovanti {

class TemperatureSensors {
public:
    // None when the machine shows no temperature sensor. `root` is "/" on a
    // running system; tests give a folder laid out like it.
    static std::unique_ptr<TemperatureSensors> create(const QString& root = QStringLiteral("/"));

    // Degrees Celsius; readings of 0 or less and of 130 or more are not
    // plausible and ignored; none when nothing plausible remains.
    std::optional<double> hottest() const;

    const QStringList& inputs() const { return m_inputs; }

private:
    explicit TemperatureSensors(QStringList inputs) : m_inputs(std::move(inputs)) { }
    QStringList m_inputs; // files holding millidegrees
};

} // namespace mirovanti
