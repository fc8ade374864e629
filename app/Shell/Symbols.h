#pragma once

#include <QIcon>
#include <QString>

namespace mirovanti {

// The icon the design names by its SF Symbol name ("arrow.up", "xmark", ...),
// drawn in black on transparent so a view can tint it; a null icon for a name
// the table does not hold.
QIcon symbolIcon(const QString& sfName);

} // namespace mirovanti
