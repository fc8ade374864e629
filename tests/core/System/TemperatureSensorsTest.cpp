/*
 * Lays out small sys trees in temporary folders and checks which reading TemperatureSensors picks
 * from them. Sensors are found once by create(), which gives nothing when there are none, while
 * hottest() reads the files afresh at each call. Files hold thousandths of a degree and results
 * are in degrees.
 */
#include "core/System/TemperatureSensors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace mirovanti;

namespace {

void writeSensorFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

TEST(TemperatureSensors, TheHottestPlausibleReadingWins)
{
    QTemporaryDir root;
    const QString hwmon = root.path() + QStringLiteral("/sys/class/hwmon/hwmon0/");
    writeSensorFile(hwmon + QStringLiteral("temp1_input"), "45000\n");
    writeSensorFile(hwmon + QStringLiteral("temp2_input"), "131000\n");
    writeSensorFile(hwmon + QStringLiteral("temp3_input"), "-5000\n");
    const auto sensors = TemperatureSensors::create(root.path());
    ASSERT_TRUE(sensors);
    // 45000 reads as 45.0; the 131 and -5 degree readings are left out as implausible.
    EXPECT_EQ(sensors->hottest(), 45.0);

    // 130 degrees is already too hot to count, so no reading is left and the result is empty, not
    // 0.
    writeSensorFile(hwmon + QStringLiteral("temp1_input"), "130000\n");
    EXPECT_EQ(sensors->hottest(), std::nullopt);
}

TEST(TemperatureSensors, TheProcessorSensorIsPreferredOverOthers)
{
    QTemporaryDir root;
    const QString hwmon = root.path() + QStringLiteral("/sys/class/hwmon/");
    writeSensorFile(hwmon + QStringLiteral("hwmon0/temp1_input"), "70000\n");
    writeSensorFile(hwmon + QStringLiteral("hwmon1/temp1_input"), "60000\n");
    // This label makes hwmon1 win with 60 although hwmon0 is hotter.
    writeSensorFile(hwmon + QStringLiteral("hwmon1/temp1_label"), "Tctl\n");
    const auto sensors = TemperatureSensors::create(root.path());
    ASSERT_TRUE(sensors);
    EXPECT_EQ(sensors->hottest(), 60.0);
}

TEST(TemperatureSensors, ThermalZonesServeWithoutHardwareMonitors)
{
    QTemporaryDir root;
    writeSensorFile(root.path() + QStringLiteral("/sys/class/thermal/thermal_zone0/temp"), "52500\n");
    const auto sensors = TemperatureSensors::create(root.path());
    ASSERT_TRUE(sensors);
    EXPECT_EQ(sensors->hottest(), 52.5);
}

TEST(TemperatureSensors, NoSensorsMeansNone)
{
    QTemporaryDir root;
    // A monitor folder without any input file counts as no sensor.
    QDir().mkpath(root.path() + QStringLiteral("/sys/class/hwmon/hwmon0"));
    EXPECT_FALSE(TemperatureSensors::create(root.path()));
}
