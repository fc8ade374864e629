#pragma once

#include <QString>
#include <QtGlobal>

namespace mirovanti {

// The design canvas's own debug log ("Mirovanti-artboard.log" in the logs
// folder): callers never wait for the disk and never see a failure.
namespace BRDebug {

// Appends "<seconds mod 10000, two decimals> <message>" on the log's queue.
void log(const QString& message);

// The log's path, settled on first use.
const QString& path();

// Blocks until every line logged so far is written (for tests).
void flush();

} // namespace BRDebug

// A floating-point size or coordinate as an integer, rounded half away from
// zero; NaN, infinities and values outside 64 bits give 0.
qint64 safeInt(double value);

} // namespace mirovanti
