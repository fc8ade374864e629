#pragma once

#include <QString>

namespace mirovanti {

// The app-wide settings the project store reads. Held in memory until the
// settings are kept in the user defaults.
class AppSettings {
public:
    static AppSettings& shared();

    QString newProjectModel = QStringLiteral("opus"); // stored text of a HarnessModel
    bool autoClaudeSession = true;                     // new local projects start with a Claude session
    QString searchEngineName = QStringLiteral("google");
    bool codexAgentsEnabled = true;  // what a project that never chose follows
    bool geminiAgentsEnabled = true;
};

} // namespace mirovanti
