#pragma once

// "project/brain": the phone reads and changes the engine, model and effort
// each thread kind of a project runs on, and its agy-only switch, through
// the same role model as the desktop's model-roles window. A server project
// that serves this itself is asked instead.

#include "core/Foundation/Json.h"
#include "core/Harness/ThreadOptions.h"
#include "core/Phone/PhoneRequest.h"

#include <QFuture>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti {

class BrainModel;

namespace PhoneBrain {

QFuture<PhoneResponse> route(const PhoneRequest& request);
// A POST changes the model; any other method reads it.
PhoneResponse handle(const PhoneRequest& request, BrainModel& model);
// The role the body's "engine", "model" and "effort" ask for: an enabled
// engine's role of the catalogue with one of its efforts. Throws a
// PhoneInput::Problem (400) naming what is wrong.
ThreadRole parse(const Json& body, const std::vector<ThreadRole>& roles,
    const std::function<bool(HarnessProvider)>& enabled, const std::optional<QString>& codexHome);
// {"engine", "model", "effort", "label"}.
Json role(const ThreadRole& role);
// The efforts the phone may give the role's model, the engine's default ("") first.
QStringList efforts(const ThreadRole& role, const std::optional<QString>& codexHome);

} // namespace PhoneBrain
} // namespace mirovanti
