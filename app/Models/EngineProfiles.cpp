/*
 * Loads an engine's accounts from the user defaults as JSON and turns a profile id into the
 * variables that point a child process at that account's home. Construction reads the stored list
 * or starts a fresh one. After that, apply() calls environment(), which looks the id up through
 * profile(), resolves and prepares the folder, and names it in a single variable. The Claude,
 * Codex and Gemini stores share this path and differ in the traits they pass: the defaults key,
 * the variables and the function that readies a home. Each shared() store is built on its first
 * use.
 */
#include "Models/EngineProfiles.h"

#include "Agent/BrowserMCPConfig.h"
#include "Foundation/Defaults.h"
#include "Foundation/Json.h"
#include "Harness/HarnessText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <algorithm>
#include <sys/stat.h>

namespace mirovanti {

namespace {

// mkpath also creates missing parents and leaves an existing folder alone, so this can run before
// each launch.
void createFolder(const QString& folder)
{
    QDir().mkpath(folder);
}

} // namespace

std::optional<QString> EngineProfile::resolvedDirectory() const
{
    const QString folder = text::trimmedSpacesAndTabs(configDirectory);
    if (folder.isEmpty())
        return std::nullopt;
    // mid(1) drops only the tilde: "~/work" becomes the home path plus "/work", and "~" alone
    // becomes the home path. Other text, "~name/x" included, is returned as typed.
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        return QDir::homePath() + folder.mid(1);
    return folder;
}

EngineProfileStore::EngineProfileStore(Traits traits, Defaults& defaults)
    : m_traits(std::move(traits))
    , m_defaults(defaults)
{
    // An empty stored list is treated like a missing one, so the store holds at least one profile
    // once it is constructed.
    if (!load() || m_profiles.empty()) {
        m_profiles = {EngineProfile {m_traits.defaultID, QStringLiteral("Default"), TintColor::gray, {}}};
        save();
    }
}

EngineProfile EngineProfileStore::decodeProfile(const JsonDecoder& decoder) const
{
    const KeyedDecoder keyed = decoder.keyed();
    EngineProfile profile;
    // An entry without an id keeps the random one from EngineProfile's own initializer.
    if (const auto id = keyed.decodeIfPresent<QUuid>("id"))
        profile.id = *id;
    // The name is the one field read with neither an optional result nor a fallback.
    profile.name = keyed.decode<QString>("name");
    profile.tint = keyed.decodeTolerant("tint", m_traits.fallbackTint);
    profile.configDirectory = keyed.decode("configDirectory", QString());
    return profile;
}

bool EngineProfileStore::load()
{
    const QVariant stored = m_defaults.value(m_traits.defaultsKey);
    // With nothing stored, as on a first launch, the Default profile is created without a warning.
    if (!stored.isValid())
        return false;
    try {
        const Json root = parseJson(stored.toByteArray());
        const JsonDecoder list = JsonDecoder(root).keyed().at("profiles");
        if (!list.json().is_array())
            list.typeMismatch("Array");
        // Entries are gathered in a local list and moved into the store only after the last one
        // decodes. If the third of five throws, m_profiles is left untouched and the whole list
        // counts as unreadable.
        std::vector<EngineProfile> profiles;
        for (std::size_t i = 0; i < list.json().size(); ++i)
            profiles.push_back(decodeProfile(list.element(i)));
        m_profiles = std::move(profiles);
        return true;
    } catch (const DecodeError& error) {
        qWarning("Unreadable %s, starting with the Default profile: %s", qUtf8Printable(m_traits.defaultsKey),
                 error.what());
        return false;
    }
}

void EngineProfileStore::save() const
{
    // The field names here, and the "profiles" key around the array, must match what load() and
    // decodeProfile() look up.
    Json list = Json::array();
    for (const EngineProfile& profile : m_profiles)
        list.push_back({{"id", uuidText(profile.id).toStdString()},
                        {"name", profile.name.toStdString()},
                        {"tint", toString(profile.tint).toStdString()},
                        {"configDirectory", profile.configDirectory.toStdString()}});
    m_defaults.setValue(m_traits.defaultsKey, dumpJson(Json {{"profiles", std::move(list)}}));
}

EngineProfile EngineProfileStore::profile(const std::optional<QUuid>& id) const
{
    const auto find = [&](const QUuid& wanted) {
        return std::find_if(m_profiles.begin(), m_profiles.end(), [&](const EngineProfile& p) { return p.id == wanted; });
    };
    if (id)
        if (const auto it = find(*id); it != m_profiles.end())
            return *it;
    if (const auto it = find(m_traits.defaultID); it != m_profiles.end())
        return *it;
    // The last resort is built on the spot and not stored. Results are returned by value, so a
    // caller's copy outlives later changes to the list.
    return m_profiles.empty() ? EngineProfile {m_traits.defaultID, QStringLiteral("Default"), TintColor::gray, {}}
                              : m_profiles.front();
}

Environment EngineProfileStore::environment(const std::optional<QUuid>& id) const
{
    const std::optional<QString> home = profile(id).resolvedDirectory();
    if (!home)
        return {};
    // The home is readied before its path is handed out, so the child starts with the folder
    // already prepared.
    m_traits.prepare(*home);
    return {{m_traits.variable, *home}};
}

void EngineProfileStore::apply(const std::optional<QUuid>& id, Environment& environment) const
{
    const Environment selected = this->environment(id);
    // Without a home, an inherited variable would still steer the child to some other account, so
    // the listed names are removed.
    if (selected.isEmpty())
        for (const QString& name : m_traits.clearedForDefault)
            environment.remove(name);
    environment.insert(selected);
}

EngineProfileStore& EngineProfileStore::of(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::codex:
        return CodexProfiles::shared();
    case HarnessProvider::gemini:
        return GeminiProfiles::shared();
    case HarnessProvider::claude:
        // Claude leaves the switch for the final return, which also gives the function a result
        // for a value outside the enumeration.
        break;
    }
    return ClaudeProfiles::shared();
}

