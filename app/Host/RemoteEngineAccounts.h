#pragma once

#include "Harness/HarnessProvider.h"

#include <QStringList>
#include <optional>

namespace mirovanti {

struct Project;

// Engine accounts of projects that live on a host.
namespace RemoteEngineAccounts {

// The profile name a project asks its host to run an engine under (the name
// of the profile's folder); none for the host's default account. An agy profile needs the host's
// "gemini-profiles" capability.
std::optional<QString> profileName(HarnessProvider provider, const Project& project,
                                   const std::optional<QStringList>& capabilities);

} // namespace RemoteEngineAccounts
} // namespace mirovanti
