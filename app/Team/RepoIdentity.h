#pragma once

// The id every teammate's copy works out alike for the repository holding a
// project folder: its origin address in one canonical form, hashed. git runs
// only when the repository's config file has changed since the last answer.

#include <QFuture>
#include <QString>
#include <optional>

namespace mirovanti {

class WorktreeSteps;

namespace RepoIdentity {

// The runner of these git commands, "/usr/bin/git"; tests put another here.
WorktreeSteps& steps();

// "host/path" or "/path", lower-cased, without scheme, user, port or ".git";
// none for an address that cannot be understood.
std::optional<QString> canonical(const QString& remote);
// The first 24 hex digits of the canonical remote's SHA-256.
QString hash(const QString& canonical);
// Runs git in the folder of this computer; blocks.
std::optional<QString> id(const QString& folder);

// The remembered id while the config file is as it was; starts no process.
// A project on a remote host (its host id given) has none here.
std::optional<QString> cached(const QString& folder, const std::optional<QString>& hostID = {});
// The id, from the cache when it is fresh and otherwise from git on a worker
// thread; a folder found without one is not tried again until its config
// file changes.
QFuture<std::optional<QString>> resolve(const QString& folder, const std::optional<QString>& hostID = {});

} // namespace RepoIdentity

} // namespace mirovanti
