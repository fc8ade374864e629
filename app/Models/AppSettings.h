#pragma once

#include "Harness/ThreadOptions.h"

#include <QColor>
#include <QFont>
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

    // ---- Terminals ----

    QString fontName = QStringLiteral("SF Mono");
    double fontSize = 13;
    QString themeName = QStringLiteral("Midnight");
    QString shellPath;                               // empty: $SHELL
    QString claudeCommand = QStringLiteral("claude"); // used unquoted; flags may follow
    qint64 autocompactBudget = 0;                    // tokens; 0 leaves Claude Code's own default
    bool terminalUsesAppBackground = true;
    bool useMetalRenderer = true;

    // The shell terminals run: shellPath when it names an executable file,
    // else $SHELL, else /bin/zsh.
    QString resolvedShell() const;
    // fontName at fontSize, else the system's monospaced font at that size.
    QFont nsFont() const;
    // The app's surface colour in the current scheme when terminals follow
    // the app, else the chosen theme's background.
    QColor terminalBackground() const;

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
