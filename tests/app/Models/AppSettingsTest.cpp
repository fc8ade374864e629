/*
 * Checks how settings are read from and written to a Defaults store, and what is derived from
 * them: feed address, shell, fonts, colours and search addresses. The fixture empties two stores
 * before each test, and the tests then build AppSettings over one of them. Constructing
 * AppSettings runs the one-time migrations, so a value that a migration must see has to be stored
 * before the object is made. Many checks write through AppSettings and read the store directly, or
 * the other way round, so that both sides of the stored format are held fixed.
 */
#include "app/Models/AppSettings.h"
#include "app/Style/AppFonts.h"

#include "core/Foundation/Defaults.h"
#include "app/Models/SearchEngine.h"
#include "app/Style/AppPalette.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Style/TerminalTheme.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// One stored setting: its key, default, a value to store, a stored value of
// another type, and how the store reads and writes it.
struct StoredSetting {
    const char* key;
    QVariant fallback;
    QVariant sample;
    QVariant wrongType;
    // The accessors take the settings object as an argument, so the table can be built without one
    // and used with whichever instance a test creates.
    std::function<QVariant(const AppSettings&)> get;
    std::function<void(AppSettings&, const QVariant&)> set;
};

// The sample is the opposite of the default, so storing it is a real change. The wrong type is
// text that QVariant would convert to true; for a flag that defaults to false, a converting read
// would therefore show up.
StoredSetting flag(const char* key, bool (AppSettings::*get)() const, void (AppSettings::*set)(bool), bool fallback)
{
    // The member pointers are captured by value because the lambdas outlive this call's
    // parameters.
    return {key, fallback, !fallback, QStringLiteral("true"),
            [get](const AppSettings& s) { return QVariant((s.*get)()); },
            [set](AppSettings& s, const QVariant& v) { (s.*set)(v.toBool()); }};
}

// Adding 3 makes the sample differ from the default: 15 gives 18. The text "3" would convert to
// the number 3, which matches neither 0 nor 15, the defaults used in the table, so a converting
// read fails the test.
StoredSetting number(const char* key, int (AppSettings::*get)() const, void (AppSettings::*set)(int), int fallback)
{
    return {key, fallback, fallback + 3, QStringLiteral("3"),
            [get](const AppSettings& s) { return QVariant((s.*get)()); },
            [set](AppSettings& s, const QVariant& v) { (s.*set)(v.toInt()); }};
}

// The number 7 would convert to the text "7", which is no setting's default, so a read that
// accepts it is noticed.
StoredSetting text(const char* key, QString (AppSettings::*get)() const, void (AppSettings::*set)(const QString&),
                   const QString& fallback)
{
    return {key, fallback, QStringLiteral("other"), 7,
            [get](const AppSettings& s) { return QVariant((s.*get)()); },
            [set](AppSettings& s, const QVariant& v) { (s.*set)(v.toString()); }};
}

