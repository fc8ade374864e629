// Browser and design agents: the choices they carry from one session to the
// next, their list entries, their accounts and a design agent's account line.

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/ProjectEngineChoice.h"

#include "core/Foundation/StoredFile.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "core/Harness/HarnessText.h"
#include "app/Models/EngineProfiles.h"
#include "app/Sessions/EngineProfileHomes.h"
#include "app/Store/ProjectStore.h"
#include "app/Web/BrowserAgentActivity.h"
#include "app/Web/BrowserSkillSettings.h"

#include <QDir>
#include <QFileInfo>

namespace mirovanti {

namespace {

// The local account known on a host by that name (none: the host's default).
std::optional<QUuid> remoteProfileID(HarnessProvider provider, const std::optional<QString>& name)
{
    const EngineProfileStore& store = EngineProfileStore::of(provider);
    for (const EngineProfile& profile : store.profiles()) {
        const auto folder = profile.resolvedDirectory();
        const bool isDefault = profile.id == store.defaultProfileID() || !folder;
        // The default account, or one without a folder, matches only when no name is given. Any
        // other matches by the last part of its folder, so "work" finds a profile whose folder
        // ends in /work.
        if (isDefault ? !name : name && QFileInfo(*folder).fileName() == *name)
            return profile.id;
    }
    return std::nullopt;
}

QString switchNotice(const QString& name, bool busy)
{
    return QStringLiteral("Account: ") + name + QStringLiteral(" · ")
        + (busy ? QStringLiteral("Switches after this turn") : QStringLiteral("Switches before the next turn"));
}

} // namespace

Json HarnessSession::BrowserChoices::toJson() const
{
    Json pins = Json::object();
    for (auto pin = profiles.cbegin(); pin != profiles.cend(); ++pin)
        pins[pin.key().toStdString()] = pin.value();
    Json out = {{"role", role}, {"profiles", pins}, {"model", model}, {"permission", permission}};
    // Left out when there is no mode, which is why fromJson reads this key alone as optional.
    putIfPresent(out, "browserMode", browserMode);
    return out;
}

// The reverse of toJson: the pins come back as engine names mapped to account ids.
HarnessSession::BrowserChoices HarnessSession::BrowserChoices::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    BrowserChoices choices;
    choices.role = keyed.decode<QString>("role");
    const KeyedDecoder pins = keyed.nested("profiles");
    for (auto pin = pins.json().begin(); pin != pins.json().end(); ++pin)
        choices.profiles.insert(QString::fromStdString(pin.key()), pins.decode<QUuid>(pin.key().c_str()));
    choices.model = keyed.decode<QString>("model");
    choices.permission = keyed.decode<QString>("permission");
    choices.browserMode = keyed.decodeIfPresent<QString>("browserMode");
    return choices;
}

HarnessSession::BrowserChoices HarnessSession::browserChoices() const
{
    BrowserChoices choices;
    choices.role = selectedMainRole().stored();
    // A design agent carries no account pins, since its account belongs to the work project;
    // adoptBrowserChoices likewise ignores them.
    if (!isDesignAgent)
        choices.profiles = browserProfiles;
    choices.model = toString(m_model);
    choices.permission = toString(m_permission);
    if (browserActivity)
        choices.browserMode = toString(browserActivity->mode());
    return choices;
}

// Applies the choices remembered from an earlier session to a new one and saves the result. Model
// or permission text that is not recognised leaves the current value as it is.
void HarnessSession::adoptBrowserChoices(const BrowserChoices& choices)
{
    // Only an untouched browser session takes them: one row, or one engine conversation id, is
    // enough to refuse, so a conversation under way never changes its role or account here.
    if (!browserStateURL || !m_items.empty() || m_claudeSessionID || m_codexThreadID || m_geminiThreadID)
        return;
    launchSelection.reset();
    // A remembered careful mode carries over; nothing ever widens a new
    // session to unrestricted browser actions.
    if (browserActivity && choices.browserMode) {
        const auto mode = enumFromString<BrowserAgentActivity::Mode>(*choices.browserMode);
        // An unrecognised mode gives an empty optional, which equals neither value, so the session
        // keeps the mode it has.
        if (mode == BrowserAgentActivity::Mode::readOnly || mode == BrowserAgentActivity::Mode::askFirst)
            browserActivity->setMode(*mode);
    }
    browserProfiles = isDesignAgent ? QMap<QString, QUuid>() : choices.profiles;
    // The role goes first and the model after it, so the remembered model has the last word over
    // whatever the role sets.
    setMainRole(ThreadRole::fromStored(choices.role));
    if (const auto model = enumFromString<HarnessModel>(choices.model))
        setModel(*model);
    if (const auto permission = enumFromString<HarnessPermission>(choices.permission))
        setPermission(*permission);
    persistSession();
}

