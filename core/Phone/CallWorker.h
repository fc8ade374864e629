#pragma once

#include <QString>

namespace mirovanti {

// The call worker's address when the setting is empty.
inline const QString defaultCallWorkerURL = QStringLiteral("https://calls.mirovanti.app");

} // namespace mirovanti
