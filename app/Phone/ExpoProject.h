#pragma once

#include "app/Phone/DevCommand.h"

#include <QString>
#include <optional>

namespace mirovanti {

class HostFiles;

// Finds the command that serves a project's Expo / React Native app for the
// web: an Expo app at the root, else the shallowest one below it, else the
// root's "web", "dev" or "start" script.
namespace ExpoProject {

enum class Manager { bun, pnpm, yarn, npm };

// Reads the project's files through its host: what is missing or cannot be
// read counts as absent, but a host that cannot be reached fails the search
// with its HostError rather than finding nothing.
std::optional<DevCommand> detect(HostFiles& files, const QString& root);
// The same on this computer's files.
std::optional<DevCommand> detect(const QString& root);
// Chosen by the nearest lock file in the folder and up to three folders above it.
Manager packageManager(HostFiles& files, const QString& folder);

} // namespace ExpoProject
} // namespace mirovanti
