#pragma once

#include <QDateTime>
#include <QString>

namespace mirovanti {

// "wheel.log" in the support folder: why the section wheel refused to open.
// It keeps its last 256 KiB, trimmed whenever it is opened.
namespace WheelLog {

inline constexpr qint64 kept = 262144;

QString path();
// Appends "<UTC time> <message>" as one line; failures are ignored.
void write(const QString& message, const QDateTime& time = QDateTime::currentDateTimeUtc());
// Cuts the file to its newest 256 KiB.
void trim();

} // namespace WheelLog
} // namespace mirovanti
