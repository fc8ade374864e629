#pragma once

#include "core/Foundation/Environment.h"

#include <QStringList>
#include <optional>

namespace mirovanti {

// What the command line asks this process to be.
struct EntryPlan {
    enum class Mode {
        Application,
        AgyHook,
        Browser,
        DesignKnowledge,
        DesignStudio,
        DesignStudioReadOnly,
        CanvasDesign,
        Memory,
        Tasks,
    };

    Mode mode = Mode::Application;
    // False when the session did not enable the server: it then serves
    // nothing under `gateName`.
    bool served = true;
    QString gateName;
    QString projectPath;
    std::optional<QString> workPath;
    QString workProject; // read-only design studio; may be empty or malformed
};

// The process entry: start-up steps every role needs, then one server or
// hook mode, or the desktop application.
namespace MirovantiEntry {

int main(int argc, char** argv);

// The element right after the first occurrence of `flag`; nothing when the
// flag is absent or last.
std::optional<QString> argument(const QString& flag, const QStringList& arguments);

EntryPlan plan(const QStringList& arguments, const Environment& environment, const QString& currentDirectory);

// True after handing over to another running copy of the application; false
// when this process is the running copy, holding the guard's lock for its life.
bool stepAsideForRunningCopy();

} // namespace MirovantiEntry
} // namespace mirovanti
