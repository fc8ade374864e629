#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace mirovanti {

// How to start a project's mobile app for the web, and where it answers.
struct DevCommand {
    QString line;  // the whole command, package-manager prefix included
    QString label; // the short form shown to the person
    std::optional<QString> expectedURL;
    QString directory; // the folder holding the package.json
    bool isExpo = false;

    bool operator==(const DevCommand&) const = default;
};

// Finds a project's Expo / React Native app from its package.json files: an
// Expo app in the first levels of the folder (a monorepo's apps/mobile is
// found), else a web, dev or start script of the root.
namespace ExpoProject {

enum class Manager { bun, pnpm, yarn, npm };

// Runs a package's executable with the manager.
QString exec(Manager manager, const QString& command);
// Runs a package.json script with the manager.
QString run(Manager manager, const QString& script);

// The manager the nearest lock file names (the folder and up to three
// folders above it, "/" never); npm without one.
Manager packageManager(const QString& folder);
// Never fails: unreadable folders and files count as empty or missing.
std::optional<DevCommand> detect(const QString& root);

} // namespace ExpoProject
} // namespace mirovanti
