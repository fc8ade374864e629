/*
 * Remembers for each conversation which side panels are open and which one is wide, and stores
 * that in the defaults. Panels are grouped into slots, and opening one closes the others of its
 * slot. setOpen() and setWide() change a layout through edit(), which stamps, stores and announces
 * it; the functions for the current session find the conversation of a project and pass on to the
 * shared object. Stored layouts are read once, in the constructor, and put in order there because
 * they may hold retired names or several panels for one slot.
 */
#include "app/Harness/Session/HarnessPanels.h"

#include "app/Diagnostics/Diagnostics.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Store/ProjectStore.h"

#include <algorithm>

namespace mirovanti {

namespace {

using Panel = HarnessPanels::Panel;

// Also the beginning of the key under which load() puts an unreadable value aside.
const QString panelsKey = QStringLiteral("harnessPanels");

// The retired library panel is the changes panel wherever a layout changes.
Panel panelInUse(Panel panel)
{
    return panel == Panel::library ? Panel::changes : panel;
}

// The letters are only compared with each other: panels with the same letter compete for one
// place. A new panel needs a letter here, which decides what it closes when it opens.
char panelSlot(Panel panel)
{
    switch (panel) {
    case Panel::orchestrator:
    case Panel::library:
    case Panel::changes:
        return 'A';
    case Panel::threads:
    case Panel::terminal:
        return 'B';
    case Panel::browser:
    case Panel::phone:
        return 'C';
    case Panel::editor:
    case Panel::tasks:
    case Panel::design:
        return 'D';
    }
    return 0;
}

// A stored panel name, with the names of former versions.
std::optional<Panel> storedPanel(const QString& name)
{
    // Stored names and typed words differ here: a stored "agents" is the orchestrator, while
    // named() takes "agents" for the changes panel. The two lists must not be merged.
    if (name == QLatin1String("agents"))
        return Panel::orchestrator;
    if (name == QLatin1String("library"))
        return Panel::changes;
    return enumFromString<Panel>(name);
}

// At most one open panel per slot: the wide one wins its slot, else the first in list order.
HarnessPanels::Layout tidiedLayout(HarnessPanels::Layout layout)
{
    for (const Panel panel : HarnessPanels::available()) {
        if (!layout.open.contains(panel))
            continue;
        const QList<Panel> siblings = HarnessPanels::siblings(panel);
        // With threads and terminal open and terminal wide, the turn of threads already picks
        // terminal and removes threads. A wide panel that is not open does not win the slot.
        const Panel survivor = layout.wide && siblings.contains(*layout.wide) && layout.open.contains(*layout.wide)
            ? *layout.wide
            : panel;
        for (const Panel sibling : HarnessPanels::siblings(survivor))
            layout.open.remove(sibling);
    }
    return layout;
}

// "editor(wide), terminal", or "none".
QString panelsNote(const HarnessPanels::Layout& layout)
{
    QStringList names;
    for (const Panel panel : layout.open)
        names << toString(panel) + (layout.wide == panel ? QStringLiteral("(wide)") : QString());
    // Sorted so that the same layout gives the same note, whatever order the open panels are
    // walked in.
    std::sort(names.begin(), names.end());
    return names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "));
}

} // namespace

// Built on first use, and that is also when the stored layouts are read.
HarnessPanels& HarnessPanels::shared()
{
    static HarnessPanels panels(Defaults::standard());
    return panels;
}

HarnessPanels::HarnessPanels(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    load();
}

QString HarnessPanels::label(Panel panel)
{
    switch (panel) {
    case Panel::orchestrator: return QStringLiteral("Orchestrator");
    case Panel::library: return QStringLiteral("Agents");
    case Panel::threads: return QStringLiteral("Threads");
    case Panel::terminal: return QStringLiteral("Terminal");
    case Panel::browser: return QStringLiteral("Browser");
    case Panel::phone: return QStringLiteral("Phone");
    case Panel::editor: return QStringLiteral("Editor");
    case Panel::tasks: return QStringLiteral("Tasks");
    case Panel::design: return QStringLiteral("Design");
    case Panel::changes: return QStringLiteral("Changes");
    }
    return {};
}

QString HarnessPanels::icon(Panel panel)
{
    switch (panel) {
    case Panel::orchestrator: return QStringLiteral("point.3.filled.connected.trianglepath.dotted");
    case Panel::library: return QStringLiteral("person.crop.rectangle.stack");
    case Panel::threads: return QStringLiteral("bubble.left.and.text.bubble.right");
    case Panel::terminal: return QStringLiteral("terminal");
    case Panel::browser: return QStringLiteral("globe");
    case Panel::phone: return QStringLiteral("iphone");
    case Panel::editor: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case Panel::tasks: return QStringLiteral("checklist");
    case Panel::design: return QStringLiteral("paintpalette");
    case Panel::changes: return QStringLiteral("arrow.triangle.pull");
    }
    return {};
}

// The order is that of the enumeration, and tidiedLayout() relies on it when no wide panel settles
// a slot.
QList<Panel> HarnessPanels::available()
{
    QList<Panel> panels;
    for (const Panel panel : allCases<Panel>())
        if (panel != Panel::library)
            panels << panel;
    return panels;
}

// The result never contains the retired library panel. Callers that change a layout therefore map
// it with panelInUse() first; left in a layout, it would not be closed by its neighbours.
QList<Panel> HarnessPanels::siblings(Panel panel)
{
    QList<Panel> out;
    for (const Panel other : available())
        if (other != panel && panelSlot(other) == panelSlot(panel))
            out << other;
    return out;
}

std::optional<Panel> HarnessPanels::named(const QString& text)
{
    // Horizontal white space only: a line break is part of what was asked.
    qsizetype start = 0;
    qsizetype end = text.size();
    // Takes in the tab and the Unicode spaces, such as the no-break space. A line feed belongs to
    // neither, so it stays in the word that is looked up.
    const auto horizontal = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    while (start < end && horizontal(text[start]))
        ++start;
    while (end > start && horizontal(text[end - 1]))
        --end;
    const QString word = text.mid(start, end - start).toLower();
    // The real panel names go before the table of other words. " Web " is trimmed and lowered to
    // "web", is no panel name, and is found below as the browser.
    if (const auto panel = enumFromString<Panel>(word))
        return panelInUse(*panel);
    static const QHash<QString, Panel> words = {
        {QStringLiteral("terminals"), Panel::terminal},    {QStringLiteral("thread"), Panel::threads},
        {QStringLiteral("agents"), Panel::changes},        {QStringLiteral("agent"), Panel::changes},
        {QStringLiteral("orchestrate"), Panel::orchestrator}, {QStringLiteral("orchestrators"), Panel::orchestrator},
        {QStringLiteral("web"), Panel::browser},           {QStringLiteral("page"), Panel::browser},
        {QStringLiteral("device"), Panel::phone},          {QStringLiteral("app"), Panel::phone},
        {QStringLiteral("code"), Panel::editor},           {QStringLiteral("files"), Panel::editor},
        {QStringLiteral("file"), Panel::editor},           {QStringLiteral("plan"), Panel::tasks},
        {QStringLiteral("board"), Panel::tasks},           {QStringLiteral("task"), Panel::tasks},
        {QStringLiteral("todo"), Panel::tasks},            {QStringLiteral("preview"), Panel::design},
        {QStringLiteral("artboard"), Panel::design},       {QStringLiteral("artboards"), Panel::design},
        {QStringLiteral("diff"), Panel::changes},          {QStringLiteral("diffs"), Panel::changes},
        {QStringLiteral("pr"), Panel::changes},            {QStringLiteral("pull"), Panel::changes},
        {QStringLiteral("github"), Panel::changes},        {QStringLiteral("review"), Panel::changes},
        {QStringLiteral("change"), Panel::changes},
    };
    if (const auto found = words.constFind(word); found != words.cend())
        return *found;
    return std::nullopt;
}

// An unknown conversation gets an empty layout, and asking does not add an entry, so merely
// looking at a conversation stores nothing.
HarnessPanels::Layout HarnessPanels::layout(const QUuid& conversationID) const
{
    return m_layouts.value(conversationID, Layout {});
}

// Takes the panel as it is, without mapping the retired one; toggle() does that before it asks.
bool HarnessPanels::isOpen(Panel panel, const QUuid& conversationID) const
{
    const auto found = m_layouts.constFind(conversationID);
    return found != m_layouts.cend() && found->open.contains(panel);
}

bool HarnessPanels::isWide(Panel panel, const QUuid& conversationID) const
{
    const auto found = m_layouts.constFind(conversationID);
    return found != m_layouts.cend() && found->wide == panel;
}

void HarnessPanels::open(Panel panel, const QUuid& conversationID)
{
    setOpen(panel, true, conversationID);
}

// Opening a panel leaves its own width alone but takes the wide state from a neighbour it closes.
// Without that, `wide` would name a panel that is no longer open.
void HarnessPanels::setOpen(Panel panel, bool open, const QUuid& conversationID)
{
    const Panel used = panelInUse(panel);
    edit(conversationID, [&](Layout& layout) {
        if (!open) {
            layout.open.remove(used);
            if (layout.wide == used)
                layout.wide.reset();
            return;
        }
        layout.open.insert(used);
        for (const Panel sibling : siblings(used)) {
            layout.open.remove(sibling);
            if (layout.wide == sibling)
                layout.wide.reset();
        }
    });
    // Sent after edit() has stored the layout, so a receiver already finds the panel open. It is
    // also sent when the panel was open before, which lets a repeated request still bring it
    // forward.
    if (open)
        Q_EMIT openRequested(used, conversationID);
}

void HarnessPanels::toggle(Panel panel, const QUuid& conversationID)
{
    // The state must be read for the mapped panel. Asked about the retired one, isOpen() would say
    // no each time, and the changes panel could never be toggled shut.
    setOpen(panel, !isOpen(panelInUse(panel), conversationID), conversationID);
}

void HarnessPanels::setWide(Panel panel, bool wide, const QUuid& conversationID)
{
    const Panel used = panelInUse(panel);
    edit(conversationID, [&](Layout& layout) {
        // Making a panel narrow keeps it open, and the request is ignored when another panel is
        // the wide one.
        if (!wide) {
            if (layout.wide == used)
                layout.wide.reset();
            return;
        }
        // Replaces any earlier wide panel, also one from another slot, which stays open at normal
        // width. The new one is opened if needed, so a wide panel is an open one.
        layout.wide = used;
        layout.open.insert(used);
        for (const Panel sibling : siblings(used))
            layout.open.remove(sibling);
    });
}

// Writes and announces once for the whole list, and not at all when none of the conversations had
// a layout.
void HarnessPanels::forget(const QList<QUuid>& conversationIDs)
{
    qsizetype removed = 0;
    for (const QUuid& id : conversationIDs)
        removed += m_layouts.remove(id);
    if (removed == 0)
        return;
    save();
    Q_EMIT layoutsChanged();
}

// Returns false when there is no store or the project is not in it. Opening needs the project
// itself to get its session, while closeInCurrentSession() makes do with the id of a current
// session and does nothing without one.
bool HarnessPanels::openInCurrentSession(Panel panel, const QUuid& projectID)
{
    const ProjectStore* store = ProjectStore::current();
    const std::optional<Project> project = store ? store->project(projectID) : std::nullopt;
    if (!project)
        return false;
    shared().open(panel, HarnessSession::session(*project).id);
    return true;
}

void HarnessPanels::closeInCurrentSession(Panel panel, const QUuid& projectID)
{
    if (const auto current = HarnessSession::currentSessionID(projectID))
        shared().setOpen(panel, false, *current);
}

void HarnessPanels::toggleInCurrentSession(Panel panel, const QUuid& projectID)
{
    const ProjectStore* store = ProjectStore::current();
    if (const std::optional<Project> project = store ? store->project(projectID) : std::nullopt)
        shared().toggle(panel, HarnessSession::session(*project).id);
}

bool HarnessPanels::isOpenInCurrentSession(Panel panel, const std::optional<QUuid>& projectID)
{
    const auto current = projectID ? HarnessSession::currentSessionID(*projectID) : std::nullopt;
    return current && shared().isOpen(panel, *current);
}

// The change is made on a copy, which then replaces the entry, so the signal goes out with the new
// layout in place and stored. The time is renewed even when `change` alters nothing; save() uses
// it to choose what to drop, so the conversation just handled counts as the newest.
void HarnessPanels::edit(const QUuid& conversationID, const std::function<void(Layout&)>& change)
{
    Layout layout = this->layout(conversationID);
    change(layout);
    layout.touched = QDateTime::currentDateTimeUtc();
    m_layouts.insert(conversationID, layout);
    save();
    Q_EMIT layoutsChanged();
    Diagnostics::note(QStringLiteral("session"), uuidText(conversationID).left(8));
    Diagnostics::note(QStringLiteral("panels"), panelsNote(layout));
}

void HarnessPanels::save()
{
    // Above the limit the layouts touched longest ago are dropped: one entry too many removes
    // exactly the oldest. They are collected in a separate list because entries cannot be removed
    // safely from the table while walking it.
    if (m_layouts.size() > limit) {
        std::vector<std::pair<QUuid, QDateTime>> byAge;
        for (auto entry = m_layouts.cbegin(); entry != m_layouts.cend(); ++entry)
            byAge.emplace_back(entry.key(), entry->touched);
        std::stable_sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        for (qsizetype index = 0; index < qsizetype(byAge.size()) - limit; ++index)
            m_layouts.remove(byAge[index].first);
    }
    // One object per conversation id, holding the names in "open", the time in "touched" and, only
    // if there is a wide panel, its name in "wide". load() reads the same three fields.
    Json stored = Json::object();
    for (auto entry = m_layouts.cbegin(); entry != m_layouts.cend(); ++entry) {
        Json open = Json::array();
        for (const Panel panel : entry->open)
            open.push_back(toString(panel));
        Json layout = {{"open", open}, {"touched", referenceSeconds(entry->touched)}};
        if (entry->wide)
            layout["wide"] = toString(*entry->wide);
        stored[uuidText(entry.key()).toStdString()] = layout;
    }
    m_defaults.setValue(panelsKey, dumpJson(stored));
}

void HarnessPanels::load()
{
    const QVariant value = m_defaults.value(panelsKey);
    if (!value.isValid())
        return;
    // One time serves both the name of the value put aside and the entries without a "touched"
    // field. Those count as just used and are not the first to be dropped.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Filled apart from `m_layouts` and moved over at the end, so an error halfway through leaves
    // no partly read state.
    QHash<QUuid, Layout> loaded;
    try {
        const Json root = parseJson(value.toByteArray());
        const KeyedDecoder layouts = JsonDecoder(root).keyed();
        for (auto entry = root.begin(); entry != root.end(); ++entry) {
            const KeyedDecoder stored = layouts.nested(entry.key().c_str());
            const auto id = parseUuid(QString::fromStdString(entry.key()));
            if (!id || loaded.contains(*id)) // keys differing only in case: the first one stays
                continue;
            Layout layout {.touched = stored.decode<QDateTime>("touched", now)};
            // An unknown panel name is skipped rather than failing the whole value.
            for (const QString& name : stored.decode<std::vector<QString>>("open", {}))
                if (const auto panel = storedPanel(name))
                    layout.open.insert(*panel);
            if (const auto wide = stored.decodeIfPresent<QString>("wide"))
                layout.wide = storedPanel(*wide);
            // Tidying comes after the names are translated, since that can put two panels in one
            // slot: a stored "library" becomes changes and then competes with the orchestrator.
            loaded.insert(*id, tidiedLayout(layout));
        }
    } catch (const DecodeError& error) {
        // Kept aside before the next change replaces it.
        const QString aside = panelsKey + QStringLiteral(".unreadable-")
            + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
        m_defaults.setValue(aside, value);
        // Holds the key of the copy, so that others can tell that something was put aside and
        // where.
        unreadableValue = aside;
        qWarning("Mirovanti: the side panels of the conversations cannot be read, they start closed (kept as %s): %s",
                 qUtf8Printable(aside), error.what());
        return;
    }
    m_layouts = std::move(loaded);
}

} // namespace mirovanti