// The keys are the stored format and do not follow the accessor names: notchSwitcher is read
// through sectionWheel, and threadModelBuild through threadRoleBuild. Changing a key to match its
// accessor would leave values saved under the old key unread. A new setting needs its row here to
// be covered by the loop over this table.
std::vector<StoredSetting> everyStoredSetting()
{
    using S = AppSettings;
    // The helpers cover bool, int and QString. The font size is a double, so its row is written
    // out in full, with double literals that fix the stored type as well as the value.
    return {
        flag("automaticCodeRetrieval", &S::automaticCodeRetrieval, &S::setAutomaticCodeRetrieval, false),
        flag("autoEffortForShortTurns", &S::autoEffortForShortTurns, &S::setAutoEffortForShortTurns, true),
        flag("mirovanti.devFeatures", &S::devFeaturesEnabled, &S::setDevFeaturesEnabled, false),
        flag("agentBuildLimitEnabled", &S::agentBuildLimitEnabled, &S::setAgentBuildLimitEnabled, true),
        number("agentBuildConcurrency", &S::agentBuildConcurrency, &S::setAgentBuildConcurrency, 0),
        flag("showEveryToolCall", &S::showEveryToolCall, &S::setShowEveryToolCall, false),
        text("fontName", &S::fontName, &S::setFontName, QStringLiteral("SF Mono")),
        {"fontSize", 13.0, 15.5, QStringLiteral("15"), [](const S& s) { return QVariant(s.fontSize()); },
         [](S& s, const QVariant& v) { s.setFontSize(v.toDouble()); }},
        text("themeName", &S::themeName, &S::setThemeName, QStringLiteral("Midnight")),
        text("appAppearance", &S::appAppearanceName, &S::setAppAppearanceName, QStringLiteral("system")),
        text("updateFeedOrigin", &S::updateFeedOrigin, &S::setUpdateFeedOrigin, S::defaultUpdateFeedOrigin()),
        number("autocompactTokens", &S::autocompactBudget, &S::setAutocompactBudget, 0),
        flag("engineSelectionConfigured", &S::engineSelectionConfigured, &S::setEngineSelectionConfigured, false),
        flag("claudeAgentsEnabled", &S::claudeAgentsEnabled, &S::setClaudeAgentsEnabled, true),
        text("selectedEngines", &S::selectedEnginesRaw, &S::setSelectedEnginesRaw, QString()),
        text("threadModelOrchestrate", &S::threadRoleOrchestrate, &S::setThreadRoleOrchestrate,
             QStringLiteral("claude/fable")),
        text("threadModelResearch", &S::threadRoleResearch, &S::setThreadRoleResearch, QStringLiteral("claude/sonnet")),
        text("threadModelBuild", &S::threadRoleBuild, &S::setThreadRoleBuild, QStringLiteral("codex/gpt-6-astra/")),
        text("threadModelLong", &S::threadRoleLong, &S::setThreadRoleLong, QStringLiteral("claude/fable")),
        text("threadRoleExecute", &S::threadRoleExecute, &S::setThreadRoleExecute,
             QStringLiteral("codex/gpt-6-astra/")),
        text("threadModelDesign", &S::threadRoleDesign, &S::setThreadRoleDesign, QStringLiteral("codex/gpt-6-astra/")),
        text("designRoleAssets", &S::designRoleAssets, &S::setDesignRoleAssets, QStringLiteral("codex/gpt-6-astra/")),
        flag("codexAgentsEnabled", &S::codexAgentsEnabled, &S::setCodexAgentsEnabled, true),
        flag("geminiAgentsEnabled", &S::geminiAgentsEnabled, &S::setGeminiAgentsEnabled, true),
        text("newProjectModel", &S::newProjectModel, &S::setNewProjectModel, QStringLiteral("opus")),
        flag("automaticUpdateChecks", &S::automaticUpdateChecks, &S::setAutomaticUpdateChecks, true),
        flag("macAgentEnabled", &S::macAgentEnabled, &S::setMacAgentEnabled, false),
        flag("notchSwitcher", &S::sectionWheel, &S::setSectionWheel, true),
        text("macAgentProfile", &S::macAgentProfileName, &S::setMacAgentProfileName, QString()),
        text("shellPath", &S::shellPath, &S::setShellPath, QString()),
        text("claudeCommand", &S::claudeCommand, &S::setClaudeCommand, QStringLiteral("claude")),
        flag("terminalUsesAppBackground", &S::terminalUsesAppBackground, &S::setTerminalUsesAppBackground, true),
        text("searchEngine", &S::searchEngineName, &S::setSearchEngineName, QStringLiteral("google")),
        flag("useMetalRenderer", &S::useMetalRenderer, &S::setUseMetalRenderer, true),
        text("appSection", &S::appSectionName, &S::setAppSectionName, QStringLiteral("work")),
        number("idleTabDiscardMinutes", &S::idleTabDiscardMinutes, &S::setIdleTabDiscardMinutes, 15),
        flag("recyclePinnedUnderPressure", &S::recyclePinnedUnderPressure, &S::setRecyclePinnedUnderPressure, true),
        flag("autoClaudeSession", &S::autoClaudeSession, &S::setAutoClaudeSession, true),
        flag("useInsetWorkspace", &S::useInsetWorkspace, &S::setUseInsetWorkspace, true),
        flag("showRailStats", &S::showRailStats, &S::setShowRailStats, true),
        flag("showAgentCursor", &S::showAgentCursor, &S::setShowAgentCursor, true),
    };
}

class AppSettingsTest : public ::testing::Test {
protected:
    // The store names are the same for each test, so both stores are emptied first; otherwise a
    // value or migration flag from an earlier test could change the result.
    void SetUp() override
    {
        test::clearDefaults(defaults);
        test::clearDefaults(other);
    }

    Defaults defaults {QStringLiteral("test.appsettings")};
    // A second store for tests that need one on which no AppSettings has yet run its migrations.
    Defaults other {QStringLiteral("test.appsettings.other")};
};

