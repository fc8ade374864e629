/*
 * Keeps the agent sessions stored under one root folder: a sorted list of entries, the session
 * objects loaded so far and the one that is current. The constructor reads the index, or rebuilds
 * it from the state files, and opens a single session; the others are loaded when session() is
 * first asked for them. Loaded sessions report back through the callbacks set in attach(), which
 * keep the entries and the defaults for new sessions up to date, and save() writes both to the
 * index. The current session is owned by the map of loaded ones, so another must take its place
 * before it is removed.
 */
#include "app/Harness/DesignAgentSessions.h"

#include "app/Host/RemoteDesignMirror.h"
#include "core/Foundation/StoredFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

namespace mirovanti {

namespace {

// Released at once rather than after the usual idle time.
const QDateTime designFarFuture(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);

void hideDesignSession(HarnessSession& session)
{
    session.isHiddenBrowserSession = true;
    session.cancelPrewarm();
}

} // namespace

// ---- The set --------------------------------------------------------------------------------

DesignAgentSessions::DesignAgentSessions(QString root, bool onScreen, QStringList linkedFolders,
                                         std::optional<WorkDesignContext> designContext, Clock clock)
    : now(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_root(std::move(root))
    , m_onScreen(onScreen)
    , m_linkedFolders(std::move(linkedFolders))
    , m_designContext(std::move(designContext))
{
    // Only the last level is created, so opening a set whose root is gone does not bring the
    // folder back.
    if (QFileInfo::exists(m_root))
        QDir(m_root).mkdir(QStringLiteral("sessions"));
    Index index = readIndex();
    // Entries without a state file go before the current one is chosen, so the choice below cannot
    // fall on a session that has lost its file.
    std::erase_if(index.sessions, [this](const Entry& entry) { return !QFileInfo::exists(sessionFile(entry.id)); });
    // A profile in the index wins; the state file is read only for entries that have none.
    for (Entry& listed : index.sessions)
        if (!listed.profileID)
            if (const std::optional<Entry> stored = AgentSessionIndex::entry(sessionFile(listed.id)))
                listed.profileID = stored->profileID;
    m_entries = std::move(index.sessions);
    AgentSessionIndex::sort(m_entries);
    std::optional<QUuid> chosen;
    // The stored current session is taken if it is still listed, otherwise the first entry after
    // sorting. With an empty list nothing is chosen and a session with a fresh id is made.
    if (index.current && std::any_of(m_entries.begin(), m_entries.end(),
                                     [&index](const Entry& entry) { return entry.id == *index.current; }))
        chosen = index.current;
    else if (!m_entries.empty())
        chosen = m_entries.front().id;
    std::unique_ptr<HarnessSession> opened = make(chosen.value_or(QUuid::createUuid()));
    m_defaults = index.defaults;
    // Defaults go only to a session made here; a reopened one keeps its own choices. They are
    // adopted before attach() sets the callbacks, so this cannot call back into the half-built
    // set.
    if (!chosen) {
        if (m_defaults)
            opened->adoptBrowserChoices(*m_defaults);
        m_entries.insert(m_entries.begin(), entryFor(*opened));
    }
    if (m_onScreen)
        opened->isHiddenBrowserSession = false;
    else
        hideDesignSession(*opened);
    // Has to precede save(), which reads the id of the current session.
    m_current = &attach(std::move(opened));
    save();
}

QString DesignAgentSessions::sessionFile(const QUuid& id) const
{
    // Named from the decoded id, never from stored text.
    return m_root + QStringLiteral("/sessions/") + uuidText(id) + QStringLiteral(".json");
}

QString DesignAgentSessions::remoteIndexPath(const WorkDesignContext& context)
{
    // Without a design id the file is called design.sessions.json.
    return RemoteDesignMirror::cacheDirectory(context) + QLatin1Char('/')
        + (context.designID ? uuidText(*context.designID) : QStringLiteral("design")) + QStringLiteral(".sessions.json");
}

QString DesignAgentSessions::indexFile() const
{
    return m_root + QStringLiteral("/sessions/index.json");
}

QDateTime DesignAgentSessions::stamp() const
{
    return agentSessionSeconds(now());
}

DesignAgentSessions::Index DesignAgentSessions::readIndex()
{
    QFile file(indexFile());
    if (file.exists()) {
        try {
            // A failed open joins a failed parse in the handler below, so both lead to the
            // rebuild.
            if (!file.open(QIODevice::ReadOnly))
                throw Error(file.errorString());
            return JsonDecoder(parseJson(file.readAll())).decode<Index>();
        } catch (const std::exception& error) {
            // Closed first because the next call works on the same path, and an open handle can
            // block that on Windows.
            file.close();
            qWarning("Mirovanti: the design sessions index cannot be read (%s); it is rebuilt from the state files",
                     error.what());
            setAsideUnreadable(indexFile(), QStringLiteral("the design sessions index"));
        }
    }
    // Reached for a missing index as well as an unreadable one. Only the sessions are recovered;
    // the current id and the defaults stay unset.
    Index rebuilt;
    const QFileInfoList files = QDir(m_root + QStringLiteral("/sessions")).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        if (file.suffix() != QLatin1String("json") || file.fileName() == QLatin1String("index.json"))
            continue;
        // A file named for another id than the one inside is not a state file.
        const std::optional<Entry> listed = AgentSessionIndex::entry(file.filePath());
        if (listed && file.fileName() == uuidText(listed->id) + QStringLiteral(".json"))
            rebuilt.sessions.push_back(*listed);
    }
    return rebuilt;
}

std::unique_ptr<HarnessSession> DesignAgentSessions::make(const std::optional<QUuid>& id) const
{
    // One id names both the file and the session, which is the match readIndex() checks when it
    // rebuilds the list.
    const QUuid named = id.value_or(QUuid::createUuid());
    return HarnessSession::designAgent(sessionFile(named), m_root, named, m_linkedFolders, m_designContext);
}

DesignAgentSessions::Entry DesignAgentSessions::entryFor(const HarnessSession& session) const
{
    const HarnessProvider engine = session.provider();
    return Entry {session.id, session.title(), stamp(), engine, session.browserProfileID(engine), std::nullopt};
}

// Takes ownership. The returned reference stays valid while the map holds the session, because
// moving the pointer does not move the object.
HarnessSession& DesignAgentSessions::attach(std::unique_ptr<HarnessSession> session)
{
    HarnessSession& attached = *session;
    // The starting signature lets record() tell new content from a mere save; without it the first
    // save would always count as an update.
    m_signatures[attached.id] = AgentSessionIndex::signature(attached);
    const QPointer<DesignAgentSessions> self(this);
    attached.onBrowserPersist = [self](HarnessSession& saved) {
        if (self)
            self->record(saved);
    };
    attached.onBrowserChoice = [self](HarnessSession& chosen) {
        // Only a choice made in the current session becomes the default for new ones.
        if (!self || &chosen != self->m_current)
            return;
        self->m_defaults = chosen.browserChoices();
        self->save();
    };
    m_loaded[attached.id] = std::move(session);
    return attached;
}

void DesignAgentSessions::detachCallbacks(HarnessSession& session)
{
    session.onBrowserPersist = nullptr;
    session.onBrowserChoice = nullptr;
}

// Does not write the index itself: newSession() and remove() pass the result to show(), whose
// save() includes the new entry.
HarnessSession& DesignAgentSessions::create()
{
    std::unique_ptr<HarnessSession> made = make(QUuid::createUuid());
    if (m_defaults)
        made->adoptBrowserChoices(*m_defaults);
    HarnessSession& created = attach(std::move(made));
    m_entries.insert(m_entries.begin(), entryFor(created));
    Q_EMIT entriesChanged();
    return created;
}

void DesignAgentSessions::show(HarnessSession& session)
{
    if (&session == m_current)
        return;
    hideDesignSession(*m_current);
    m_current->reclaimIdleProcess(designFarFuture);
    if (m_onScreen)
        session.isHiddenBrowserSession = false;
    else
        hideDesignSession(session);
    // Set before save() and the signal, so that the index and the listeners both get the new
    // session.
    m_current = &session;
    save();
    session.requestFocus();
    Q_EMIT currentChanged();
}

HarnessSession& DesignAgentSessions::newSession()
{
    // A blank current session is reused, so repeated calls do not pile up empty ones. It takes the
    // defaults, or keeps its own choices if there are none.
    if (!AgentSessionIndex::isBlank(*m_current)) {
        HarnessSession& made = create();
        show(made);
        return made;
    }
    m_current->adoptBrowserChoices(m_defaults.value_or(m_current->browserChoices()));
    m_current->requestFocus();
    return *m_current;
}

// Returns null for an id that is not listed, even if a state file exists for it. A session loaded
// here starts hidden and is shown only through show(). The pointer belongs to the set and ends
// with remove().
HarnessSession* DesignAgentSessions::session(const QUuid& id)
{
    if (m_current->id == id)
        return m_current;
    if (const auto found = m_loaded.find(id); found != m_loaded.end())
        return found->second.get();
    if (std::none_of(m_entries.begin(), m_entries.end(), [&id](const Entry& entry) { return entry.id == id; }))
        return nullptr;
    std::unique_ptr<HarnessSession> opened = make(id);
    hideDesignSession(*opened);
    return &attach(std::move(opened));
}

void DesignAgentSessions::select(const QUuid& id)
{
    if (m_current->id == id)
        return;
    if (HarnessSession* chosen = session(id))
        show(*chosen);
}

void DesignAgentSessions::rename(const QUuid& id, const QString& name)
{
    HarnessSession* named = session(id);
    if (!named)
        return;
    const QString trimmed = name.trimmed();
    // A name of spaces alone clears the name. The listed title follows when the session next
    // reports a save to record().
    named->setName(trimmed.isEmpty() ? std::nullopt : std::optional(trimmed));
}

void DesignAgentSessions::remove(const QUuid& id)
{
    if (std::none_of(m_entries.begin(), m_entries.end(), [&id](const Entry& entry) { return entry.id == id; }))
        return;
    // The replacement is shown first, so the current pointer never refers to a deleted session.
    // With entries A, B, C, removing the current A shows B; with A alone a new session is created.
    if (m_current->id == id) {
        HarnessSession* next = nullptr;
        const auto other = std::find_if(m_entries.begin(), m_entries.end(),
                                         [&id](const Entry& entry) { return entry.id != id; });
        if (other != m_entries.end())
            next = session(other->id);
        show(next ? *next : create());
    }
    if (const auto found = m_loaded.find(id); found != m_loaded.end()) {
        std::unique_ptr<HarnessSession> gone = std::move(found->second);
        m_loaded.erase(found);
        // Detached before stop(), so a save made while stopping cannot reach record() and touch
        // the entry being removed.
        detachCallbacks(*gone);
        gone->stop(true);
        // Views may still hold it until the event loop runs again.
        gone.release()->deleteLater();
    }
    m_signatures.erase(id);
    // Comes after stop(), so a state file written while stopping is deleted too.
    QFile::remove(sessionFile(id));
    std::erase_if(m_entries, [&id](const Entry& entry) { return entry.id == id; });
    save();
    Q_EMIT entriesChanged();
}

void DesignAgentSessions::setOnScreen(bool onScreen)
{
    // Remembered because show() applies it to the next session it brings up; other loaded sessions
    // stay hidden.
    m_onScreen = onScreen;
    m_current->isHiddenBrowserSession = !onScreen;
    if (!onScreen) {
        hideDesignSession(*m_current);
        m_current->reclaimIdleProcess(designFarFuture);
    }
}

void DesignAgentSessions::setLinkedFolders(const QStringList& folders)
{
    m_linkedFolders = folders;
    for (const auto& [id, session] : m_loaded) {
        // Sessions with a design context are left alone, and an unchanged list does not cost a
        // session its prewarm or idle process.
        if (!session->isDesignAgent || session->designContext || session->designLinkedFolders == folders)
            continue;
        session->designLinkedFolders = folders;
        session->cancelPrewarm();
        session->reclaimIdleProcess(designFarFuture);
    }
}

void DesignAgentSessions::shutdown()
{
    // Callbacks go first, so stopping the sessions no longer changes the entries or the index.
    for (const auto& [id, session] : m_loaded) {
        detachCallbacks(*session);
        session->stop(true);
    }
}

void DesignAgentSessions::record(HarnessSession& session)
{
    const auto stored = std::find_if(m_entries.begin(), m_entries.end(),
                                     [&session](const Entry& entry) { return entry.id == session.id; });
    // A save from a session not yet listed, as between attach() and the insert in create(), is
    // ignored.
    if (stored == m_entries.end())
        return;
    // Edited as a copy so that a save which changes nothing neither rewrites the index nor emits a
    // signal. A new title with the same signature is stored, but keeps its old time.
    Entry changed = *stored;
    changed.title = session.title();
    changed.provider = session.provider();
    changed.profileID = session.browserProfileID(changed.provider);
    // Only new content makes a session the newest.
    const QString latest = AgentSessionIndex::signature(session);
    if (m_signatures[session.id] != latest) {
        m_signatures[session.id] = latest;
        changed.updated = stamp();
    }
    if (changed == *stored)
        return;
    *stored = changed;
    AgentSessionIndex::sort(m_entries);
    save();
    Q_EMIT entriesChanged();
}

void DesignAgentSessions::save()
{
    // With the root gone nothing is written, and the set lives on in memory only.
    if (!QFileInfo::exists(m_root))
        return;
    try {
        const Index index {m_current->id, m_entries, m_defaults};
        // The file is readable and writable by its owner alone. A failure is only logged; each
        // save writes the whole index, so a later one makes up for it.
        writeFileAtomically(indexFile(), dumpJson(index.toJson()), 0600);
    } catch (const std::exception& error) {
        qWarning("Mirovanti: cannot save design sessions: %s", error.what());
    }
}

} // namespace mirovanti
