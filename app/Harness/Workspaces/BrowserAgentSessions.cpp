/*
 * Holds the browser agent's chats as one shared store over a private folder, with an index file
 * and one state file per session. The constructor loads or rebuilds the index, opens one session
 * and saves the result; other sessions are opened when first asked for. Each opened session passes
 * through attach(), which ties it to the set, so that its later changes come back through
 * record(), update the list and are saved. The store owns the loaded sessions, while m_current
 * merely points at one of them.
 */
#include "app/Harness/Workspaces/BrowserAgentSessions.h"

#include "core/Foundation/StoredFile.h"
#include "core/Models/AppPaths.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace mirovanti {

namespace {

// Both accessors share this one pointer, which stays null until shared() fills it.
std::unique_ptr<BrowserAgentSessions>& browserAgentStore()
{
    static std::unique_ptr<BrowserAgentSessions> store;
    return store;
}

} // namespace

const QUuid BrowserAgentSessions::scopeID = QUuid::fromString(u"42524F57-5345-4000-A000-000000000001");

// ---- The store ------------------------------------------------------------------------------

BrowserAgentSessions& BrowserAgentSessions::shared()
{
    std::unique_ptr<BrowserAgentSessions>& store = browserAgentStore();
    if (!store) {
        store = std::make_unique<BrowserAgentSessions>(AppPaths::support(QStringLiteral("browser-agent")));
        // The registry finds the browser agent's conversations through this.
        HarnessSession::addLiveSource([] {
            // Asks sharedIfLoaded(), so that listing the live sessions does not itself create the
            // store.
            std::vector<HarnessSession*> out;
            if (const BrowserAgentSessions* browser = sharedIfLoaded())
                for (const auto& [id, session] : browser->loaded())
                    out.push_back(session.get());
            return out;
        });
    }
    return *store;
}

BrowserAgentSessions* BrowserAgentSessions::sharedIfLoaded()
{
    return browserAgentStore().get();
}

BrowserAgentSessions::BrowserAgentSessions(QString directory, Clock clock)
    : now(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_directory(std::move(directory))
{
    // The sessions hold whole transcripts: the folders are the owner's alone.
    makePrivateFolder(m_directory);
    makePrivateFolder(m_directory + QStringLiteral("/sessions"));
    const QString folder = m_directory + QStringLiteral("/sessions");
    std::optional<Index> saved = readIndex(AgentSessionIndex::file(indexFile()));
    // readIndex() has just filled m_indexFile, so it can be used here.
    if (saved)
        saved->listKept(*m_indexFile, folder, m_directory);
    Index index = saved ? std::move(*saved) : AgentSessionIndex::rebuilt(folder, m_directory);
    // Runs before the check for missing files, so that an entry listed for the moved conversation
    // finds its state file in place.
    moveFormerConversation(index);
    // Entries without a state file go before opening() chooses, or it could pick a session that
    // has nothing to load. The sort comes first too, as opening() falls back on the front entry.
    std::erase_if(index.sessions, [this](const Entry& entry) { return !QFileInfo::exists(sessionFile(entry.id)); });
    AgentSessionIndex::sort(index.sessions);
    const std::optional<QUuid> chosen = index.opening();
    m_entries = std::move(index.sessions);
    std::unique_ptr<HarnessSession> opened = make(chosen.value_or(QUuid::createUuid()));
    m_defaults = index.defaults;
    // Nothing was listed, so the new session takes the stored choices and gets an entry; the
    // current session has to be among the listed ones.
    if (!chosen) {
        if (m_defaults)
            opened->adoptBrowserChoices(*m_defaults);
        m_entries.insert(m_entries.begin(), entryFor(*opened));
    }
    m_current = &attach(std::move(opened));
    // Comes last because save() reads m_current. It also writes down what was rebuilt, moved or
    // dropped above.
    save();
}

QString BrowserAgentSessions::sessionFile(const QUuid& id) const
{
    // Named from the decoded id, never from stored text.
    return m_directory + QStringLiteral("/sessions/") + uuidText(id) + QStringLiteral(".json");
}

QString BrowserAgentSessions::indexFile() const
{
    return m_directory + QStringLiteral("/sessions.json");
}

QDateTime BrowserAgentSessions::stamp() const
{
    return agentSessionSeconds(now());
}

void BrowserAgentSessions::moveFormerConversation(Index& index)
{
    const QString former = m_directory + QStringLiteral("/conversation.json");
    const std::optional<HarnessSession::BrowserSummary> summary = HarnessSession::browserSummary(former);
    if (!summary)
        return;
    const QString target = sessionFile(summary->id);
    // An existing state file of that id is not replaced; the old conversation then stays where it
    // is.
    if (QFileInfo::exists(target) || !QFile::rename(former, target))
        return;
    if (AgentSessionIndex::find(index.sessions, summary->id))
        return;
    if (const std::optional<Entry> moved = AgentSessionIndex::entry(target)) {
        index.sessions.push_back(*moved);
        // The moved conversation becomes current when the index names none, so a choice already
        // stored wins.
        if (!index.current)
            index.current = summary->id;
    }
}

std::unique_ptr<HarnessSession> BrowserAgentSessions::make(const QUuid& id) const
{
    return HarnessSession::standaloneAgent(sessionFile(id), m_directory, id, scopeID, false);
}

BrowserAgentSessions::Entry BrowserAgentSessions::entryFor(const HarnessSession& session) const
{
    const HarnessProvider engine = session.provider();
    return Entry {session.id, session.title(), stamp(), engine, session.browserProfileID(engine)};
}

// The signature is taken before the session can report, so its first record() does not take the
// loaded transcript for new content and move it to the top. The reference is taken before the
// pointer moves into the map and stays valid, as the session itself does not move.
HarnessSession& BrowserAgentSessions::attach(std::unique_ptr<HarnessSession> session)
{
    HarnessSession& attached = *session;
    m_signatures[attached.id] = AgentSessionIndex::signature(attached);
    follow(attached, this);
    m_loaded[attached.id] = std::move(session);
    return attached;
}

// The choices are adopted before entryFor() reads the engine and profile for the listing. The
// index is not saved here; callers go on to show(), which does that.
HarnessSession& BrowserAgentSessions::create()
{
    std::unique_ptr<HarnessSession> made = make(QUuid::createUuid());
    if (m_defaults)
        made->adoptBrowserChoices(*m_defaults);
    HarnessSession& created = attach(std::move(made));
    m_entries.insert(m_entries.begin(), entryFor(created));
    Q_EMIT entriesChanged();
    return created;
}

void BrowserAgentSessions::show(HarnessSession& session)
{
    if (&session == m_current)
        return;
    // The session left gives up its engine process at once when idle.
    m_current->isHiddenBrowserSession = true;
    m_current->cancelPrewarm();
    // A time far in the future makes the session count as idle long enough, however recently it
    // was used.
    m_current->reclaimIdleProcess(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC));
    session.isHiddenBrowserSession = false;
    // Set before save(), which writes the current id, and before the signal, whose receivers may
    // ask for it.
    m_current = &session;
    save();
    session.requestFocus();
    Q_EMIT currentChanged();
}

