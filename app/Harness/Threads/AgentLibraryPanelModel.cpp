/*
 * Holds the agent library panel's state and turns it into what the view draws. Opening an agent
 * picks one of its live threads or makes an unsent draft; editing keeps a working copy beside the
 * definition it started from, and saving goes through saveEditor() before the form closes or the
 * builder chat opens. Changes to the panel's own state end in changed(), while endEdit(),
 * setDraft() and align() leave that signal to their callers. Host answers arrive later through
 * futures continued on this object, so state may have moved on by then.
 */
#include "app/Harness/Threads/AgentLibraryPanelModel.h"

#include "app/PanelChat/AgentChat.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/AgentPresentation.h"
#include "app/Models/TeamBriefing.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalHost.h"
#include "core/Tasks/ProjectDirectory.h"

#include <QFuture>
#include <algorithm>

namespace mirovanti {

namespace {

std::shared_ptr<ProjectHost> panelHost(std::shared_ptr<ProjectHost> host)
{
    if (host)
        return host;
    return LocalHost::sharedHost();
}

} // namespace

// The header declares m_host before m_library, so the host is already resolved when the library is
// looked up with it. Changing the order of those members would hand the lookup an unset host.
AgentLibraryPanelModel::AgentLibraryPanelModel(Project project, QUuid parent, std::shared_ptr<ProjectHost> host,
                                               QObject* parentObject)
    : QObject(parentObject)
    , m_project(std::move(project))
    , m_parent(parent)
    , m_host(panelHost(std::move(host)))
    , m_library(AgentLibrary::library(m_project.path, m_host))
{
}

AgentLibraryPanelModel::~AgentLibraryPanelModel()
{
    // Releasing the draft here discards one that was never sent, so it does not outlive the panel.
    setDraft(nullptr);
}

bool AgentLibraryPanelModel::isRemote() const
{
    return m_host->isRemote();
}

// ---- Derived ------------------------------------------------------------------------------------

HarnessSession* AgentLibraryPanelModel::opened() const
{
    // The chosen thread wins over the draft. An id no longer among the project's conversations
    // falls back to the draft, which may be null.
    if (m_openThread)
        for (HarnessSession* conversation : HarnessSession::conversations(m_project.id))
            if (conversation->id == *m_openThread)
                return conversation;
    return m_draft;
}

std::vector<HarnessSession*> AgentLibraryPanelModel::agentSessions() const
{
    std::vector<HarnessSession*> threads;
    if (!m_running)
        return threads;
    // Threads are matched by the running agent's slug and must have a parent conversation. The
    // stored definition may be older than m_running, since a sent thread keeps what it started as.
    for (HarnessSession* conversation : HarnessSession::conversations(m_project.id))
        if (conversation->parentID && conversation->agent && conversation->agent->slug == m_running->slug)
            threads.push_back(conversation);
    return threads;
}

AgentChat& AgentLibraryPanelModel::builderChat()
{
    AgentChat& chat = AgentChat::chat(AgentChat::Context::agentBuilder(
        m_project.id, m_builderAgent ? std::optional(m_builderAgent->id()) : std::nullopt));
    // The callback holds the library and not this model, so a turn that ends after the panel is
    // gone touches nothing of the panel.
    chat.onTurnEnded = [&library = m_library] { library.reload(); };
    return chat;
}

AgentLibraryPanelModel::Content AgentLibraryPanelModel::content() const
{
    // The order decides when several states are set. With an agent both running and under edit,
    // its thread is the content; if that agent has neither thread nor draft, the list shows,
    // because the editor needs no agent running.
    if (m_building)
        return Content::builder;
    if (m_running && opened())
        return Content::thread;
    if (m_editing && !m_running)
        return Content::editor;
    return Content::list;
}

QString AgentLibraryPanelModel::title()
{
    if (m_building)
        return builderChat().title();
    if (m_running)
        return m_running->name;
    return m_editing ? m_editing->name : QString();
}

QString AgentLibraryPanelModel::chatButtonTitle() const
{
    // Equal copies mean nothing is unsaved, so chat() can open the builder without writing first.
    return m_original == m_editing ? QStringLiteral("Edit in chat") : QStringLiteral("Save and edit in chat");
}

bool AgentLibraryPanelModel::canSave() const
{
    return m_editing && AgentPresentation::canSave(*m_editing);
}

AgentLibraryPanelModel::ListState AgentLibraryPanelModel::listState() const
{
    // Tested before the search, so an empty library reads as empty even while a search text is
    // set.
    if (m_library.agents().empty())
        return ListState::empty;
    if (AgentPresentation::matching(m_library.agents(), m_search).empty())
        return ListState::noMatch;
    return ListState::sections;
}

std::vector<AgentDefinition> AgentLibraryPanelModel::section(AgentDefinition::Scope scope) const
{
    return AgentPresentation::matching(
        scope == AgentDefinition::Scope::project ? m_library.projectAgents() : m_library.globalAgents(), m_search);
}

QString AgentLibraryPanelModel::deletePath(const AgentDefinition& agent) const
{
    // The project's folder is named from what its host says at once, never resolved on the window's thread.
    if (agent.scope == AgentDefinition::Scope::project)
        return ProjectDirectory::peek(m_project.path, *m_host) + QStringLiteral("/agents/") + agent.slug
            + QStringLiteral(".md");
    return AgentLibrary::url(agent, m_project.path);
}

// ---- Actions ------------------------------------------------------------------------------------

void AgentLibraryPanelModel::appear()
{
    reload();
    // The ticket ties the answer to this question. If openTeamBriefing() creates the file
    // meanwhile, its change() makes the ticket stale and a late "no" cannot hide the new briefing.
    const NewestAnswer::Ticket ticket = m_briefingAnswers.ask();
    receivedBy(this, TeamBriefing::exists(m_project.path, m_host)).then(this, [this, ticket](QFuture<bool> done) {
        // A briefing made while the question was out stands.
        if (!m_briefingAnswers.isCurrent(ticket))
            return;
        try {
            m_hasTeamBriefing = awaitHostResult(done);
        } catch (const std::exception&) {
            m_hasTeamBriefing = false;
        }
        Q_EMIT changed();
    });
}

void AgentLibraryPanelModel::reload()
{
    m_library.reload();
}

// Handing in the draft already held discards nothing. Passing null gives the current one up.
void AgentLibraryPanelModel::setDraft(HarnessSession* draft)
{
    // An unsent draft goes with the panel's hold on it.
    if (m_draft && m_draft != draft && m_draft->draftProject)
        HarnessSession::discardDraft(m_draft->id);
    m_draft = draft;
}

void AgentLibraryPanelModel::openChat(const AgentDefinition& agent, bool edit)
{
    // Set before agentSessions(), which filters by the running agent's slug and returns nothing
    // without one.
    m_running = agent;
    const std::vector<HarnessSession*> threads = agentSessions();
    // Takes the first thread with a local process, or with a remote link while not closed.
    // Finished threads are passed over, so an agent having just those gets a new draft.
    const auto live = std::find_if(threads.begin(), threads.end(), [](const HarnessSession* thread) {
        return thread->processID() || (thread->remoteLink && !thread->isClosed);
    });
    if (live != threads.end()) {
        m_openThread = (*live)->id;
        setDraft(nullptr);
    } else {
        m_openThread.reset();
        // The old draft is given up before the new one is asked for.
        setDraft(nullptr);
        setDraft(&HarnessSession::draft(agent, m_project, m_parent));
    }
    if (edit) {
        m_original = agent;
        m_editing = agent;
        m_showingEditor = true;
        ++m_editGeneration;
    }
    Q_EMIT changed();
}

void AgentLibraryPanelModel::align(HarnessSession& draft, const AgentDefinition& agent)
{
    draft.agent = agent;
    draft.setPermission(HarnessPermission::bypassPermissions);
    draft.kind = agent.kind;
    draft.setName(agent.name);
    // Just a Claude role sets the model here, with opus when the role names none. For another
    // provider the draft's model stays as it was.
    if (agent.role.provider == HarnessProvider::claude)
        draft.setModel(agent.role.claudeModel().value_or(HarnessModel::opus));
}

void AgentLibraryPanelModel::saveEditor(const AgentDefinition& agent, std::function<void(bool)> done)
{
    AgentDefinition saved = agent;
    // A new agent never takes a file another definition of its folder has.
    if (!m_original && saved.slug.isEmpty())
        saved.slug = AgentPresentation::freeSlug(saved.name, saved.scope, m_library.agents());
    // The library's save ends on this thread, with its list fresh: continued at once, before a reload
    // that read the folder earlier can replace that list.
    m_library.save(saved, m_original)
        .then(this, [this, saved, done = std::move(done)](QFuture<AgentLibrary::SaveResult> finished) {
            AgentLibrary::SaveResult result;
            try {
                result = awaitHostResult(finished);
            } catch (const Error& error) {
                // The failure becomes an ordinary unsaved result, so both kinds of failure take
                // the same path below.
                result = {false, error.message()};
            }
            if (!result.saved) {
                qWarning("Mirovanti: the agent %s was not saved: %s", qUtf8Printable(saved.name),
                         qUtf8Printable(result.message));
                // m_editing and m_original are left alone, so the form keeps the person's text for
                // another try.
                m_saveFailed = true;
                Q_EMIT changed();
                if (done)
                    done(false);
                return;
            }
            if (m_running) {
                m_running = saved;
                // An unsent draft follows the definition; a sent thread keeps what it started as.
                if (m_draft && !HarnessSession::thread(m_draft->id, m_project.id))
                    align(*m_draft, saved);
            }
            Q_EMIT changed();
            // Runs after changed(), so the callers' own changes, such as closing the form, need a
            // signal of their own.
            if (done)
                done(true);
        });
}

// Emits nothing; each caller signals once its other changes are made.
void AgentLibraryPanelModel::endEdit()
{
    m_showingEditor = false;
    m_editing.reset();
    m_original.reset();
}

void AgentLibraryPanelModel::save()
{
    if (!m_editing || !canSave())
        return;
    // The form stays open until the library answers, and closes on success alone.
    saveEditor(*m_editing, [this](bool saved) {
        if (!saved)
            return;
        endEdit();
        Q_EMIT changed();
    });
}

void AgentLibraryPanelModel::cancel()
{
    endEdit();
    Q_EMIT changed();
}

void AgentLibraryPanelModel::chat()
{
    // Without an original the agent is new and has no saved definition to build on, so there is
    // nothing to open in the builder.
    if (!m_editing || !m_original || !canSave())
        return;
    const auto openBuilder = [this](const AgentDefinition& agent) {
        m_builderAgent = agent;
        endEdit();
        setDraft(nullptr);
        m_openThread.reset();
        m_running.reset();
        m_building = true;
        Q_EMIT changed();
    };
    // An unchanged definition opens the builder at once, with no write.
    if (*m_editing == *m_original) {
        openBuilder(*m_editing);
        return;
    }
    // Copied because setEditing() can replace m_editing while the save is under way.
    const AgentDefinition edited = *m_editing;
    saveEditor(edited, [this, edited, openBuilder](bool saved) {
        // saveEditor() has by now put the saved definition into m_running if an agent runs, so
        // that copy is preferred when the ids match. From the list no agent runs, and the edited
        // copy is used.
        if (saved)
            openBuilder(m_running && m_running->id() == edited.id() ? *m_running : edited);
    });
}

// Clears whatever could keep another content on screen, so content() falls through to the list.
// The deletion waiting for confirmation and the search text are kept.
void AgentLibraryPanelModel::back()
{
    m_running.reset();
    setDraft(nullptr);
    m_showingEditor = false;
    m_showingHistory = false;
    m_openThread.reset();
    reload();
    m_building = false;
    m_builderAgent.reset();
    m_editing.reset();
    m_original.reset();
    Q_EMIT changed();
}

void AgentLibraryPanelModel::chooseThread(const QUuid& id)
{
    m_openThread = id;
    // The thread chosen above takes the draft's place, and an unsent draft is discarded.
    setDraft(nullptr);
    m_showingHistory = false;
    Q_EMIT changed();
}

void AgentLibraryPanelModel::editRunning()
{
    if (!m_running)
        return;
    // Both copies start equal, so the chat button reads "Edit in chat" until the form changes one.
    m_original = m_running;
    m_editing = m_running;
    m_showingEditor = true;
    ++m_editGeneration;
    Q_EMIT changed();
}

void AgentLibraryPanelModel::describeNew()
{
    m_builderAgent.reset();
    m_building = true;
    Q_EMIT changed();
}

void AgentLibraryPanelModel::writeNew()
{
    // With no original, saveEditor() treats the definition as new and finds it a free slug, and
    // the chat button is absent.
    m_original.reset();
    m_editing = AgentPresentation::blank();
    ++m_editGeneration;
    Q_EMIT changed();
}

void AgentLibraryPanelModel::setEditing(const AgentDefinition& agent)
{
    // A form that writes back the value it was given causes no signal, and so no needless redraw.
    if (m_editing == agent)
        return;
    m_editing = agent;
    Q_EMIT changed();
}

void AgentLibraryPanelModel::setSearch(const QString& search)
{
    if (m_search == search)
        return;
    m_search = search;
    Q_EMIT changed();
}

void AgentLibraryPanelModel::setShowingHistory(bool showing)
{
    // The exchange stores the new value and yields the old one, so a repeated value signals
    // nothing.
    if (std::exchange(m_showingHistory, showing) != showing)
        Q_EMIT changed();
}

void AgentLibraryPanelModel::setShowingEditor(bool showing)
{
    if (std::exchange(m_showingEditor, showing) != showing)
        Q_EMIT changed();
}

void AgentLibraryPanelModel::askDelete(const AgentDefinition& agent)
{
    m_deleting = agent;
    Q_EMIT changed();
}

QFuture<void> AgentLibraryPanelModel::confirmDelete()
{
    QFuture<void> removed = QtFuture::makeReadyFuture();
    // Emptying m_deleting first makes a second confirmation harmless: it finds no agent and
    // returns the finished future made above.
    if (const std::optional<AgentDefinition> agent = std::exchange(m_deleting, std::nullopt))
        removed = m_library.remove(*agent);
    // Sent before the removal has finished, so the question can go at once; the returned future
    // tells when the rest is done.
    Q_EMIT changed();
    return removed;
}

void AgentLibraryPanelModel::keep()
{
    m_deleting.reset();
    Q_EMIT changed();
}

void AgentLibraryPanelModel::dismissSaveFailure()
{
    m_saveFailed = false;
    Q_EMIT changed();
}

void AgentLibraryPanelModel::openTeamBriefing(ProjectStore& store)
{
    const QUuid projectID = m_project.id;
    const QFuture<QString> created = TeamBriefing::create(m_project.path, m_host);
    // The store is held by reference until the answer comes, so it must outlive that wait.
    receivedBy(this, created).then(this, [this, &store, projectID](QFuture<QString> done) {
        QString file;
        try {
            file = awaitHostResult(done);
        } catch (const Error& error) {
            // For the log alone: the host's quick answer, never a wait on the window's thread.
            const QString folder = ProjectDirectory::peek(m_project.path, *m_host);
            qWarning("Team briefing: could not create %s: %s",
                     qUtf8Printable(folder + QStringLiteral("/team.md")), qUtf8Printable(error.message()));
            return;
        }
        m_hasTeamBriefing = true;
        // Outdates a presence question still out from appear(), whose answer may predate the file.
        m_briefingAnswers.change();
        store.openEditorFile(file, projectID);
        HarnessPanels::shared().open(HarnessPanels::Panel::editor, HarnessSession::session(m_project).id);
        Q_EMIT changed();
    });
}

HarnessSession* AgentLibraryPanelModel::draft() const
{
    // The QPointer turns null when the session is destroyed elsewhere, so callers must expect null
    // even after a draft was made.
    return m_draft;
}

} // namespace mirovanti
