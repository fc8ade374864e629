/*
 * Gives each agent, known by its label, a browser tab of its own and carries out the commands that
 * work on the tab list. label() derives the name from a command's arguments, agentTab() finds or
 * opens the tab for that name, and strip() runs the tab commands with ownership checks. Ownership
 * lives in the AgentBrowser, as a map from label to tab id and one from tab id to label.
 * projectID() and requestedAddress() answer side questions about a tab and a command.
 */
#include "app/Web/BrowserAgentTabs.h"

#include "app/Store/ProjectStore.h"
#include "app/Web/AgentBrowser.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"

#include <QTextBoundaryFinder>

namespace mirovanti::BrowserBridge {

namespace {

// A missing key and a value that is no string both give none; an empty string counts as present,
// so callers that care test for it.
std::optional<QString> text(const Json& arguments, const char* key)
{
    const auto it = arguments.find(key);
    if (it == arguments.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// The first `count` characters as a person counts them.
QString firstCharacters(const QString& value, int count)
{
    // Counts grapheme clusters, not QChars, so an emoji or a letter with a combining accent is not
    // cut in half. Text shorter than the count runs out of boundaries and is returned whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, value);
    for (int seen = 0; seen < count; ++seen)
        if (finder.toNextBoundary() < 0)
            return value;
    return value.left(finder.position());
}

std::optional<int> index(const Json& arguments, const std::vector<BrowserTab>& tabs)
{
    const auto it = arguments.find("index");
    if (it == arguments.end() || !it->is_number_integer())
        return std::nullopt;
    // Checked as 64 bits before narrowing to int, so a huge number can't wrap into the valid
    // range. With three tabs 0 to 2 pass, while -1 and 3 give none.
    const qint64 value = it->get<qint64>();
    if (value < 0 || value >= qint64(tabs.size()))
        return std::nullopt;
    return int(value);
}

Json error(const QString& message)
{
    return Json {{"error", message.toStdString()}};
}

} // namespace

// Holds only the alternative spellings. The full names are not keys, so a lookup that finds
// nothing means the command stands as it is.
const QHash<QString, QString>& aliases()
{
    static const QHash<QString, QString> table {
        {QStringLiteral("open"), QStringLiteral("navigate")},   {QStringLiteral("goto"), QStringLiteral("navigate")},
        {QStringLiteral("js"), QStringLiteral("eval")},         {QStringLiteral("shot"), QStringLiteral("screenshot")},
        {QStringLiteral("tab"), QStringLiteral("selecttab")},   {QStringLiteral("point"), QStringLiteral("highlight")},
        {QStringLiteral("unpoint"), QStringLiteral("unhighlight")},
    };
    return table;
}

const QSet<QString>& tabCommands()
{
    static const QSet<QString> names {QStringLiteral("newtab"), QStringLiteral("tabs"), QStringLiteral("selecttab"),
                                      QStringLiteral("closetab")};
    return names;
}

// "_tab" wins over "_stage", even when it is empty. Trimming comes before the cut, so leading
// spaces don't use up the 24 characters. The empty label is a valid result and serves as a key
// like any other.
QString label(const Json& arguments)
{
    if (const auto tab = text(arguments, "_tab"))
        return firstCharacters(tab->trimmed(), 24);
    if (const auto stage = text(arguments, "_stage"))
        return *stage == QLatin1String("browser") ? QStringLiteral("Browser agent") : QString();
    return {};
}

std::optional<BrowserTab> agentTab(AgentBrowser& browser, const QString& label)
{
    browser.ensureTab();
    QHash<QString, QUuid> owners = browser.agentTabs();
    const std::vector<BrowserTab> tabs = browser.tabs();
    std::optional<BrowserTab> result;
    // The remembered tab may have been closed since, so its id counts only if it is still among
    // the open tabs; otherwise the search below picks a new one.
    if (const auto owned = owners.find(label); owned != owners.end()) {
        for (const BrowserTab& tab : tabs)
            if (tab.id == *owned)
                result = tab;
    }
    if (!result) {
        QSet<QUuid> others;
        for (auto it = owners.cbegin(); it != owners.cend(); ++it)
            if (it.key() != label)
                others.insert(it.value());
        // The selected tab is taken over only if no other label owns it, which keeps two agents
        // from driving one page. Failing that a new tab is opened, and if that yields none, no
        // owner is stored.
        if (const auto selected = browser.selectedTab(); selected && !others.contains(selected->id))
            result = selected;
        else
            result = browser.openTab(std::nullopt, false);
        if (result) {
            owners.insert(label, result->id);
            browser.setAgentTabs(owners);
        }
    }
    if (result)
        browser.webRegistry().stamp(result->id);
    return result;
}

std::optional<QUuid> projectID(const std::optional<BrowserTab>& tab)
{
    const ProjectStore* store = ProjectStore::current();
    if (!tab || !store)
        return std::nullopt;
    for (const Project& project : store->projects())
        for (const BrowserTab& candidate : project.browserTabs)
            if (candidate.id == tab->id)
                return project.id;
    return std::nullopt;
}

// For a batch this is the address of the first navigate step, and the search stops there even if
// that step has no text under "url". Steps that are not objects are passed over.
std::optional<QString> requestedAddress(const QString& command, const Json& arguments)
{
    if (command == QLatin1String("navigate"))
        return text(arguments, "url");
    if (command != QLatin1String("batch"))
        return std::nullopt;
    const auto steps = arguments.find("steps");
    if (steps == arguments.end() || !steps->is_array())
        return std::nullopt;
    for (const Json& step : *steps)
        if (step.is_object() && text(step, "cmd") == QStringLiteral("navigate"))
            return text(step, "url");
    return std::nullopt;
}

// Expects a name from tabCommands(): after "tabs", "newtab" and "selecttab" are handled, whatever
// is left closes the tab at the index.
Json strip(const QString& command, const Json& arguments, AgentBrowser& browser, const QString& label)
{
    const QHash<QUuid, QString> owners = browser.tabOwners();
    const std::vector<BrowserTab> tabs = browser.tabs();
    if (command == QLatin1String("tabs")) {
        const std::optional<BrowserTab> selected = browser.selectedTab();
        Json list = Json::array();
        for (size_t i = 0; i < tabs.size(); ++i) {
            const BrowserTab& tab = tabs[i];
            // A tab without a live controller is listed with an empty title and its stored
            // address; listing does not create a controller for it.
            const WebController* live = browser.webRegistry().existingController(tab.id);
            Json row {{"index", i},
                      {"title", live ? live->pageTitle().value_or(QString()).toStdString() : std::string()},
                      {"url", (live ? live->address() : tab.address).toStdString()},
                      {"active", selected && selected->id == tab.id}};
            // Unowned tabs carry neither "agent" nor "mine". An owner with the empty label is
            // shown as "agent".
            if (const auto owner = owners.find(tab.id); owner != owners.end()) {
                row["agent"] = owner->isEmpty() ? std::string("agent") : owner->toStdString();
                row["mine"] = *owner == label;
            }
            list.push_back(std::move(row));
        }
        return Json {{"tabs", std::move(list)}};
    }
    if (command == QLatin1String("newtab")) {
        std::optional<QString> address = text(arguments, "url");
        if (address && address->isEmpty())
            address.reset();
        const std::optional<BrowserTab> tab = browser.openTab(address, label.isEmpty());
        if (!tab)
            return error(QStringLiteral("no tab"));
        // insert() replaces the label's earlier entry, so an agent owns one tab at a time and lets
        // go of the previous one without closing it.
        browser.changeAgentTabs([&](QHash<QString, QUuid>& map) { map.insert(label, tab->id); });
        return Json {{"opened", tab->address.toStdString()}, {"note", "this is now your tab"}};
    }
    // The index refers to the tab list as read in this call. After a tab is closed the later ones
    // move down, so callers need a fresh "tabs" answer.
    const std::optional<int> at = index(arguments, tabs);
    if (!at)
        return error(QStringLiteral("no such tab"));
    const BrowserTab& tab = tabs[size_t(*at)];
    // Covers both selecting and closing. A tab without an owner is open to every agent.
    if (const auto owner = owners.find(tab.id); owner != owners.end() && *owner != label)
        return error(QStringLiteral("tab %1 belongs to another agent").arg(*at));
    if (command == QLatin1String("selecttab")) {
        browser.select(tab.id);
        browser.changeAgentTabs([&](QHash<QString, QUuid>& map) { map.insert(label, tab.id); });
        return Json {{"active", *at}};
    }
    // The owner entry is not removed here; agentTab() copes with an id that matches no open tab.
    browser.closeTab(tab.id);
    return Json {{"closed", *at}};
}

// One object for the whole process, made at the first call; callers get a reference and share its
// state.
ProjectUses& projectUse()
{
    static ProjectUses uses;
    return uses;
}

} // namespace mirovanti::BrowserBridge
