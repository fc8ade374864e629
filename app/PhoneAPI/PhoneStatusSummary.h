#pragma once

// The phone's account of every project's conversations, read from the live
// conversations on the GUI thread.

#include "core/Foundation/Json.h"
#include "core/Phone/PhoneStatus.h"

#include <optional>

namespace mirovanti {
struct Project;
}

namespace mirovanti::PhoneStatus {

// One entry per live conversation of the project, in registry order.
std::vector<Entry> entries(const Project& project);
// {"generated", "projects"}: each project of the store that has a grouped
// conversation or a known last activity; with a filter, only the project
// whose name or upper-case id it is.
Json summary(const std::optional<QString>& project);

} // namespace mirovanti::PhoneStatus
