#pragma once

#include "Models/SessionSpec.h"

#include <QString>

namespace mirovanti {

// The system prompt of an agent CLI started in one of the app's terminals:
// where it runs and what the person sees beside it.
namespace AgentPrompts {

QString compose(SessionRole role, const QString& projectPath, const QString& projectName);

} // namespace AgentPrompts
} // namespace mirovanti
