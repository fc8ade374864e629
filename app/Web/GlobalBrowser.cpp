/*
 * Keeps one list of tabs for the whole app and shows the part that belongs to the current profile,
 * with a selection per profile. Methods that change tabs or the selection restart a short timer
 * and emit changed; when the timer fires, save writes the list to the user defaults, from which
 * load fills it at construction. Private tabs live in memory only and are left out in both
 * directions. Page titles and the agents' tabs are not saved either. Closing a tab also closes its
 * page in the registry, after the tab has left the list.
 */
#include "app/Web/GlobalBrowser.h"

#include "app/Models/AppSettings.h"
#include "app/Models/BrowserProfiles.h"
#include "app/Models/SearchEngine.h"
#include "app/Web/WebRegistry.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <algorithm>

namespace mirovanti {

const QString GlobalBrowser::defaultsKey = QStringLiteral("globalBrowserTabs");

GlobalBrowser& GlobalBrowser::shared()
{
    static GlobalBrowser browser(WebRegistry::shared(), BrowserProfiles::shared(), AppSettings::shared());
    return browser;
}

GlobalBrowser::GlobalBrowser(WebRegistry& registry, BrowserProfiles& profiles, AppSettings& settings, QObject* parent)
    : QObject(parent)
    , m_registry(registry)
    , m_profiles(profiles)
    , m_settings(settings)
    , m_saveTimer(new QTimer(this))
{
    m_saveTimer->setObjectName(defaultsKey + QStringLiteral(".save"));
    // Starting the timer while it runs begins the wait again: changes at 0, 100 and 200 ms give
    // one write at 500 ms.
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(300);
    // A coarse timer may fire a little early; the write waits the whole 0.3 s.
    m_saveTimer->setTimerType(Qt::PreciseTimer);
    connect(m_saveTimer, &QTimer::timeout, this, &GlobalBrowser::save);
    // A change made just before quitting still reaches the user defaults.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // An active timer means a change is still unwritten. With an idle one there is nothing
            // to add.
            if (m_saveTimer->isActive()) {
                m_saveTimer->stop();
                save();
            }
        });
    // Switching profile changes what tabs and selectedTab return although the list itself stays
    // the same.
    connect(&profiles, &BrowserProfiles::currentProfileIDChanged, this, &GlobalBrowser::changed);
    // Comes last because load may start the save timer.
    load();
}

std::shared_ptr<AgentBrowser> GlobalBrowser::retained() const
{
    // The pointer shares no ownership: its deleter does nothing, so this object must outlive
    // whoever holds it.
    return std::shared_ptr<AgentBrowser>(const_cast<GlobalBrowser*>(this), [](AgentBrowser*) {});
}

QUuid GlobalBrowser::profileOf(const BrowserTab& tab) const
{
    // A tab without a profile id counts as one of the default profile.
    return tab.profileID.value_or(BrowserProfiles::defaultProfileIdentifier);
}

QUuid GlobalBrowser::currentProfile() const { return m_profiles.currentProfileID(); }

void GlobalBrowser::setTabs(std::vector<BrowserTab> tabs)
{
    // Replaces the tabs of all profiles, not just the current one. Selections are left alone;
    // selectedTab copes with one whose tab has gone.
    m_tabs = std::move(tabs);
    scheduleSave();
    Q_EMIT changed();
}

std::vector<BrowserTab> GlobalBrowser::tabs() const
{
    std::vector<BrowserTab> shown;
    const QUuid profile = currentProfile();
    std::copy_if(m_tabs.begin(), m_tabs.end(), std::back_inserter(shown),
                 [&](const BrowserTab& tab) { return profileOf(tab) == profile; });
    return shown;
}

std::optional<BrowserTab> GlobalBrowser::selectedTab() const
{
    const std::vector<BrowserTab> shown = tabs();
    if (shown.empty())
        return std::nullopt;
    // A selection that names no tab of this profile falls through to the first tab, so the result
    // is empty only when the profile has no tabs.
    const auto selected = m_selected.constFind(currentProfile());
    if (selected != m_selected.cend())
        for (const BrowserTab& tab : shown)
            if (tab.id == *selected)
                return tab;
    return shown.front();
}

void GlobalBrowser::select(const QUuid& tabID)
{
    m_selected.insert(currentProfile(), tabID);
    scheduleSave();
    Q_EMIT changed();
}