TEST_F(AppSettingsTest, EverySettingHasItsKeyTypeAndDefault)
{
    // The object has to exist before the keys are listed, since its constructor is what writes the
    // two migration flags.
    AppSettings settings(defaults);
    const QStringList migrationFlags {QStringLiteral("autocompactDefaultRetired"),
                                      QStringLiteral("mirovanti.workspaceDefaults.1_27")};
    EXPECT_EQ(defaults.keys(), migrationFlags) << "a fresh store writes nothing but its migration flags";

    // The spy is attached after construction, so it records only what the setters below announce.
    QSignalSpy announced(&settings, &AppSettings::changed);
    for (const StoredSetting& setting : everyStoredSetting()) {
        const QString key = QString::fromLatin1(setting.key);
        EXPECT_EQ(setting.get(settings), setting.fallback) << setting.key;

        // The value goes straight into the store, since the typed setter could not write one of
        // the wrong type.
        defaults.setValue(key, setting.wrongType);
        EXPECT_EQ(setting.get(settings), setting.fallback) << setting.key << " reads a value of another type as missing";

        setting.set(settings, setting.sample);
        EXPECT_EQ(defaults.value(key), setting.sample) << setting.key;
        // QVariant compares numbers across types, so an int 3 equals a double 3.0. The type is
        // checked separately to catch a setter that stores the right number in the wrong type.
        EXPECT_EQ(defaults.value(key).typeId(), setting.sample.typeId()) << setting.key << " keeps its type";
        EXPECT_EQ(setting.get(settings), setting.sample) << setting.key;
        // takeLast must not be called on an empty list, so the test stops here if the setter
        // announced nothing. The signal's first argument is the key that changed.
        ASSERT_FALSE(announced.isEmpty()) << setting.key;
        EXPECT_EQ(announced.takeLast().at(0).toString(), key);
    }
}

TEST_F(AppSettingsTest, WritingTheStoredValueAgainAnnouncesNothing)
{
    AppSettings settings(defaults);
    QSignalSpy announced(&settings, &AppSettings::changed);
    settings.setFontSize(14);
    settings.setFontSize(14);
    // The first call moves the size from its default of 13 to 14 and is announced; the second
    // finds 14 already stored and stays silent.
    EXPECT_EQ(announced.size(), 1);
    // Choosing the default explicitly stores it.
    settings.setClaudeCommand(QStringLiteral("claude"));
    EXPECT_TRUE(defaults.contains(QStringLiteral("claudeCommand")));
    // The getter returned "claude" before this write as well, yet the signal was sent: the setter
    // compares with what is stored, not with the value that the default supplies.
    EXPECT_EQ(announced.size(), 2);
}

TEST_F(AppSettingsTest, SelectedEnginesKeepStoredOrderAndStoreCanonicalOrder)
{
    AppSettings settings(defaults);
    EXPECT_TRUE(settings.selectedEngines().empty());
    // The raw text is split at commas. The empty piece and the unknown "chatgpt" are dropped, and
    // " codex" does not match because its leading space is kept. Order and duplicates survive,
    // which leaves gemini, claude, claude.
    settings.setSelectedEnginesRaw(QStringLiteral("gemini,,claude,claude,chatgpt, codex"));
    EXPECT_EQ(settings.selectedEngines(),
              (std::vector {HarnessProvider::gemini, HarnessProvider::claude, HarnessProvider::claude}));

    // The typed setter, unlike the raw one, removes duplicates and sorts: gemini, claude, gemini
    // is stored as "claude,gemini". It also marks the selection as configured.
    settings.setSelectedEngines({HarnessProvider::gemini, HarnessProvider::claude, HarnessProvider::gemini});
    EXPECT_EQ(defaults.value(QStringLiteral("selectedEngines")), QStringLiteral("claude,gemini"));
    EXPECT_EQ(defaults.value(QStringLiteral("engineSelectionConfigured")), true);

    // The flag is removed so that the next call has to set it again. With an empty list, the flag
    // is what tells a choice of no engines from no choice at all.
    defaults.remove(QStringLiteral("engineSelectionConfigured"));
    settings.setSelectedEngines({});
    EXPECT_EQ(defaults.value(QStringLiteral("selectedEngines")), QString());
    EXPECT_TRUE(settings.engineSelectionConfigured());
}

