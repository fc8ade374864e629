#pragma once

#include "Harness/ThreadOptions.h"

#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

class Defaults;

// The app-wide settings the project store reads. Held in memory until the
// settings are kept in the user defaults.
class AppSettings {
public:
    static AppSettings& shared();

    QString newProjectModel = QStringLiteral("opus"); // stored text of a HarnessModel
    bool autoClaudeSession = true;                     // new local projects start with a Claude session
    QString searchEngineName = QStringLiteral("google");
    bool claudeAgentsEnabled = true; // a project can only narrow it
    bool codexAgentsEnabled = true;  // what a project that never chose follows
    bool geminiAgentsEnabled = true;

    // ---- Thread-kind roles (stored role texts in the user defaults) ----

    // The role a kind has before the person chooses one.
    static ThreadRole defaultThreadRole(ThreadKind kind);
    // The kind's app-wide role text.
    static QString threadRoleRaw(ThreadKind kind, const Defaults& defaults);
    // The project's own role text for the kind, else the app-wide one. A
    // project without a map follows the app-wide roles as they were first seen.
    static QString threadRoleRaw(ThreadKind kind, const std::optional<QUuid>& projectID, Defaults& defaults);
    // Whether the role that applies differs from the kind's built-in one.
    static bool hasExplicitThreadRole(ThreadKind kind, const std::optional<QUuid>& projectID, Defaults& defaults);
};

} // namespace mirovanti
