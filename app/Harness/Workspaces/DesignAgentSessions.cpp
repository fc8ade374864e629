/*
 * Keeps the chat sessions of one design together with their list, in one of two modes fixed by the
 * constructor: a local set works on state files in the design folder, a remote set works on
 * mirrors of a server's conversations. Sessions enter m_loaded through attach(), which notes a
 * signature and hooks up change notices, and leave through detach(), which undoes both. Changes
 * end in record(), which refreshes the list entry, saves the index and emits entriesChanged.
 * m_current is a plain pointer to a session that m_loaded owns, so the code that lets a session go
 * has to settle what is current while the old one is still alive.
 */
#include "app/Harness/Workspaces/DesignAgentSessions.h"

#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Harness/Workspaces/RemoteDesignSession.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Host/RemoteDesignMirror.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

namespace mirovanti {

namespace {

// Released at once rather than after the usual idle time.
const QDateTime designFarFuture(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC);

// The index has no earlier time than this for a conversation nobody dated.
const QDateTime designDistantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);

// Change notices of a mirror come often while the host streams a turn.
constexpr int remoteChangeDebounceMs = 250;

// Hiding is more than the flag, as it also cancels a prewarm; the places that show a session just
// clear the flag.
void hideDesignSession(HarnessSession& session)
{
    session.isHiddenBrowserSession = true;
    session.cancelPrewarm();
}

// Views may still hold a conversation the set let go of until the event loop runs again.
void releaseDesignSessionLater(std::shared_ptr<HarnessSession> session)
{
    // The lambda's capture owns the reference, so it is given up when the queued call is
    // destroyed, after the present call stack has unwound. A null pointer posts nothing.
    if (session)
        QMetaObject::invokeMethod(QCoreApplication::instance(), [held = std::move(session)] {}, Qt::QueuedConnection);
}

// A new mirror of the design's Work project, for a set given no conversation.
std::shared_ptr<HarnessSession> designMirror(const WorkDesignContext& context)
{
    // With no store, or a project the store does not list, a minimal project is put together from
    // the context, so a mirror can still be made.
    const ProjectStore* store = ProjectStore::current();
    std::optional<Project> project = store ? store->project(context.workProjectID) : std::nullopt;
    if (!project) {
        project.emplace();
        project->id = context.workProjectID;
        project->path = context.workRoot;
        project->hostID = context.hostID;
    }
    return RemoteDesignSession::mirror(
        QUuid::createUuid(), *project, RemoteSessionBinding::of(context.hostID), false, context);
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
    // A missing root stays missing: opening the set does not create the design folder, and save()
    // makes the same test before it writes.
    if (QFileInfo::exists(m_root))
        QDir(m_root).mkdir(QStringLiteral("sessions"));
    const QString folder = m_root + QStringLiteral("/sessions");
    std::optional<Index> saved = readIndex(AgentSessionIndex::file(indexFile()), m_root);
    if (saved)
        saved->listKept(*m_indexFile, folder, m_root);
    Index index = saved ? std::move(*saved) : AgentSessionIndex::rebuilt(folder, m_root);
    // A listed conversation whose state file is not there is dropped before the current one is
    // picked. One that was listed but never wrote its file is therefore gone at the next open.
    std::erase_if(index.sessions, [this](const Entry& entry) { return !QFileInfo::exists(sessionFile(entry.id)); });
    // An entry without a profile id takes the one from its state file, when that file gives an
    // entry; its other fields keep the values of the index.
    for (Entry& listed : index.sessions)
        if (!listed.profileID)
            if (const std::optional<Entry> stored = AgentSessionIndex::entry(sessionFile(listed.id)))
                listed.profileID = stored->profileID;
    AgentSessionIndex::sort(index.sessions);
    // opening() has to be asked before the next line moves the entries out of the index. The
    // defaults are not moved and can still be read further down.
    const std::optional<QUuid> chosen = index.opening();
    m_entries = std::move(index.sessions);
    std::unique_ptr<HarnessSession> opened = make(chosen.value_or(QUuid::createUuid()));
    m_defaults = index.defaults;
    // A session made because nothing could be reopened takes the defaults and needs an entry. A
    // reopened one is already listed and keeps its own choices.
    if (!chosen) {
        if (m_defaults)
            opened->adoptBrowserChoices(*m_defaults);
        m_entries.insert(m_entries.begin(), entryFor(*opened, now()));
    }
    if (m_onScreen)
        opened->isHiddenBrowserSession = false;
    else
        hideDesignSession(*opened);
    // save() writes the id of m_current, so the session is attached and made current first.
    m_current = &attach(std::move(opened));
    save();
}

// Setting m_remoteIndex in the initializer list is what makes isRemote() true, so attach() and
// save() in the body already take their remote branches. The body gathers the mirrors, chooses the
// current one, then lists and attaches them.
DesignAgentSessions::DesignAgentSessions(const WorkDesignContext& remote, QString root,
                                         const std::vector<std::shared_ptr<HarnessSession>>& sessions, bool onScreen,
                                         std::optional<QString> indexPath, Clock clock)
    : now(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
    , m_root(std::move(root))
    , m_onScreen(onScreen)
    , m_linkedFolders(remote.referenceDirs())
    , m_designContext(remote)
    , m_remoteIndex(indexPath.value_or(remoteIndexPath(remote)))
{
    // Kept aside, not overwritten by the list written at open.
    const std::optional<Index> saved = readIndex(AgentSessionIndex::file(*m_remoteIndex));
    if (saved)
        m_defaults = saved->defaults;
    // m_loaded is keyed by id, so a second mirror with the same id would replace the first there
    // while m_entries listed both.
    std::vector<std::shared_ptr<HarnessSession>> given;
    for (const std::shared_ptr<HarnessSession>& session : sessions)
        if (session && session->remoteLink
            && std::none_of(given.begin(), given.end(), [&session](const auto& s) { return s->id == session->id; }))
            given.push_back(session);
    // The workspace always gives one; without any, a new mirror keeps the set
    // whole, known to the workspace so the host's reports reach this object.
    if (given.empty()) {
        // The registration passes through the workspace's adoptRemote(), which informs a cached
        // set. prepareWorkProject() caches this set after the constructor returns, so that path
        // does not call back into it while m_current is still unset.
        given.push_back(designMirror(remote));
        if (remote.designID)
            DesignWorkspace::registerRemote(given.front(), *remote.designID, remote);
    }
    std::shared_ptr<HarnessSession> chosen;
    if (saved && saved->current) {
        const auto named = std::find_if(given.begin(), given.end(),
                                        [&saved](const auto& s) { return s->id == *saved->current; });
        if (named != given.end())
            chosen = *named;
    }
    // Without a saved current session among the mirrors, the most recently active one is taken.
    // The comparison is strict, so equal times keep the earlier mirror: when none has a date or a
    // saved entry, they tie at designDistantPast and the first one given wins.
    if (!chosen) {
        chosen = given.front();
        QDateTime latest = activity(*chosen, saved);
        for (const std::shared_ptr<HarnessSession>& session : given)
            if (const QDateTime active = activity(*session, saved); active > latest) {
                latest = active;
                chosen = session;
            }
    }
    for (const std::shared_ptr<HarnessSession>& session : given) {
        m_entries.push_back(entryFor(*session, activity(*session, saved)));
        if (session == chosen && m_onScreen)
            session->isHiddenBrowserSession = false;
        else
            hideDesignSession(*session);
        attach(session);
    }
    // Set before save(), which writes the current id. The entries were added in the order given,
    // so they are sorted once here.
    m_current = chosen.get();
    AgentSessionIndex::sort(m_entries);
    save();
}

QString DesignAgentSessions::sessionFile(const QUuid& id) const
{
    // Named from the decoded id, never from stored text.
    return m_root + QStringLiteral("/sessions/") + uuidText(id) + QStringLiteral(".json");
}

// Each design has its own file name, so the designs of one Work project can share the folder; a
// context without a design id uses "design.sessions.json".
QString DesignAgentSessions::remoteIndexPath(const WorkDesignContext& context)
{
    return RemoteDesignMirror::cacheDirectory(context) + QLatin1Char('/')
        + (context.designID ? uuidText(*context.designID) : QStringLiteral("design")) + QStringLiteral(".sessions.json");
}

// Lies beside the state files, whose names are id texts, so the name "index" does not clash with
// them.
QString DesignAgentSessions::indexFile() const
{
    return m_root + QStringLiteral("/sessions/index.json");
}

// The same id names the state file and the session. The result is neither attached nor listed nor
// shown; that is left to the caller. It gets the linked folders as they are now, and
// setLinkedFolders() brings loaded sessions up to date later.
std::unique_ptr<HarnessSession> DesignAgentSessions::make(const std::optional<QUuid>& id) const
{
    const QUuid named = id.value_or(QUuid::createUuid());
    return HarnessSession::designAgent(sessionFile(named), m_root, named, m_linkedFolders, m_designContext);
}

// The time is passed in because a new session is stamped with now(), while a mirror carries the
// time that activity() finds.
DesignAgentSessions::Entry DesignAgentSessions::entryFor(const HarnessSession& session, const QDateTime& updated) const
{
    const HarnessProvider engine = session.provider();
    return Entry {session.id,
                  session.title(),
                  agentSessionSeconds(updated),
                  engine,
                  session.browserProfileID(engine),
                  remoteProfileName(session)};
}

// The signature stored here is what record() later hands to AgentSessionIndex::refreshed() to tell
// whether the session changed. The reference is taken before the shared pointer moves into
// m_loaded.
HarnessSession& DesignAgentSessions::attach(std::shared_ptr<HarnessSession> session)
{
    HarnessSession& attached = *session;
    m_signatures[attached.id] = AgentSessionIndex::signature(attached);
    if (isRemote()) {
        const QPointer<DesignAgentSessions> self(this);
        // Owned by the set and tied to the conversation, so neither outlives the other here.
        auto debounce = std::make_unique<QTimer>();
        debounce->setSingleShot(true);
        debounce->setInterval(remoteChangeDebounceMs);
        const QPointer<HarnessSession> watched(&attached);
        connect(debounce.get(), &QTimer::timeout, debounce.get(), [self, watched] {
            if (self && watched)
                self->record(*watched);
        });
        QTimer* timer = debounce.get();
        // start() on a running timer begins the interval again, so a burst ends in one record():
        // notices at 0, 100 and 200 ms lead to one call at about 450 ms. The timer is the context
        // of both connections, so destroying it in detach() cuts them.
        connect(&attached, &HarnessSession::changed, timer, [timer] { timer->start(); });
        m_remoteChanges[attached.id] = std::move(debounce);
    } else {
        follow(attached, this);
    }
    m_loaded[attached.id] = std::move(session);
    return attached;
}

// The returned pointer keeps the session alive for the caller. m_current is not touched, so a
// caller that detaches the current session has to replace it.
std::shared_ptr<HarnessSession> DesignAgentSessions::detach(const QUuid& id)
{
    const auto found = m_loaded.find(id);
    if (found == m_loaded.end())
        return nullptr;
    std::shared_ptr<HarnessSession> gone = std::move(found->second);
    m_loaded.erase(found);
    unfollow(*gone);
    m_signatures.erase(id);
    m_remoteChanges.erase(id);
    return gone;
}

// newSession() reuses a blank session, so this test decides whether a conversation may be taken
// over. A mirror neither created nor being created on the host is judged like a local session.
bool DesignAgentSessions::isBlank(const HarnessSession& session) const
{
    // A conversation the host has, or is making, holds the host's content.
    if (session.remoteLink && (session.remoteLink->created || session.remoteLink->creating()))
        return false;
    return AgentSessionIndex::isBlank(session);
}

// Lists the session without making it current; newSession() calls show() for that. Stamped with
// now(), it goes to the front of the newest-first list without a sort.
HarnessSession& DesignAgentSessions::create()
{
    if (isRemote())
        return createRemote();
    std::unique_ptr<HarnessSession> made = make(QUuid::createUuid());
    if (m_defaults)
        made->adoptBrowserChoices(*m_defaults);
    HarnessSession& created = attach(std::move(made));
    m_entries.insert(m_entries.begin(), entryFor(created, now()));
    Q_EMIT entriesChanged();
    return created;
}

// Project, connection, engine, model and permission are copied from the current conversation, so
// m_current must still be alive and have a link. That is why forgetRemote() holds on to the
// detached session while this runs.
HarnessSession& DesignAgentSessions::createRemote()
{
    const RemoteSessionLink& like = *m_current->remoteLink;
    auto link = std::make_shared<RemoteSessionLink>(like.project, like.connection(), false);
    link->engine = m_current->provider();
    link->model = like.model;
    auto made = std::make_shared<HarnessSession>(QUuid::createUuid(), like.currentProject(), std::nullopt, link,
                                                 m_designContext);
    made->setModel(m_current->model());
    made->setPermission(m_current->permission());
    HarnessSession& created = attach(made);
    m_entries.insert(m_entries.begin(), entryFor(created, now()));
    // Registered once listed, so the workspace handing it back only refreshes its entry.
    if (m_designContext->designID)
        DesignWorkspace::registerRemote(made, *m_designContext->designID, *m_designContext);
    Q_EMIT entriesChanged();
    return created;
}

// The host's times go before the saved list, activity before creation. A mirror with neither time
// nor saved entry gets designDistantPast and so sorts to the end.
QDateTime DesignAgentSessions::activity(const HarnessSession& session, const std::optional<Index>& saved)
{
    if (const RemoteSessionLink* link = session.remoteLink.get()) {
        if (link->activeAt)
            return *link->activeAt;
        if (link->createdAt)
            return *link->createdAt;
    }
    if (const Entry* listed = saved ? AgentSessionIndex::find(saved->sessions, session.id) : nullptr)
        return listed->updated;
    return designDistantPast;
}

// A local session has no such name. "Syncing…" stands for a conversation that exists on the host
// but whose profile has not arrived; one not created there yet shows the profile of its link, or
// "Default".
std::optional<QString> DesignAgentSessions::remoteProfileName(const HarnessSession& session)
{
    const RemoteSessionLink* link = session.remoteLink.get();
    if (!link)
        return std::nullopt;
    if (link->created && !link->profile)
        return QStringLiteral("Syncing\u2026");
    return link->designProfile(session).value_or(QStringLiteral("Default"));
}

// The session must be attached already, as m_current keeps just its address. The former one is
// hidden and its idle process released first, and currentChanged goes out last, when the new
// current session is set and saved.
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
    m_current = &session;
    save();
    if (session.remoteLink)
        session.remoteLink->prioritize(session);
    session.requestFocus();
    Q_EMIT currentChanged();
}

HarnessSession& DesignAgentSessions::newSession()
{
    // A blank current session is used again, so repeated calls do not pile up empty conversations.
    if (!isBlank(*m_current)) {
        HarnessSession& made = create();
        show(made);
        return made;
    }
    // Without saved defaults the session is given its own choices back. A blank mirror keeps its
    // choices untouched.
    if (!isRemote())
        m_current->adoptBrowserChoices(m_defaults.value_or(m_current->browserChoices()));
    m_current->requestFocus();
    return *m_current;
}

HarnessSession* DesignAgentSessions::loadedSession(const QUuid& id) const
{
    const auto found = m_loaded.find(id);
    return found != m_loaded.end() ? found->second.get() : nullptr;
}

// Loads the session hidden; show() is what unhides it. The list is not changed here.
HarnessSession* DesignAgentSessions::open(const QUuid& id)
{
    if (isRemote())
        return nullptr;
    std::unique_ptr<HarnessSession> opened = make(id);
    hideDesignSession(*opened);
    return &attach(std::move(opened));
}

void DesignAgentSessions::remove(const QUuid& id)
{
    // Another session takes over before this one is detached, so m_current does not point at the
    // one being removed.
    if (!giveWay(id))
        return;
    // After detach() the changes raised by stopping no longer reach record(), and a forgetRemote()
    // for the same session finds nothing in m_loaded and returns. What follows depends on where
    // the conversation lives: a local one is stopped, one the host has or is making is closed
    // there, and a mirror the host never had is dropped.
    if (std::shared_ptr<HarnessSession> gone = detach(id)) {
        if (!isRemote())
            gone->stop(true);
        else if (gone->remoteLink && (gone->remoteLink->created || gone->remoteLink->creating()))
            gone->remoteLink->close(*gone);
        else
            HarnessSession::removeRemote(*gone);
        releaseDesignSessionLater(std::move(gone));
    }
    // Also reached for a session that was not loaded: its file and entry go without opening it.
    if (!isRemote())
        try {
            HostFiles(LocalHost::shared(), m_root).remove(sessionFile(id));
        } catch (const std::exception&) {
            // Already gone, or beyond a link: left as it is.
        }
    AgentSessionIndex::erase(m_entries, id);
    save();
    Q_EMIT entriesChanged();
}

void DesignAgentSessions::setOnScreen(bool onScreen)
{
    m_onScreen = onScreen;
    // Both directions set the flag here. Going off screen still needs hideDesignSession() for the
    // prewarm.
    m_current->isHiddenBrowserSession = !onScreen;
    if (!onScreen) {
        hideDesignSession(*m_current);
        m_current->reclaimIdleProcess(designFarFuture);
    }
}

void DesignAgentSessions::setLinkedFolders(const QStringList& folders)
{
    // Stored first, so sessions loaded from now on get the folders through make(). The loop passes
    // over those whose folders are unchanged, which spares their engine a restart.
    m_linkedFolders = folders;
    for (const auto& [id, session] : m_loaded) {
        if (!session->isDesignAgent || session->designContext || session->designLinkedFolders == folders)
            continue;
        session->designLinkedFolders = folders;
        session->cancelPrewarm();
        session->reclaimIdleProcess(designFarFuture);
    }
}

void DesignAgentSessions::shutdown()
{
    if (isRemote()) {
        // The host keeps running them; only this set lets go.
        while (!m_loaded.empty())
            releaseDesignSessionLater(detach(m_loaded.begin()->first));
        return;
    }
    // Unfollowed before the stop, so the changes it raises do not write an index into a folder
    // about to be moved or removed. The sessions stay in m_loaded until the set itself is
    // destroyed.
    for (const auto& [id, session] : m_loaded) {
        unfollow(*session);
        session->stop(true);
    }
}

void DesignAgentSessions::adoptRemote(const std::shared_ptr<HarnessSession>& session)
{
    if (!isRemote() || !session || !session->remoteLink)
        return;
    // Both sides are optional, so a mirror without a design id fits a set without one, and
    // otherwise the ids must be equal.
    const std::optional<QUuid> design = session->designContext ? session->designContext->designID : std::nullopt;
    if (design != m_designContext->designID)
        return;
    if (m_loaded.contains(session->id)) {
        record(*session);
        return;
    }
    // Attached hidden, because the current conversation stays on screen. No saved list is
    // consulted for its time, so an undated mirror is listed last.
    hideDesignSession(*session);
    attach(session);
    m_entries.push_back(entryFor(*session, activity(*session, std::nullopt)));
    AgentSessionIndex::sort(m_entries);
    save();
    Q_EMIT entriesChanged();
}

void DesignAgentSessions::forgetRemote(HarnessSession& session)
{
    if (!isRemote())
        return;
    // The object is compared as well as the id: a different mirror that has taken over the id is
    // left alone.
    const auto found = m_loaded.find(session.id);
    if (found == m_loaded.end() || found->second.get() != &session)
        return;
    // Held until the event loop runs again, also while another is shown in its place.
    const std::shared_ptr<HarnessSession> gone = detach(session.id);
    AgentSessionIndex::erase(m_entries, session.id);
    // m_current still points at the forgotten session here, and `gone` keeps it alive: show()
    // hides it and createRemote() copies its settings. Its entry is already erased, so the front
    // of the list is another conversation; a new one is made when the list is empty.
    if (m_current == &session) {
        const auto first = m_entries.empty() ? m_loaded.end() : m_loaded.find(m_entries.front().id);
        show(first != m_loaded.end() ? *first->second : createRemote());
    }
    save();
    releaseDesignSessionLater(gone);
    Q_EMIT entriesChanged();
}

// Runs for each followed change, so it returns before writing the file or emitting a signal when
// no changed entry comes back or replace() declines it.
void DesignAgentSessions::record(HarnessSession& session)
{
    std::optional<Entry> changed = AgentSessionIndex::refreshed(m_entries, m_signatures, session, now);
    if (!changed)
        return;
    changed->profileName = remoteProfileName(session);
    if (!AgentSessionIndex::replace(m_entries, *changed))
        return;
    save();
    Q_EMIT entriesChanged();
}

void DesignAgentSessions::save()
{
    if (isRemote()) {
        saveRemote();
        return;
    }
    // Saving does not bring back a design folder that has gone.
    if (!QFileInfo::exists(m_root))
        return;
    saveIndex({m_current->id, m_entries, m_defaults}, "design sessions");
}

void DesignAgentSessions::saveRemote()
{
    // The current id is written even when its conversation is left out of the list below. At the
    // next open no mirror answers to that id, and the constructor falls back to the latest
    // activity.
    Index index {m_current->id, {}, m_defaults};
    // The host has no such conversation yet: nothing to list after a restart.
    for (const Entry& entry : m_entries) {
        const auto found = m_loaded.find(entry.id);
        if (found == m_loaded.end() || !found->second->remoteLink || found->second->remoteLink->created)
            index.sessions.push_back(entry);
    }
    // The mirrors hold what the server's designs say: only this user may read them.
    const QString folder = QFileInfo(*m_remoteIndex).path();
    // On failure the list stays in memory, and the next save() tries again.
    if (!makePrivateFolder(folder)) {
        qWarning("Mirovanti: cannot save server design sessions: cannot create the folder %s", qUtf8Printable(folder));
        return;
    }
    saveIndex(index, "server design sessions");
}

} // namespace mirovanti
