#pragma once

#include "Harness/ThreadOptions.h"

#include <QUuid>
#include <optional>

namespace mirovanti {

// The engine, model and effort a kind of thread uses in a project: the
// project's own role for the kind, else the app-wide one.
ThreadRole role(ThreadKind kind, const std::optional<QUuid>& projectID);

} // namespace mirovanti