BrowserTab GlobalBrowser::addTab(const std::optional<QString>& address, bool isPrivate, bool select)
{
    BrowserTab tab;
    tab.address = address.value_or(homePage(m_settings.searchEngineName()));
    tab.profileID = currentProfile();
    tab.isPrivate = isPrivate;
    m_tabs.push_back(tab);
    // A profile without a selection yet takes its newest tab.
    if (select || !m_selected.contains(currentProfile()))
        m_selected.insert(currentProfile(), tab.id);
    scheduleSave();
    Q_EMIT changed();
    return tab;
}

std::optional<BrowserTab> GlobalBrowser::openTab(const std::optional<QString>& address, bool select)
{
    return addTab(address, false, select);
}

std::optional<BrowserTab> GlobalBrowser::ensureTab()
{
    // Returns the new tab directly; otherwise the existing selection stands.
    if (tabs().empty())
        return addTab(std::nullopt, false, true);
    return selectedTab();
}

void GlobalBrowser::closeTab(const QUuid& tabID)
{
    const auto it = std::find_if(m_tabs.begin(), m_tabs.end(), [&](const BrowserTab& tab) { return tab.id == tabID; });
    if (it == m_tabs.end())
        return;
    // Read before the erase, which makes the iterator invalid.
    const QUuid profile = profileOf(*it);
    m_tabs.erase(it);
    // Only closing the selected tab moves the selection, to the last remaining tab of the same
    // profile. With A, B and C, closing a selected A or B selects C, and closing a selected C
    // selects B.
    if (const auto selected = m_selected.constFind(profile); selected != m_selected.cend() && *selected == tabID) {
        const auto last = std::find_if(m_tabs.rbegin(), m_tabs.rend(),
                                       [&](const BrowserTab& tab) { return profileOf(tab) == profile; });
        if (last == m_tabs.rend())
            m_selected.remove(profile);
        else
            m_selected.insert(profile, last->id);
    }
    // An agent must not stay linked to a tab that no longer exists.
    m_agentTabs.removeIf([&](const auto& pair) { return pair.value() == tabID; });
    m_pageTitles.remove(tabID);
    scheduleSave();
    // The registry tells the surfaces at once, and one that still found the
    // tab here would make its page again.
    m_registry.close(tabID);
    // The next private tab starts without what the last ones kept.
    if (std::none_of(m_tabs.begin(), m_tabs.end(), [](const BrowserTab& tab) { return tab.isPrivate; }))
        m_registry.dropPrivateStore();
    // The current profile is never left without a tab here. The test is on the current profile, so
    // closing the last tab of another one leaves that one empty. addTab emits changed itself,
    // hence the return.
    if (tabs().empty()) {
        addTab(std::nullopt, false, true);
        return;
    }
    Q_EMIT changed();
}

void GlobalBrowser::discardTabs(const QUuid& profileID)
{
    const auto ofProfile = [&](const BrowserTab& tab) { return profileOf(tab) == profileID; };
    // The ids are gathered before the tabs are erased, since the registry is told only once the
    // list no longer holds them. Unlike closeTab, this adds no new tab to an emptied profile.
    QList<QUuid> discarded;
    for (const BrowserTab& tab : m_tabs)
        if (ofProfile(tab))
            discarded << tab.id;
    std::erase_if(m_tabs, ofProfile);
    m_selected.remove(profileID);
    scheduleSave();
    for (const QUuid& id : discarded) {
        m_pageTitles.remove(id);
        m_registry.close(id);
    }
    Q_EMIT changed();
}

void GlobalBrowser::closePrivateTabs()
{
    // closeTab changes m_tabs, so the ids are collected first and not closed while looping over
    // the list. If the profile had only private tabs, closing the last adds an ordinary one.
    QList<QUuid> privateTabs;
    for (const BrowserTab& tab : m_tabs)
        if (tab.isPrivate && profileOf(tab) == currentProfile())
            privateTabs << tab.id;
    for (const QUuid& id : privateTabs)
        closeTab(id);
}

void GlobalBrowser::setAgentTabs(QHash<QString, QUuid> tabs)
{
    m_agentTabs = std::move(tabs);
    Q_EMIT changed();
}

void GlobalBrowser::setAddress(const QString& address, const QUuid& tabID)
{
    const auto it = std::find_if(m_tabs.begin(), m_tabs.end(), [&](const BrowserTab& tab) { return tab.id == tabID; });
    // A page reporting the address it already has causes no write and no signal.
    if (it == m_tabs.end() || it->address == address)
        return;
    it->address = address;
    scheduleSave();
    Q_EMIT changed();
}

std::optional<QString> GlobalBrowser::pageTitle(const QUuid& tab) const
{
    const auto it = m_pageTitles.constFind(tab);
    return it == m_pageTitles.cend() ? std::nullopt : std::optional(*it);
}

