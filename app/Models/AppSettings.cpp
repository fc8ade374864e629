/*
 * Reads and writes the app's preferences as single values in a Defaults domain, filling in a
 * fallback at read time instead of storing one. The setters here end in write(), which stores
 * first and then emits changed. Derived getters build on the plain ones, so a shell, a feed
 * address or a background colour is worked out afresh on each call. Creating a store runs three
 * migrations on its domain before anything can be read through it. The process-wide store comes
 * from shared(), whose first call also arranges the start of usage sharing.
 */
#include "app/Models/AppSettings.h"

#include "core/Foundation/BlankTrimming.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"
#include "app/Style/TerminalTheme.h"
#include "app/Models/UsageProfileRoots.h"
#include "app/Usage/UsageSync.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <pwd.h>
#include <set>
#include <unistd.h>

namespace mirovanti {

namespace {

// Where releases are published, and the hosts that once published them.
const QString kDefaultFeedOrigin = QStringLiteral("https://updates.mirovanti.app");
const QString kRetiredFeedHost = QStringLiteral("update.mirovanti.dev");
const QString kHostedWorkersSuffix = QStringLiteral(".workers.dev");
const QString kRetiredWorkerNames[] = {QStringLiteral("mirovanti-feed"), QStringLiteral("mirovanti-calls")};

// The comparison is case-sensitive. QUrl lower-cases the scheme it parses, so HTTPS typed in
// capitals still passes.
bool isHttpScheme(const QString& scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The isFile() test comes first because a directory also has an execute bit, where it means
// permission to search. access() asks the system about the real user, so ownership, group and
// access lists all count.
bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

// Reads a 64-bit stored value into an int. The range is checked before the cast: a stored
// 3000000000 exceeds 2147483647 and gives the fallback, where a bare cast would give -1294967296.
int storedInt(const Defaults& defaults, const QString& key, int fallback)
{
    const std::optional<qint64> value = defaults.storedInteger(key);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return fallback;
    return int(*value);
}

} // namespace

AppSettings& AppSettings::shared()
{
    // Both statics are initialised once, in this order, so the store and its migrations are
    // finished before sharing is set up.
    static AppSettings settings(Defaults::standard());
    static const bool sharingStarted = [] {
        // Usage sharing runs at every launch; a pass does nothing while sharing is off.
        UsageSync::shared().setProfileRoots(engineProfileUsageRoots);
        // The start waits for the event loop. Run directly, it would execute inside the
        // initialiser of sharingStarted, and a call to shared() from there would re-enter a static
        // that is still being initialised.
        QTimer::singleShot(0, qApp, [] { UsageSync::shared().start(); });
        return true;
    }();
    Q_UNUSED(sharingStarted);
    return settings;
}

AppSettings::AppSettings(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    // The migrations write to the domain directly and emit no changed signal; nobody can be
    // connected to an object still under construction. They touch different keys, so none depends
    // on another having run. Each can run at every launch: two are guarded by a stored flag, and
    // the feed migration finds nothing more to replace once it has done its work.
    retireForcedAutocompact(defaults);
    migrateFeedOrigin(defaults);
    resetWorkspaceSettings(defaults);
}

void AppSettings::write(const QString& key, const QVariant& value)
{
    // QVariant equality converts between types ("true" equals true); a value of
    // another type is a change.
    const QVariant before = m_defaults.value(key);
    // A key with no value yields an invalid QVariant, whose type differs from any real value. The
    // first write of a setting is therefore announced even when it equals the fallback: turning
    // sectionWheel on in a fresh domain emits changed, and doing it again does not.
    const bool unchanged = before.typeId() == value.typeId() && before == value;
    // The value is stored before the signal, so a slot that calls the getter sees the new one.
    m_defaults.setValue(key, value);
    if (!unchanged)
        Q_EMIT changed(key);
}

// One line per stored setting: type, getter, setter, key, default.
#define BOOL_SETTING(getter, setter, key, fallback)                                                                    \
    bool AppSettings::getter() const { return m_defaults.storedBool(QStringLiteral(key)).value_or(fallback); }         \
    void AppSettings::setter(bool on) { write(QStringLiteral(key), on); }
// Goes through storedInt, so a number too large for an int reads as the fallback.
#define INT_SETTING(getter, setter, key, fallback)                                                                     \
    int AppSettings::getter() const { return storedInt(m_defaults, QStringLiteral(key), fallback); }                  \
    void AppSettings::setter(int value) { write(QStringLiteral(key), value); }
// The fallback expression is evaluated on each read, even when a text is stored. One with commas
// inside braces needs its own parentheses, as designRoleAssets has, because the preprocessor
// splits macro arguments at commas that only braces enclose.
#define TEXT_SETTING(getter, setter, key, fallback)                                                                    \
    QString AppSettings::getter() const                                                                                \
    {                                                                                                                  \
        return m_defaults.storedString(QStringLiteral(key)).value_or(fallback);                                        \
    }                                                                                                                  \
    void AppSettings::setter(const QString& text) { write(QStringLiteral(key), text); }

// The key is what lies on disk and what changed carries, and it need not match the getter:
// sectionWheel is kept under notchSwitcher and devFeaturesEnabled under mirovanti.devFeatures.
// Changing a key orphans the values people have stored. The thread role keys are spelled out again
// in appWideKey, and the two lists must agree.
BOOL_SETTING(automaticCodeRetrieval, setAutomaticCodeRetrieval, "automaticCodeRetrieval", false)
BOOL_SETTING(autoEffortForShortTurns, setAutoEffortForShortTurns, "autoEffortForShortTurns", true)
BOOL_SETTING(devFeaturesEnabled, setDevFeaturesEnabled, "mirovanti.devFeatures", false)
BOOL_SETTING(showEveryToolCall, setShowEveryToolCall, "showEveryToolCall", false)
TEXT_SETTING(fontName, setFontName, "fontName", QStringLiteral("SF Mono"))
TEXT_SETTING(themeName, setThemeName, "themeName", TerminalTheme::midnight().name)
TEXT_SETTING(appAppearanceName, setAppAppearanceName, "appAppearance", QStringLiteral("system"))
TEXT_SETTING(updateFeedOrigin, setUpdateFeedOrigin, "updateFeedOrigin", kDefaultFeedOrigin)
INT_SETTING(autocompactBudget, setAutocompactBudget, "autocompactTokens", 0)
BOOL_SETTING(engineSelectionConfigured, setEngineSelectionConfigured, "engineSelectionConfigured", false)
BOOL_SETTING(claudeAgentsEnabled, setClaudeAgentsEnabled, "claudeAgentsEnabled", true)
TEXT_SETTING(selectedEnginesRaw, setSelectedEnginesRaw, "selectedEngines", QString())
TEXT_SETTING(threadRoleOrchestrate, setThreadRoleOrchestrate, "threadModelOrchestrate",
             defaultThreadRole(ThreadKind::orchestrate).stored())
TEXT_SETTING(threadRoleResearch, setThreadRoleResearch, "threadModelResearch",
             defaultThreadRole(ThreadKind::research).stored())
TEXT_SETTING(threadRoleBuild, setThreadRoleBuild, "threadModelBuild", defaultThreadRole(ThreadKind::build).stored())
TEXT_SETTING(threadRoleLong, setThreadRoleLong, "threadModelLong", defaultThreadRole(ThreadKind::long_).stored())
TEXT_SETTING(threadRoleExecute, setThreadRoleExecute, "threadRoleExecute",
             defaultThreadRole(ThreadKind::execute).stored())
TEXT_SETTING(threadRoleDesign, setThreadRoleDesign, "threadModelDesign", defaultThreadRole(ThreadKind::design).stored())
TEXT_SETTING(designRoleAssets, setDesignRoleAssets, "designRoleAssets",
             (ThreadRole {HarnessProvider::codex, QStringLiteral("gpt-6-astra"), {}}.stored()))
BOOL_SETTING(codexAgentsEnabled, setCodexAgentsEnabled, "codexAgentsEnabled", true)
BOOL_SETTING(geminiAgentsEnabled, setGeminiAgentsEnabled, "geminiAgentsEnabled", true)
TEXT_SETTING(newProjectModel, setNewProjectModel, "newProjectModel", QStringLiteral("opus"))
BOOL_SETTING(automaticUpdateChecks, setAutomaticUpdateChecks, "automaticUpdateChecks", true)
BOOL_SETTING(macAgentEnabled, setMacAgentEnabled, "macAgentEnabled", false)
BOOL_SETTING(sectionWheel, setSectionWheel, "notchSwitcher", true)
TEXT_SETTING(macAgentProfileName, setMacAgentProfileName, "macAgentProfile", QString())
TEXT_SETTING(shellPath, setShellPath, "shellPath", QString())
TEXT_SETTING(claudeCommand, setClaudeCommand, "claudeCommand", QStringLiteral("claude"))
BOOL_SETTING(terminalUsesAppBackground, setTerminalUsesAppBackground, "terminalUsesAppBackground", true)
TEXT_SETTING(searchEngineName, setSearchEngineName, "searchEngine", QStringLiteral("google"))
BOOL_SETTING(useMetalRenderer, setUseMetalRenderer, "useMetalRenderer", true)
// "work" is the raw value of the app's first section.
TEXT_SETTING(appSectionName, setAppSectionName, "appSection", QStringLiteral("work"))
INT_SETTING(idleTabDiscardMinutes, setIdleTabDiscardMinutes, "idleTabDiscardMinutes", 15)
BOOL_SETTING(recyclePinnedUnderPressure, setRecyclePinnedUnderPressure, "recyclePinnedUnderPressure", true)
BOOL_SETTING(autoClaudeSession, setAutoClaudeSession, "autoClaudeSession", true)
BOOL_SETTING(useInsetWorkspace, setUseInsetWorkspace, "useInsetWorkspace", true)
BOOL_SETTING(showRailStats, setShowRailStats, "showRailStats", true)
BOOL_SETTING(showAgentCursor, setShowAgentCursor, "showAgentCursor", true)

#undef BOOL_SETTING
#undef INT_SETTING
#undef TEXT_SETTING

// The build settings also move the build budget at once.
bool AppSettings::agentBuildLimitEnabled() const
{
    // On unless a stored value says otherwise.
    return m_defaults.storedBool(QStringLiteral("agentBuildLimitEnabled")).value_or(true);
}

void AppSettings::setAgentBuildLimitEnabled(bool on)
{
    write(QStringLiteral("agentBuildLimitEnabled"), on);
}

int AppSettings::agentBuildConcurrency() const
{
    return storedInt(m_defaults, QStringLiteral("agentBuildConcurrency"), 0);
}

void AppSettings::setAgentBuildConcurrency(int builds)
{
    write(QStringLiteral("agentBuildConcurrency"), builds);
}

double AppSettings::fontSize() const { return m_defaults.storedDouble(QStringLiteral("fontSize")).value_or(13); }

void AppSettings::setFontSize(double points) { write(QStringLiteral("fontSize"), points); }

// ---- Derived values ----

std::optional<QUuid> AppSettings::macAgentProfileID() const
{
    // An empty name, the default, means no account and is answered without parsing.
    const QString text = macAgentProfileName();
    return text.isEmpty() ? std::nullopt : parseUuid(text);
}

std::vector<HarnessProvider> AppSettings::selectedEngines() const
{
    std::vector<HarnessProvider> engines;
    // Skipping empty parts lets an empty text give an empty list, and a doubled comma does no
    // harm. Repeats in the stored text are kept here; only setSelectedEngines removes them.
    for (const QString& name : selectedEnginesRaw().split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const auto engine = enumFromString<HarnessProvider>(name))
            engines.push_back(*engine);
    return engines;
}

void AppSettings::setSelectedEngines(const std::vector<HarnessProvider>& engines)
{
    // The flag tells a person who chose no engines from one who never chose, since both leave the
    // list empty. It is set first, so a slot told of the new selection already finds it marked as
    // made. A slot told of the flag itself still reads the old selection.
    setEngineSelectionConfigured(true);
    QStringList names;
    // Walking the known providers instead of the argument gives the canonical order and adds a
    // provider at most once. A vector holding the second provider, the first and the second again
    // is stored as first, second.
    for (HarnessProvider provider : allCases<HarnessProvider>())
        if (std::find(engines.begin(), engines.end(), provider) != engines.end())
            names.append(toString(provider));
    setSelectedEnginesRaw(names.join(QLatin1Char(',')));
}

QColor AppSettings::terminalBackground() const
{
    if (!terminalUsesAppBackground())
        return TerminalTheme::named(themeName()).background;
    // The current scheme is asked for only when a QApplication exists. A process with a plain core
    // application, or none, gets the light surface.
    const bool hasApplication = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    return appSurface(hasApplication ? currentColorScheme() : ColorScheme::light);
}

QFont AppSettings::nsFont() const
{
    return fixedPitchFont(fontName(), fontSize());
}

std::optional<QUrl> AppSettings::updateFeedURL() const
{
    // Turns the stored origin into the address of the feed document. The order matters: blanks go
    // first so that a trailing slash is really the last character, and the slash goes before the
    // path is appended.
    QString origin = trimmedSpacesAndTabs(updateFeedOrigin());
    if (origin.isEmpty())
        return std::nullopt;
    // One slash is removed so that joining the path does not double it.
    if (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    // The start-up migration saw only what was stored then, so an origin entered later is checked
    // again here. The stored text is left as it is. A bare retired host name is replaced by the
    // full default origin, while any other origin without a scheme fails the checks below and
    // gives no feed.
    if (const std::optional<QString> replacement = migratedFeedOrigin(origin))
        origin = *replacement;
    const QUrl url(origin + QStringLiteral("/appcast.json"), QUrl::StrictMode);
    // Only a web address is fetched: any other scheme would read a local file or worse.
    if (!url.isValid() || !isHttpScheme(url.scheme()) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString AppSettings::defaultShell()
{
    const QString environment = qEnvironmentVariable("SHELL");
    if (!environment.isEmpty())
        return environment;
    // getpwuid returns null for a user without an account entry, and the shell field may be
    // present but empty, so both are tested. The record lives in storage that the next lookup may
    // overwrite, so the path is converted to a QString at once.
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_shell && *account->pw_shell)
        return QFile::decodeName(account->pw_shell);
    return QStringLiteral("/bin/sh");
}

QString AppSettings::resolvedShell() const
{
    const QString chosen = shellPath();
    // The test is made on each call. A chosen shell that has been uninstalled falls back to the
    // default without losing the setting, and is used again once it is back.
    return !chosen.isEmpty() && isExecutableFile(chosen) ? chosen : defaultShell();
}

void AppSettings::applyAppAppearance()
{
    // Colour schemes need a QApplication. Without one the choice is skipped, but the signal below
    // is still emitted.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // A name that is not a known appearance gives an empty optional, which equals neither
        // light nor dark, so it follows the desktop just as system does.
        const std::optional<AppAppearance> appearance = enumFromString<AppAppearance>(appAppearanceName());
        if (appearance == AppAppearance::light)
            applyColorScheme(ColorScheme::light);
        else if (appearance == AppAppearance::dark)
            applyColorScheme(ColorScheme::dark);
        else
            applyColorScheme(systemColorScheme().value_or(ColorScheme::light));
        // Following the desktop means following its changes too.
        static const bool watching = [] {
            // The static makes the first call install the watcher and later calls skip it, so
            // repeated changes of appearance do not pile up callbacks.
            watchSystemColorScheme([] {
                // The callback outlives this call, so it goes through shared() and holds no
                // pointer to the store that installed it. The name is read again each time because
                // the person may have fixed the appearance since; light or dark then makes a
                // desktop change pass without effect.
                AppSettings& settings = AppSettings::shared();
                const auto appearance = enumFromString<AppAppearance>(settings.appAppearanceName());
                if (appearance != AppAppearance::light && appearance != AppAppearance::dark)
                    settings.applyAppAppearance();
            });
            return true;
        }();
        Q_UNUSED(watching);
    }
    // Emitted after the scheme is applied, so a view that recolours itself in response reads the
    // new colours.
    Q_EMIT appearanceApplied();
}

QStringList AppSettings::availableMonoFonts()
{
    std::set<QString> installed;
    // These four are offered whenever they are installed, even if the font database does not
    // report them as fixed-pitch. Starting from sets also removes duplicates.
    std::set<QString> names {QStringLiteral("SF Mono"), QStringLiteral("Menlo"), QStringLiteral("Monaco"),
                             QStringLiteral("Courier New")};
    // A colour-emoji face calls itself fixed-pitch too, but cannot write a terminal's text.
    // A family of two foundries is one row, without their tags.
    for (const QString& family : QFontDatabase::families()) {
        // Names are recorded without the foundry tag, but the database is asked about the family
        // exactly as it listed it.
        installed.insert(familyName(family));
        if (QFontDatabase::isFixedPitch(family) && QFontDatabase::writingSystems(family).contains(QFontDatabase::Latin))
            names.insert(familyName(family));
    }
    QStringList fonts;
    // The four preset names may be absent from this machine, so only names also seen in the
    // installed set are kept.
    for (const QString& name : names)
        if (installed.count(name))
            fonts.append(name);
    return fonts; // a std::set of QString is already in code-point order
}

QString AppSettings::defaultUpdateFeedOrigin() { return kDefaultFeedOrigin; }

// Gives the host of any readable web origin, retired or not; migratedFeedOrigin decides which
// hosts are retired.
std::optional<QString> AppSettings::retiredHost(const QString& origin)
{
    QString text = origin.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Without a scheme QUrl reads a bare host name as a path and reports an empty host, so https
    // is assumed.
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("https://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !isHttpScheme(url.scheme().toLower()))
        return std::nullopt;
    // Host names ignore case, and the retired names are compared in lower case.
    const QString host = url.host().toLower();
    return host.isEmpty() ? std::nullopt : std::optional(host);
}

// An empty result means keep the origin, whether its host is still current or no host could be
// read from it.
std::optional<QString> AppSettings::migratedFeedOrigin(const QString& origin)
{
    const std::optional<QString> host = retiredHost(origin);
    if (!host)
        return std::nullopt;
    bool retired = *host == kRetiredFeedHost;
    // On the hosted suffix only the leading label counts, whatever account label follows. The dot
    // added to the worker name makes it match as a whole label: mirovanti-feed matches,
    // mirovanti-feed2 does not.
    if (host->endsWith(kHostedWorkersSuffix))
        for (const QString& worker : kRetiredWorkerNames)
            retired = retired || host->startsWith(worker + QLatin1Char('.'));
    // The default replaces the entire origin, including any port or path it had.
    return retired ? std::optional(kDefaultFeedOrigin) : std::nullopt;
}

// ---- One-time migrations ----

void AppSettings::retireForcedAutocompact(Defaults& defaults)
{
    const QString flag = QStringLiteral("autocompactDefaultRetired");
    if (defaults.storedBool(flag).value_or(false))
        return;
    // The flag is set whether or not the old value is found. A person who later picks 160000 on
    // purpose therefore keeps it at the next launch. An absent value compares unequal to the
    // number and stays absent.
    defaults.setValue(flag, true);
    // 160000 was once forced on everyone; 0 leaves Claude Code its own default.
    if (defaults.storedInteger(QStringLiteral("autocompactTokens")) == 160000)
        defaults.setValue(QStringLiteral("autocompactTokens"), 0);
}

void AppSettings::migrateFeedOrigin(Defaults& defaults)
{
    // Needs no flag, because the replacement's host is not a retired one and a second run changes
    // nothing. A domain without a stored origin gets none written, so it goes on following the
    // built-in default.
    const QString key = QStringLiteral("updateFeedOrigin");
    if (const std::optional<QString> stored = defaults.storedString(key))
        if (const std::optional<QString> replacement = migratedFeedOrigin(*stored))
            defaults.setValue(key, *replacement);
}

void AppSettings::resetWorkspaceSettings(Defaults& defaults)
{
    // The flag belongs to this one reset; reusing it for another would skip everyone who has
    // already had this one.
    const QString flag = QStringLiteral("mirovanti.workspaceDefaults.1_27");
    if (defaults.storedBool(flag).value_or(false))
        return;
    // Removing the values lets the getters' fallbacks apply, so the defaults are not repeated
    // here. The list holds stored keys, not getter names: notchSwitcher is the one behind
    // sectionWheel.
    for (const char* key : {"useInsetWorkspace", "showRailStats", "notchSwitcher", "showEveryToolCall",
                            "terminalUsesAppBackground", "useMetalRenderer"})
        defaults.remove(QLatin1String(key));
    // Set last, so a run cut short before this point repeats the removals, which is harmless,
    // instead of skipping them.
    defaults.setValue(flag, true);
}

} // namespace mirovanti