HarnessSession& BrowserAgentSessions::newSession()
{
    // A blank current session is used again, so repeated calls do not pile up empty ones.
    if (!AgentSessionIndex::isBlank(*m_current)) {
        HarnessSession& made = create();
        show(made);
        return made;
    }
    m_current->adoptBrowserChoices(m_defaults.value_or(m_current->browserChoices()));
    m_current->requestFocus();
    return *m_current;
}

HarnessSession* BrowserAgentSessions::loadedSession(const QUuid& id) const
{
    const auto found = m_loaded.find(id);
    return found != m_loaded.end() ? found->second.get() : nullptr;
}

// Does not check that the id is listed; session() does that before calling. The session starts
// hidden and without a prewarmed engine until show() brings it up.
HarnessSession* BrowserAgentSessions::open(const QUuid& id)
{
    std::unique_ptr<HarnessSession> opened = make(id);
    opened->isHiddenBrowserSession = true;
    opened->cancelPrewarm();
    return &attach(std::move(opened));
}

void BrowserAgentSessions::remove(const QUuid& id)
{
    // Has to come first: it moves m_current to another session before this one is destroyed.
    if (!giveWay(id))
        return;
    if (const auto found = m_loaded.find(id); found != m_loaded.end()) {
        std::unique_ptr<HarnessSession> gone = std::move(found->second);
        m_loaded.erase(found);
        // Cut off before stop(), so that nothing the session reports while ending reaches record()
        // or save().
        unfollow(*gone);
        gone->stop(true);
        // Views may still hold it until the event loop runs again.
        gone.release()->deleteLater();
    }
    m_signatures.erase(id);
    QFile::remove(sessionFile(id));
    AgentSessionIndex::erase(m_entries, id);
    save();
    Q_EMIT entriesChanged();
}

void BrowserAgentSessions::record(HarnessSession& session)
{
    const std::optional<Entry> changed = AgentSessionIndex::refreshed(m_entries, m_signatures, session, now);
    // A report that changes neither the listing nor its time ends here, without a write or a
    // signal.
    if (!changed || !AgentSessionIndex::replace(m_entries, *changed))
        return;
    save();
    Q_EMIT entriesChanged();
}

void BrowserAgentSessions::save()
{
    // The folder may have gone while the program runs, so it is made again; if that fails, the
    // list lives on in memory alone.
    if (!QFileInfo(m_directory).isDir() && !makePrivateFolder(m_directory)) {
        qWarning("Mirovanti: cannot save browser sessions: cannot create the folder %s", qUtf8Printable(m_directory));
        return;
    }
    saveIndex({m_current->id, m_entries, m_defaults}, "browser sessions");
}

} // namespace mirovanti