TEST_F(AppSettingsTest, MacAgentProfileIsAWellFormedIdentifierOrNone)
{
    AppSettings settings(defaults);
    EXPECT_FALSE(settings.macAgentProfileID());
    settings.setMacAgentProfileName(QStringLiteral("not-an-id"));
    EXPECT_FALSE(settings.macAgentProfileID());
    const QUuid id = QUuid::createUuid();
    // The identifier is stored in upper case without braces, and still has to parse back to the
    // same value.
    settings.setMacAgentProfileName(id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(settings.macAgentProfileID(), id);
}

TEST_F(AppSettingsTest, UpdateFeedAddress)
{
    AppSettings settings(defaults);
    const QString standard = AppSettings::defaultUpdateFeedOrigin() + QStringLiteral("/appcast.json");
    // Outer spaces and tabs are trimmed and one trailing slash is dropped before the file name is
    // added, so an origin ending in two slashes keeps one of them. A trailing newline is not
    // trimmed and gives no address. The feedx row shows that a retired host must match by its full
    // name, not by a prefix. A bare host is accepted only when it is a retired one.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {" \thttps://releases.example.org/ ", QStringLiteral("https://releases.example.org/appcast.json")},
        {"https://releases.example.org//", QStringLiteral("https://releases.example.org//appcast.json")},
        {"http://127.0.0.1:8080", QStringLiteral("http://127.0.0.1:8080/appcast.json")},
        {"   ", std::nullopt},
        {"", std::nullopt},
        // Retired hosts move to the standard origin, in any case, with or without a scheme.
        {"https://Update.Mirovanti.DEV", standard},
        {"update.mirovanti.dev/", standard},
        {"https://mirovanti-feed.someone.workers.dev", standard},
        {"https://mirovanti-calls.someone.workers.dev", standard},
        {"https://mirovanti-feedx.someone.workers.dev", QStringLiteral("https://mirovanti-feedx.someone.workers.dev/appcast.json")},
        // Only web addresses are fetched.
        {"ftp://releases.example.org", std::nullopt},
        {"file:///etc", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"releases.example.org", std::nullopt},
        {"https://releases.example.org\n", std::nullopt},
    };
    for (const auto& [origin, expected] : cases) {
        settings.setUpdateFeedOrigin(QString::fromLatin1(origin));
        const std::optional<QUrl> url = settings.updateFeedURL();
        // The address is turned into optional text so that "no address" and a wrong address are
        // told apart in one comparison.
        EXPECT_EQ(url ? std::optional(url->toString()) : std::nullopt, expected) << origin;
    }
}

TEST_F(AppSettingsTest, RetiredHostReadsHttpOriginsOnly)
{
    // The function reduces an origin to a lower-case host, without port or path, and does not
    // itself decide whether that host is retired: example.org comes back too. Text without a
    // scheme is taken as a host, while another scheme or a missing host gives nullopt.
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"Example.ORG", QStringLiteral("example.org")},
        {" https://Example.org:8443/path \n", QStringLiteral("example.org")},
        {"HTTP://example.org", QStringLiteral("example.org")},
        {"ftp://example.org", std::nullopt},
        {"https://", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const auto& [origin, expected] : cases)
        EXPECT_EQ(AppSettings::retiredHost(QString::fromLatin1(origin)), expected) << origin;
}

TEST_F(AppSettingsTest, ForcedCompactionBudgetIsRetiredOnce)
{
    // The budget is stored while the retirement flag is still missing, so the constructor drops it
    // and the getter returns its default of 0.
    defaults.setValue(QStringLiteral("autocompactTokens"), 160000);
    AppSettings first(defaults);
    EXPECT_EQ(first.autocompactBudget(), 0);
    EXPECT_EQ(defaults.value(QStringLiteral("autocompactDefaultRetired")), true);

    // The same number is stored again, but the flag is now set, so the second construction leaves
    // it alone.
    defaults.setValue(QStringLiteral("autocompactTokens"), 160000);
    AppSettings later(defaults);
    EXPECT_EQ(later.autocompactBudget(), 160000) << "a budget the user chose survives the next start";

    // This store has no flag either, yet 120000 survives: the migration looks at the value and
    // does not clear every stored budget.
    other.setValue(QStringLiteral("autocompactTokens"), 120000);
    AppSettings kept(other);
    EXPECT_EQ(kept.autocompactBudget(), 120000);
}