ClaudeProfiles& ClaudeProfiles::shared()
{
    static ClaudeProfiles store(Defaults::standard());
    return store;
}

// The base constructor has filled the list before the body runs, so the migration sees the stored
// profiles or the newly made Default one.
ClaudeProfiles::ClaudeProfiles(Defaults& defaults)
    : EngineProfileStore({QStringLiteral("claudeProfiles"), defaultProfileIdentifier, TintColor::blue,
                          QStringLiteral("CLAUDE_CONFIG_DIR"),
                          {QStringLiteral("CLAUDE_CONFIG_DIR"), QStringLiteral("CLAUDE_SECURESTORAGE_CONFIG_DIR")},
                          createFolder},
                         defaults)
{
    // The browser server's entries that former copies left follow this one.
    for (const EngineProfile& profile : profiles())
        BrowserMCPConfig::migrateIn(profile);
}

CodexProfiles& CodexProfiles::shared()
{
    static CodexProfiles store(Defaults::standard());
    return store;
}

CodexProfiles::CodexProfiles(Defaults& defaults)
    : EngineProfileStore({QStringLiteral("codexProfiles"), defaultProfileIdentifier, TintColor::green,
                          QStringLiteral("CODEX_HOME"), {QStringLiteral("CODEX_HOME")}, prepareDirectory},
                         defaults)
{
}

void CodexProfiles::prepareDirectory(const QString& folder)
{
    // The shared config.toml is copied once, when the home is first made; a
    // folder that existed already receives nothing.
    const bool existed = QFileInfo::exists(folder);
    // Existence has to be read before this call; afterwards the folder would look old every time
    // and the config would not be copied. A config.toml deleted later is not restored, because by
    // then the home exists.
    createFolder(folder);
    if (existed)
        return;
    const QString shared = QDir::homePath() + QStringLiteral("/.codex/config.toml");
    if (QFileInfo::exists(shared))
        QFile::copy(shared, folder + QStringLiteral("/config.toml"));
}

GeminiProfiles& GeminiProfiles::shared()
{
    static GeminiProfiles store(Defaults::standard());
    return store;
}

// The profile's folder becomes the child's HOME. Nothing is listed for clearing, so a launch
// without a home keeps the HOME already in its environment.
GeminiProfiles::GeminiProfiles(Defaults& defaults)
    : EngineProfileStore({QStringLiteral("geminiProfiles"), defaultProfileIdentifier, TintColor::green,
                          QStringLiteral("HOME"), {}, prepareDirectory},
                         defaults)
{
}

// Since HOME itself is replaced, git, ssh, shells and other tools would lose their settings; links
// to the real dotfiles keep them working. Names not listed, such as .gemini, stay separate in each
// home.
void GeminiProfiles::prepareDirectory(const QString& home)
{
    static const QStringList linked = {
        QStringLiteral(".gitconfig"), QStringLiteral(".git-credentials"), QStringLiteral(".ssh"),
        QStringLiteral(".zshrc"),     QStringLiteral(".zprofile"),        QStringLiteral(".zshenv"),
        QStringLiteral(".bashrc"),    QStringLiteral(".bash_profile"),    QStringLiteral(".profile"),
        QStringLiteral(".npmrc"),     QStringLiteral(".config"),          QStringLiteral(".local"),
        QStringLiteral(".cache"),     QStringLiteral(".nvm"),             QStringLiteral(".cargo"),
        QStringLiteral(".rustup"),    QStringLiteral(".pyenv"),           QStringLiteral(".claude"),
        QStringLiteral(".claude.json"), QStringLiteral(".codex"),         QStringLiteral(".cursor"),
        QStringLiteral(".aws"),       QStringLiteral(".netrc")};
    createFolder(home);
    const QString realHome = QDir::homePath();
    for (const QString& name : linked) {
        const QString source = realHome + QLatin1Char('/') + name;
        const QString target = home + QLatin1Char('/') + name;
        // lstat looks at the link itself, whereas QFileInfo::exists follows it and reports a
        // dangling one as missing. If the profile's home is the real home, source and target are
        // the same path and each name is skipped.
        struct stat item {};
        // Nothing in the profile home is replaced, not even a dangling link.
        if (!QFileInfo::exists(source) || ::lstat(QFile::encodeName(target).constData(), &item) == 0)
            continue;
        // A link rather than a copy keeps both homes on the same content. As this runs at each
        // preparation, a dotfile created later is linked the next time.
        QFile::link(source, target);
    }
}

} // namespace mirovanti