// The account has three possible sources: for a design agent on a host, the host's account name
// matched to a local profile; for other design agent cases, the launch profile; for a browser
// agent, its own pin.
std::optional<QUuid> HarnessSession::browserProfileID(HarnessProvider engine) const
{
    if (isDesignAgent && remoteLink && engine == provider())
        return remoteProfileID(engine, remoteLink->designProfile(*this));
    if (isDesignAgent)
        return launchProfileID(engine);
    const auto pin = browserProfiles.constFind(toString(engine));
    // No pin gives no id, which leaves the choice of account open instead of naming one.
    return pin == browserProfiles.cend() ? std::nullopt : std::optional(*pin);
}

// Builds a list entry from the state file alone, without creating a session. A file that cannot be
// read or decoded gives no entry, so one damaged file does not stop a list.
std::optional<HarnessSession::BrowserSummary> HarnessSession::browserSummary(const QString& stateFile)
{
    const std::optional<QByteArray> bytes = readRegularFile(stateFile);
    if (!bytes)
        return std::nullopt;
    BrowserState state;
    try {
        state = JsonDecoder(parseJson(*bytes)).decode<BrowserState>();
    } catch (const DecodeError&) {
        return std::nullopt;
    }
    const std::vector<HarnessItem> rows = state.transcript.value_or(std::vector<HarnessItem> {});
    // The engine is inferred from what the state holds: a Codex part first, then a Gemini part.
    // Claude is the answer when there is a Claude session or any rows but neither of those parts.
    HarnessProvider engine = HarnessProvider::claude;
    if (state.codex) {
        engine = HarnessProvider::codex;
    } else if (state.gemini) {
        engine = HarnessProvider::gemini;
    } else if (!state.session && rows.empty()) {
        // Nothing has run yet, so the engine is the one that would be launched now for the stored
        // role.
        const std::optional<ThreadRole> role = state.role ? std::optional(ThreadRole::fromStored(*state.role))
                                                          : std::nullopt;
        const auto selection =
            EngineAvailability::shared().resolve(role, std::nullopt, std::nullopt, {}, true, true, false).selection;
        // The resolved selection comes first, then the stored role's engine, then Claude.
        engine = selection ? selection->role.provider : role ? role->provider : HarnessProvider::claude;
    }
    QString title = QStringLiteral("New session");
    const auto firstUser = std::find_if(rows.begin(), rows.end(),
                                        [](const HarnessItem& row) { return row.kind() == HarnessItem::Kind::user; });
    // A name that is set and not empty wins, then the automatic title, then the first 60
    // characters of the first user row. With none of these the placeholder stays.
    if (state.name && !state.name->isEmpty())
        title = *state.name;
    else if (state.automaticTitle)
        title = *state.automaticTitle;
    else if (firstUser != rows.end())
        title = text::leadingCharacters(firstUser->text(), 60);
    const QString key = toString(engine);
    std::optional<QUuid> account;
    // The account recorded in the profile state goes before the older-style pin map beside it;
    // both are looked up under the engine's name, and with neither the entry has no account.
    if (state.profileState && state.profileState->profiles.contains(key))
        account = state.profileState->profiles.value(key);
    else if (state.profiles && state.profiles->contains(key))
        account = state.profiles->value(key);
    return BrowserSummary {state.id, title, engine, account};
}