TEST_F(AppSettingsTest, WorkspaceSettingsAreResetOnce)
{
    const char* resetKeys[] = {"useInsetWorkspace", "showRailStats", "notchSwitcher", "showEveryToolCall",
                               "terminalUsesAppBackground", "useMetalRenderer"};
    for (const char* key : resetKeys)
        defaults.setValue(QLatin1String(key), false);
    // This setting defaults to true and is not in the reset list, so reading false afterwards
    // proves that its stored value was left in place.
    defaults.setValue(QStringLiteral("showAgentCursor"), false);
    AppSettings settings(defaults);
    // The keys themselves are checked, not the values read: showEveryToolCall defaults to false,
    // so its getter would return false with or without the reset.
    for (const char* key : resetKeys)
        EXPECT_FALSE(defaults.contains(QLatin1String(key))) << key;
    EXPECT_FALSE(settings.showAgentCursor()) << "only the six layout settings are reset";

    // The constructor has recorded the reset by now, so a choice made afterwards must outlive the
    // next construction.
    settings.setShowRailStats(false);
    AppSettings later(defaults);
    EXPECT_FALSE(later.showRailStats());
}

TEST_F(AppSettingsTest, RetiredFeedOriginIsRewrittenAtStart)
{
    // The stored origin has a scheme and a trailing slash, so the migration has to reduce it to
    // its host before it can recognise it.
    defaults.setValue(QStringLiteral("updateFeedOrigin"), QStringLiteral("https://update.mirovanti.dev/"));
    AppSettings settings(defaults);
    EXPECT_EQ(defaults.value(QStringLiteral("updateFeedOrigin")), AppSettings::defaultUpdateFeedOrigin());

    // With no stored origin there is nothing to migrate, and the key must stay absent so that the
    // built-in default keeps applying.
    AppSettings untouched(other);
    EXPECT_FALSE(other.contains(QStringLiteral("updateFeedOrigin")));
}

TEST_F(AppSettingsTest, ResolvedShellNeedsAnExecutableFile)
{
    AppSettings settings(defaults);
    // The variable is set for the whole process. Its text is returned as it stands, so no such
    // file has to exist.
    qputenv("SHELL", "/usr/bin/fish-of-the-environment");
    QTemporaryDir folder;
    const QString shell = folder.filePath(QStringLiteral("myshell"));
    QFile file(shell);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // The file exists but has no execute permission yet, so the setting is passed over in favour
    // of SHELL.
    settings.setShellPath(shell);
    EXPECT_EQ(settings.resolvedShell(), QStringLiteral("/usr/bin/fish-of-the-environment"));
    file.setPermissions(file.permissions() | QFile::ExeOwner);
    EXPECT_EQ(settings.resolvedShell(), shell);
    // A directory usually carries execute permission too, so checking that bit alone would accept
    // this path.
    settings.setShellPath(folder.path());
    EXPECT_EQ(settings.resolvedShell(), QStringLiteral("/usr/bin/fish-of-the-environment")) << "a folder is no shell";

    qunsetenv("SHELL");
    settings.setShellPath(QString());
    // Checked apart from the next line, where two empty strings would also compare equal.
    EXPECT_FALSE(settings.resolvedShell().isEmpty());
    EXPECT_EQ(settings.resolvedShell(), AppSettings::defaultShell());
}

TEST_F(AppSettingsTest, SearchAddresses)
{
    struct Case {
        SearchEngine engine;
        const char* query;
        const char* url;
    };
    // Characters with a meaning of their own in an address must be escaped inside the query: a
    // bare "&" would start a new parameter, "#" would cut the query off, and "+" is commonly read
    // as a space. Letters outside ASCII are escaped per UTF-8 byte, so "é" becomes %C3%A9.
    const Case cases[] = {
        {SearchEngine::duckduckgo, "two words", "https://duckduckgo.com/?q=two%20words"},
        {SearchEngine::google, "a&b=c+d/e?f:g", "https://www.google.com/search?q=a%26b%3Dc%2Bd%2Fe%3Ff%3Ag"},
        {SearchEngine::bing, "100% #1", "https://www.bing.com/search?q=100%25%20%231"},
        {SearchEngine::brave, "café", "https://search.brave.com/search?q=caf%C3%A9"},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = searchURL(c.engine, QString::fromUtf8(c.query));
        ASSERT_TRUE(url) << c.query;
        // The default form of toString decodes some escapes for display, such as %20, which would
        // hide whether the query was encoded.
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromLatin1(c.url));
    }
}

