#pragma once

#include "app/Host/HostRecord.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace mirovanti {

// The rules behind the host editor and the hosts pane's rows.
namespace HostsSettingsModel {

// Why the record may not be saved; none when it may.
std::optional<QString> validate(const HostRecord& record);
// A new host's id from its name: lower-case a–z and 0–9 words joined by "-",
// "host" when none is left, numbered from 2 while the id is taken.
QString makeID(const QString& displayName, const QStringList& existing);
// "user@address:22 → hostd :8788".
QString summary(const HostRecord& record);

// The text without spaces and tabs at either end.
QString trimBlanks(const QString& text);
// A port as typed: decimal digits after an optional sign, blanks around; 0
// for anything else or a number beyond an int.
int parsePort(const QString& text);

} // namespace HostsSettingsModel
} // namespace mirovanti
