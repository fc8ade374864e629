#pragma once

#include "core/Harness/ThreadOptions.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace mirovanti {

class Defaults;

// The app's light or dark appearance, or the desktop's.
enum class AppAppearance { system, light, dark };

template <>
struct EnumNames<AppAppearance> {
    static constexpr std::pair<AppAppearance, const char*> table[] = {
        {AppAppearance::system, "system"}, {AppAppearance::light, "light"}, {AppAppearance::dark, "dark"}};
};

// The app-wide preferences, each a value in the user defaults under a fixed
// key. A key without a value, or with a value of another type, reads as the
// setting's default; nothing is written until a setting is changed. Every
// change made through the store is announced by `changed` with its key.
class AppSettings : public QObject {
    Q_OBJECT
public:
    static AppSettings& shared();
    // A store over the given domain. Creating it runs the start-up migrations
    // on that domain.
    explicit AppSettings(Defaults& defaults, QObject* parent = nullptr);

    Defaults& defaults() const { return m_defaults; }

    // ---- Stored settings ----

    bool automaticCodeRetrieval() const; // local code search adds excerpts to turns
    void setAutomaticCodeRetrieval(bool on);
    bool autoEffortForShortTurns() const; // short requests run at low effort
    void setAutoEffortForShortTurns(bool on);
    bool devFeaturesEnabled() const; // hidden settings panes and the design canvas are offered
    void setDevFeaturesEnabled(bool on);
    bool agentBuildLimitEnabled() const; // agent builds and tests wait for a slot
    void setAgentBuildLimitEnabled(bool on);
    int agentBuildConcurrency() const; // agent builds at once; 0 lets the budget choose
    void setAgentBuildConcurrency(int builds);
    bool showEveryToolCall() const;
    void setShowEveryToolCall(bool on);
    QString fontName() const; // terminal font family
    void setFontName(const QString& name);
    double fontSize() const; // terminal font size, points
    void setFontSize(double points);
    QString themeName() const; // terminal colour theme
    void setThemeName(const QString& name);
    QString appAppearanceName() const; // an AppAppearance raw value
    void setAppAppearanceName(const QString& name);
    QString updateFeedOrigin() const; // empty: never check for updates
    void setUpdateFeedOrigin(const QString& origin);
    int autocompactBudget() const; // tokens at which Claude Code compacts; 0: its own default
    void setAutocompactBudget(int tokens);
    bool engineSelectionConfigured() const;
    void setEngineSelectionConfigured(bool configured);
    bool claudeAgentsEnabled() const; // a project can only narrow it
    void setClaudeAgentsEnabled(bool on);
    QString selectedEnginesRaw() const; // see selectedEngines
    void setSelectedEnginesRaw(const QString& names);
    QString threadRoleOrchestrate() const; // app-wide thread roles, as stored role texts
    void setThreadRoleOrchestrate(const QString& role);
    QString threadRoleResearch() const;
    void setThreadRoleResearch(const QString& role);
    QString threadRoleBuild() const;
    void setThreadRoleBuild(const QString& role);
    QString threadRoleLong() const;
    void setThreadRoleLong(const QString& role);
    QString threadRoleExecute() const;
    void setThreadRoleExecute(const QString& role);
    QString threadRoleDesign() const;
    void setThreadRoleDesign(const QString& role);
    QString designRoleAssets() const; // the role that makes the design team's images
    void setDesignRoleAssets(const QString& role);
    bool codexAgentsEnabled() const; // what a project that never chose follows
    void setCodexAgentsEnabled(bool on);
    bool geminiAgentsEnabled() const;
    void setGeminiAgentsEnabled(bool on);
    QString newProjectModel() const; // stored text of a HarnessModel
    void setNewProjectModel(const QString& model);
    bool automaticUpdateChecks() const;
    void setAutomaticUpdateChecks(bool on);
    bool macAgentEnabled() const; // the desktop agent panel
    void setMacAgentEnabled(bool on);
    bool sectionWheel() const;
    void setSectionWheel(bool on);
    QString macAgentProfileName() const; // see macAgentProfileID
    void setMacAgentProfileName(const QString& id);
    QString shellPath() const; // empty: the login shell (see resolvedShell)
    void setShellPath(const QString& path);
    QString claudeCommand() const; // what a Claude Code terminal tab runs
    void setClaudeCommand(const QString& command);
    bool terminalUsesAppBackground() const;
    void setTerminalUsesAppBackground(bool on);
    QString searchEngineName() const; // a SearchEngine raw value
    void setSearchEngineName(const QString& name);
    bool useMetalRenderer() const; // terminals draw with the accelerated renderer
    void setUseMetalRenderer(bool on);
    QString appSectionName() const; // the section shown, kept across launches
    void setAppSectionName(const QString& section);
    int idleTabDiscardMinutes() const;
    void setIdleTabDiscardMinutes(int minutes);
    bool recyclePinnedUnderPressure() const;
    void setRecyclePinnedUnderPressure(bool on);
    bool autoClaudeSession() const; // new local projects start with a Claude Code session
    void setAutoClaudeSession(bool on);
    bool useInsetWorkspace() const;
    void setUseInsetWorkspace(bool on);
    bool showRailStats() const;
    void setShowRailStats(bool on);
    bool showAgentCursor() const;
    void setShowAgentCursor(bool on);