TEST_F(AppSettingsTest, AppearanceIsAppliedAndTerminalsRestyled)
{
    AppSettings settings(defaults);
    QSignalSpy applied(&settings, &AppSettings::appearanceApplied);
    settings.setAppAppearanceName(QStringLiteral("dark"));
    settings.applyAppAppearance();
    EXPECT_EQ(currentColorScheme(), ColorScheme::dark);
    // An unknown appearance name follows the system's scheme, or light if the system reports none.
    settings.setAppAppearanceName(QStringLiteral("sepia"));
    settings.applyAppAppearance();
    EXPECT_EQ(currentColorScheme(), systemColorScheme().value_or(ColorScheme::light));
    // Two names were set and two applies made, with two signals in total: storing a name does not
    // send this signal, applying it does.
    EXPECT_EQ(applied.size(), 2);

    // The terminals follow the app's own settings.
    QSignalSpy restyled(&TerminalRegistry::shared(), &TerminalRegistry::appearanceChanged);
    AppSettings::shared().applyAppAppearance();
    EXPECT_EQ(restyled.size(), 1);
}

TEST_F(AppSettingsTest, TerminalFontAndBackground)
{
    AppSettings settings(defaults);
    settings.setFontSize(15);
    // The check below asks QFontInfo because QFont reports the family that was requested, while
    // QFontInfo reports the one the system resolved it to.
    settings.setFontName(QStringLiteral("No Such Font Family"));
    // An unknown family falls back to a face that is fixed-pitch as resolved.
    EXPECT_TRUE(QFontInfo(settings.nsFont()).fixedPitch()) << QFontInfo(settings.nsFont()).family().toStdString();
    const QStringList fonts = AppSettings::availableMonoFonts();
    // constFirst needs a non-empty list, so the test stops here on a system that offers no such
    // font.
    ASSERT_FALSE(fonts.isEmpty());
    settings.setFontName(fonts.constFirst());
    EXPECT_EQ(settings.nsFont().family(), fonts.constFirst());

    EXPECT_EQ(settings.terminalBackground(), appSurface(currentColorScheme()));
    // With the option off, the background comes from the selected theme, which in this cleared
    // store is the default, Midnight.
    settings.setTerminalUsesAppBackground(false);
    EXPECT_EQ(settings.terminalBackground(), TerminalTheme::midnight().background);
}

TEST(AppFontFamilies, AFamilyIsNamedWithoutItsFoundrysTag)
{
    // A closing bracketed tag is removed together with the space before it. Only the last of two
    // tags goes, a bracket that is not closed is left alone, and a name that is nothing but a tag
    // is kept, since removing it would leave no name.
    const std::pair<const char*, const char*> cases[] = {
        {"Nimbus Mono PS [UKWN]", "Nimbus Mono PS"},
        {"Nimbus Mono PS [urw]", "Nimbus Mono PS"},
        {"DejaVu Sans Mono", "DejaVu Sans Mono"},
        {"Odd [name", "Odd [name"},
        {"[urw]", "[urw]"},
        {"Mono [a] [b]", "Mono [a]"},
        {"", ""},
    };
    for (const auto& [family, named] : cases)
        EXPECT_EQ(familyName(QString::fromUtf8(family)), QString::fromUtf8(named)) << family;
}

TEST_F(AppSettingsTest, MonospacedFontsAreInstalledFixedPitchFamiliesSortedOnce)
{
    const QStringList fonts = AppSettings::availableMonoFonts();
    QStringList sorted = fonts;
    std::sort(sorted.begin(), sorted.end());
    // unique only drops neighbouring duplicates, so the copy is sorted first. If the result equals
    // the original list, that list was already sorted and free of duplicates.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(fonts, sorted);
    QStringList installed = QFontDatabase::families();
    for (const QString& font : fonts)
        EXPECT_FALSE(font.endsWith(u']')) << font.toStdString() << ": a foundry's tag shows";
    // The font database is asked with the full family name, tag included, and only the lookup in
    // the list uses the shortened one. This loop therefore has to run before the next one, which
    // shortens the names in place.
    for (const QString& family : installed)
        if (QFontDatabase::isFixedPitch(family) && QFontDatabase::writingSystems(family).contains(QFontDatabase::Latin))
            EXPECT_TRUE(fonts.contains(familyName(family))) << family.toStdString();
    for (QString& family : installed)
        family = familyName(family);
    // The opposite direction: each listed font must match an installed family, so the list cannot
    // name a font the system lacks.
    for (const QString& font : fonts)
        EXPECT_TRUE(installed.contains(font)) << font.toStdString();
    // The font may not be installed, in which case there is nothing to check.
    if (installed.contains(QStringLiteral("Noto Color Emoji")))
        EXPECT_FALSE(fonts.contains(QStringLiteral("Noto Color Emoji"))) << "colour emoji write no terminal text";
}

} // namespace