void GlobalBrowser::setPageTitle(const QUuid& tab, std::optional<QString> title)
{
    // No title removes the entry, so pageTitle then returns nothing. Titles are not stored, so no
    // save is scheduled.
    if (title)
        m_pageTitles.insert(tab, *title);
    else
        m_pageTitles.remove(tab);
    Q_EMIT changed();
}

// A burst of changes (a page redirecting, an agent opening and closing tabs)
// is one write, 0.3 s after the last of them.
void GlobalBrowser::scheduleSave() { m_saveTimer->start(); }

void GlobalBrowser::save()
{
    Json tabs = Json::array();
    for (const BrowserTab& tab : m_tabs)
        if (!tab.isPrivate)
            tabs.push_back(tab.toJson());
    Json selection = Json::object();
    // Selections are written for all profiles, including one that points to a private tab. After a
    // restart that id matches nothing and selectedTab gives the profile's first tab.
    for (auto it = m_selected.cbegin(); it != m_selected.cend(); ++it)
        selection[uuidText(it.key()).toStdString()] = it.value();
    // Stored tabs that could not be decoded are put back beside the readable ones, so a save does
    // not lose them.
    m_settings.defaults().setValue(defaultsKey, dumpJson(Json {{"tabs", m_keptTabs.appendedTo(std::move(tabs))},
                                                               {"selectionByProfile", std::move(selection)}}));
}

// Tab by tab: one that cannot be read is kept as it is and the others load. A value
// that cannot be read at all is kept aside under "<key>.unreadable-<time>"
// before the first save replaces it, and the browser starts without tabs.
void GlobalBrowser::load()
{
    Defaults& defaults = m_settings.defaults();
    const QVariant stored = defaults.value(defaultsKey);
    if (!stored.isValid())
        return;
    // Decoding fills these locals, and the members are set only after it has succeeded. A failure
    // halfway leaves the tab list and the selections empty, not half loaded.
    std::vector<BrowserTab> tabs;
    QHash<QUuid, QUuid> selection;
    try {
        const Json root = parseJson(stored.toByteArray());
        const KeyedDecoder payload = JsonDecoder(root).keyed();
        const JsonDecoder list = payload.at("tabs");
        if (!list.json().is_array())
            list.typeMismatch("Array");
        // A value may carry one "selected" id in place of a selection per profile. It is used only
        // when "selectionByProfile" is missing, and then for the default profile.
        const std::optional<QUuid> selected = payload.decodeIfPresent<QUuid>("selected");
        for (BrowserTab& tab : m_keptTabs.decode<BrowserTab>(list.json(), "a tab of the app-wide browser",
                                                             [&](const Json& element) {
                                                                 return BrowserTab::fromJson(list.inner(element));
                                                             }))
            if (!tab.isPrivate)
                tabs.push_back(std::move(tab));
        if (payload.hasValue("selectionByProfile")) {
            const JsonDecoder entries = payload.at("selectionByProfile");
            for (const auto& [key, value] : entries.keyed().json().items()) {
                const std::optional<QUuid> profile = parseUuid(QString::fromStdString(key));
                // A key that is not a UUID names no profile, so its entry is dropped.
                if (!profile)
                    continue;
                // Caught per entry, so one bad selection costs only itself. Without this the error
                // would reach the outer handler and set the whole value aside.
                try {
                    selection.insert(*profile, entries.inner(value).decode<QUuid>());
                } catch (const DecodeError& error) {
                    qWarning("Mirovanti: skipping an unreadable tab selection of the app-wide browser: %s",
                             error.what());
                }
            }
        } else if (selected) {
            selection.insert(BrowserProfiles::defaultProfileIdentifier, *selected);
        }
    } catch (const DecodeError& error) {
        const QString aside = defaultsKey + QStringLiteral(".unreadable-")
            + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        defaults.setValue(aside, stored);
        unreadableValue = aside;
        qWarning("Mirovanti: the app-wide browser's tabs could not be read (%s); they were kept as %s", error.what(),
                 qUtf8Printable(aside));
        // Leaves without scheduling a save, so the stored value stays in place until the next
        // change to the tabs.
        return;
    }
    // Written back in the current form once the first save comes.
    keptNotice = m_keptTabs.notice(QStringLiteral("tab"), QStringLiteral("tabs"), QStringLiteral("the settings"));
    m_tabs = std::move(tabs);
    m_selected = std::move(selection);
    scheduleSave();
}

} // namespace mirovanti