// Switches a browser or design agent to an engine and account. The two kinds differ in where the
// account is kept and in whether a change of account alone ends the conversation. Sessions without
// a browser state file are left alone.
void HarnessSession::chooseBrowserAccount(HarnessProvider engine, const std::optional<QUuid>& profileID)
{
    if (!browserStateURL)
        return;
    // Read before anything changes, because setting the main role below can change what provider()
    // returns.
    const HarnessProvider current = provider();
    // The role of another engine: the Claude model carries over, other engines start at their default.
    const ThreadRole role {engine, engine == HarnessProvider::claude ? toString(m_model) : QString(), {}};
    if (isDesignAgent) {
        // A design agent's account is its work project's; the conversation moves only with the engine.
        // The store's setter moves the project's conversations when they must and records the account.
        ProjectStore* store = ProjectStore::current();
        const std::optional<Project> work = designWorkProject();
        // The project must still be in the store; otherwise no account is recorded, though a
        // change of engine still takes effect below.
        if (store && work && store->project(work->id)) {
            const auto scope = EngineProfileSwitch::Scope::conversation;
            switch (engine) {
            case HarnessProvider::claude:
                ProjectEngineChoice::setProfile(*store, HarnessProvider::claude, profileID, work->id, true, scope);
                break;
            case HarnessProvider::codex:
                ProjectEngineChoice::setProfile(*store, HarnessProvider::codex, profileID, work->id, true, scope);
                break;
            case HarnessProvider::gemini:
                ProjectEngineChoice::setProfile(*store, HarnessProvider::gemini, profileID, work->id, true, scope);
                break;
            }
        }
        // With the same engine the design conversation goes on and only the project's account was
        // set above.
        if (engine != current) {
            resetBrowserConversation();
            setMainRole(role);
        }
    } else {
        // Choosing what is already in use must not cost the user the current conversation.
        if (engine == current && browserProfileID(engine) == profileID)
            return;
        // Even another account alone starts a new conversation.
        resetBrowserConversation();
        // No account means the pin is removed, so browserProfileID then finds none for this
        // engine.
        if (profileID)
            browserProfiles.insert(toString(engine), *profileID);
        else
            browserProfiles.remove(toString(engine));
        if (engine != current)
            setMainRole(role);
    }
    // Saved before the callback and the focus request, so both come after the new choice is on
    // file.
    persistSession();
    if (onBrowserChoice)
        onBrowserChoice(*this);
    requestFocus();
}

// Builds the account line by comparing the account in use with the one the work project wants.
// When they differ it says when the switch happens, or that the host must be updated first.
QString HarnessSession::designAccountStatus() const
{
    const HarnessProvider engine = provider();
    if (!remoteLink) {
        const std::optional<QUuid> launching = launchProfileID(engine);
        const QString name = BrowserSkillSettings::account(engine, launching);
        // The two ids are resolved to their homes before being compared, so an unset id and the
        // explicit id of the same account count as equal and announce no switch.
        if (EngineSessionHomes::home(engine, launching).profileID
            == EngineSessionHomes::home(engine, designProfileID(engine)).profileID)
            return QStringLiteral("Account: ") + name;
        return switchNotice(name, m_isBusy);
    }
    const auto hostProfile = remoteLink->profile;
    // The session exists on the host but its account has not been reported yet, so no name can be
    // shown.
    if (remoteLink->created && !hostProfile)
        return QStringLiteral("Account: syncing…");
    const QString name = remoteLink->designProfile(*this).value_or(QStringLiteral("Default"));
    std::optional<QStringList> capabilities = remoteLink->capabilities();
    if (capabilities)
        capabilities->sort();
    const std::optional<Project> project = designWorkProject() ? designWorkProject() : remoteLink->currentProject();
    // Without a project there is no wanted name, which the comparison below treats as the host's
    // default account.
    const std::optional<QString> wanted =
        project ? RemoteEngineAccounts::profileName(engine, *project, capabilities) : std::nullopt;
    // A session not yet created on the host has nothing to switch. The order matters: a created
    // session without a reported account has already returned, so the value read here is present.
    if (!remoteLink->created || *hostProfile == wanted)
        return QStringLiteral("Account: ") + name;
    if (remoteLink->designHostUpdateRequired(*this))
        return QStringLiteral("Account: ") + name + QStringLiteral(" · Update host to switch accounts");
    return switchNotice(name, m_isBusy);
}

} // namespace mirovanti
