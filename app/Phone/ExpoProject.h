#pragma once

#include "app/Phone/DevCommand.h"

#include <QString>
#include <optional>

namespace mirovanti {

// Finds the command that serves a project's Expo / React Native app for the
// web: an Expo app at the root, else the shallowest one below it, else the
// root's "web", "dev" or "start" script.
namespace ExpoProject {

enum class Manager { bun, pnpm, yarn, npm };

// Reads this machine's file system; whatever cannot be read counts as absent.
std::optional<DevCommand> detect(const QString& root);
// Chosen by the nearest lock file in the folder and up to three folders above it.
Manager packageManager(const QString& folder);

} // namespace ExpoProject
} // namespace mirovanti
