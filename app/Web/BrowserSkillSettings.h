#pragma once

#include "core/Harness/HarnessProvider.h"

#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

// The browser agent's skill settings; here the account label its views show.
namespace BrowserSkillSettings {

// The name of the engine account profile; the Default profile's for an
// absent or removed id.
QString account(HarnessProvider provider, const std::optional<QUuid>& profileID);

} // namespace BrowserSkillSettings
} // namespace mirovanti
