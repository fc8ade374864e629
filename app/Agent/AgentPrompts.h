#pragma once

#include "app/Models/SessionSpec.h"

#include <QString>

namespace mirovanti {

// What an agent CLI started in one of the app's terminals is told about where
// it runs: beside which panes, with which of the app's tools on its search
// path, and what its session is for.
namespace AgentPrompts {

// The whole text, ending with one line break.
QString compose(SessionRole role, const QString& projectPath, const QString& projectName);

} // namespace AgentPrompts
} // namespace mirovanti
