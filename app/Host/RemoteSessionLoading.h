#pragma once

#include <QString>

namespace mirovanti {

struct Project;

// What the app shows of the sessions of projects on hosts.
namespace RemoteSessionLoading {

// The name of the project's host, "server" when no host record has its id.
QString hostName(const Project& project);

} // namespace RemoteSessionLoading
} // namespace mirovanti