    // ---- Derived values ----

    // The desktop agent's Claude account, when the stored id is a well-formed one.
    std::optional<QUuid> macAgentProfileID() const;
    // The engines the user turned on, in stored order; unknown names are dropped.
    std::vector<HarnessProvider> selectedEngines() const;
    // Stores them in canonical order without repeats and marks the selection as made.
    void setSelectedEngines(const std::vector<HarnessProvider>& engines);
    // The colour behind terminal text.
    QColor terminalBackground() const;
    // The terminal font; a fixed-pitch fallback when the family is missing or proportional.
    QFont nsFont() const;
    // The release feed, when the origin is a usable http or https address.
    std::optional<QUrl> updateFeedURL() const;
    // The shell terminals run: the chosen one when it is executable, else the default shell.
    QString resolvedShell() const;
    // Applies the chosen appearance to the application and restyles every terminal.
    void applyAppAppearance();

    // $SHELL, else the account's login shell, else /bin/sh.
    static QString defaultShell();
    // The installed monospaced families a font picker offers, sorted by code point.
    static QStringList availableMonoFonts();
    static QString defaultUpdateFeedOrigin();
    // The lower-cased host of an origin text read as an http(s) address.
    static std::optional<QString> retiredHost(const QString& origin);
    // The origin to use in place of one whose host is retired.
    static std::optional<QString> migratedFeedOrigin(const QString& origin);

    // ---- One-time migrations, run when a store is created ----

    static void retireForcedAutocompact(Defaults& defaults);
    static void migrateFeedOrigin(Defaults& defaults);
    static void resetWorkspaceSettings(Defaults& defaults);

    // ---- Thread roles and agy-only mode ----

    // The role a kind has before the person chooses one.
    static ThreadRole defaultThreadRole(ThreadKind kind);
    // The kind's app-wide role text.
    static QString threadRoleRaw(ThreadKind kind, const Defaults& defaults);
    QString threadRoleRaw(ThreadKind kind) const { return threadRoleRaw(kind, m_defaults); }
    // Stores the kind's app-wide role.
    void setThreadRole(const ThreadRole& role, ThreadKind kind);
    // The project's own role map, else the seed: the app-wide roles as they
    // were when any project's roles were first read.
    static QVariantMap projectThreadRoles(const QUuid& projectID, Defaults& defaults);
    // The project's role text for the kind, else the app-wide one.
    static QString threadRoleRaw(ThreadKind kind, const std::optional<QUuid>& projectID, Defaults& defaults);
    // Whether the role that applies differs from the kind's built-in one.
    static bool hasExplicitThreadRole(ThreadKind kind, const std::optional<QUuid>& projectID, Defaults& defaults);
    // Puts every kind and the main conversation of the project on agy, or
    // puts back exactly what was there before.
    void setAgyOnly(bool on, const QUuid& projectID, Defaults& defaults);

Q_SIGNALS:
    void changed(const QString& key);
    // After applyAppAppearance: views that keep their own colours (terminals) follow.
    void appearanceApplied();

private:
    void write(const QString& key, const QVariant& value);

    Defaults& m_defaults;
};

} // namespace mirovanti
