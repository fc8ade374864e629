#pragma once

// The build-slot queue's files on the app's side: the heavy-slot settings that
// the build wrapper reads, and the wrapper with its build-tool shims in an
// agent tool folder. Every file is compared with what would be written and left
// untouched when equal, so installing again costs a few reads.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>

namespace mirovanti {

struct MacLoadBudget;

namespace AgentBuildTools {

// The wrapper script, with "CONFIGURATION_BASE64" where the settings path goes.
const QByteArray& source();
// The build and test tools that get a shim, in the order they are written.
const QStringList& names();
// The wrapper's file name inside a tool folder.
inline const QString wrapperName = QStringLiteral("_mirovanti-heavy.py");

// "heavy-slots/settings.json" of the support folder.
QString configurationPath();
// The job records' folder, beside the settings file.
QString jobsFolder();

// The wrapper text bound to a settings file, and a shim that runs the wrapper
// at the given path.
QByteArray wrapperText(const QString& configuration);
QByteArray shimText(const QString& wrapperPath);

// The heavy-slot settings of a budget, as written.
nlohmann::json configuration(const MacLoadBudget& budget);
// Writes the settings file when its bytes change; throws SystemError.
void writeConfiguration(const QString& file, const MacLoadBudget& budget);
// Writes the wrapper and the shims that differ from the current text, and
// gives a current shim that lost its execute bits 0755 again; throws
// SystemError, leaving the names after a failure unwritten.
void writeTools(const QString& folder, const QString& configuration);
// Writes a JSON object with sorted keys when its bytes change (the folder is
// made private); answers whether it wrote. Throws SystemError.
bool write(const nlohmann::json& object, const QString& file);

} // namespace AgentBuildTools
} // namespace mirovanti
