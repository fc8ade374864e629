#pragma once

#include <QString>
#include <QStringList>

namespace mirovanti {

class Defaults;

// Where the system keeps its files, and the once-only migrations of what
// former products left behind.
namespace AppPaths {

inline const QString supportName = QStringLiteral("Mirovanti");
// Former support folder names, in the order they are tried.
inline const QStringList legacySupportNames = {QStringLiteral("Brisenta"), QStringLiteral("Qelmar")};

QString bundleID();
// The running program's own executable, which the engines start again in its
// server and hook modes; MIROVANTI_EXECUTABLE names another one.
QString executable();
// Whether that executable is an installed copy rather than one in a
// development build folder (a CMake build tree); only an installed copy
// rewrites entries that former copies of the program left in shared files.
bool isPackaged();
// Former identifiers; the first listed wins when several left data.
QStringList legacyBundleIDs();

// The support folder, settled on first use (once per process, thread-safe).
const QString& support();
// An item inside the support folder; creates nothing.
QString support(const QString& relative, bool isDirectory = false);
// "<logs>/Mirovanti-<name>.log" in the user's logs folder; creates nothing.
QString log(const QString& name);
// The user's logs folder ($XDG_STATE_HOME/log).
QString userLogsFolder();

bool isLegacyExecutable(const QString& path);

void migrateDefaultsIfNeeded();
void migrateWebDataIfNeeded();

// The steps above with their inputs given, so every case can be exercised.
QString resolveSupport(const QString& base, bool withMigration);
void copyLegacyDefaults(Defaults& target, const QStringList& legacyDomains, const QString& ownIdentifier);
void copyLegacyWebData(const QString& library, const QStringList& sourceIDs, const QString& targetID);

} // namespace AppPaths
} // namespace mirovanti
