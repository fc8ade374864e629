#pragma once

#include <QByteArray>
#include <QString>

namespace mirovanti {

// Appends to a diagnostic log that keeps itself small: once the file grows
// past 256 KiB it is cut to its last 128 KiB (possibly mid-line). Every file
// error is ignored; a log never fails its caller.
void appendTrimmedLog(const QString& path, const QByteArray& bytes);

} // namespace mirovanti
