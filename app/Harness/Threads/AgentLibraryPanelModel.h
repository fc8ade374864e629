#pragma once

// The agent library panel's state without widgets: which agent runs and
// which of its threads (or its unsent draft) is open, the definition under
// edit with the one it started from, the builder chat, the search, the
// deletion waiting for its confirmation and the failed-save alert. Every
// action of the panel's header, list, form and history is a member here;
// the view draws what `content`, `isListHeader` and the rest say.

#include "app/Models/AgentLibrary.h"
#include "app/Models/Project.h"
#include "core/Foundation/NewestAnswer.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class AgentChat;
class HarnessSession;
class ProjectHost;
class ProjectStore;

class AgentLibraryPanelModel : public QObject {
    Q_OBJECT
public:
    // What the expanded panel shows, by precedence.
    enum class Content { builder, thread, editor, list };
    enum class ListState { empty, noMatch, sections };

    // `host` is the project's machine; none means this one.
    AgentLibraryPanelModel(Project project, QUuid parent, std::shared_ptr<ProjectHost> host = nullptr,
                           QObject* parentObject = nullptr);
    ~AgentLibraryPanelModel() override;

    const Project& project() const { return m_project; }
    const QUuid& parent() const { return m_parent; }
    AgentLibrary& library() const { return m_library; }
    bool isRemote() const;

    // ---- State ------------------------------------------------------------------------------
    const std::optional<AgentDefinition>& running() const { return m_running; }
    const std::optional<QUuid>& openThread() const { return m_openThread; }
    HarnessSession* draft() const;
    bool showingEditor() const { return m_showingEditor; }
    bool showingHistory() const { return m_showingHistory; }
    const std::optional<AgentDefinition>& editing() const { return m_editing; }
    const std::optional<AgentDefinition>& original() const { return m_original; }
    const std::optional<AgentDefinition>& deleting() const { return m_deleting; }
    bool building() const { return m_building; }
    const std::optional<AgentDefinition>& builderAgent() const { return m_builderAgent; }
    const QString& search() const { return m_search; }
    bool saveFailed() const { return m_saveFailed; }
    bool hasTeamBriefing() const { return m_hasTeamBriefing; }
    // Raised each time an edit starts, so a form is made afresh for it.
    int editGeneration() const { return m_editGeneration; }

    // ---- Derived ----------------------------------------------------------------------------
    HarnessSession* opened() const;
    std::vector<HarnessSession*> agentSessions() const;
    AgentChat& builderChat();
    Content content() const;
    bool isListHeader() const { return !m_building && !m_editing && !m_running; }
    // The detail header's title.
    QString title();
    bool hasChatButton() const { return m_original.has_value(); }
    QString chatButtonTitle() const;
    bool canSave() const;
    ListState listState() const;
    // The matching definitions of one scope, in the library's order.
    std::vector<AgentDefinition> section(AgentDefinition::Scope scope) const;
    // "Removes <path>." of the deletion's file.
    QString deletePath(const AgentDefinition& agent) const;

    // ---- Actions ----------------------------------------------------------------------------
    // The panel came on screen: the library and the briefing's presence are read again.
    void appear();
    void openChat(const AgentDefinition& agent, bool edit);
    // Writes the definition (a new one under a slug of its own); `done` hears whether it was
    // written once the library answers. A failure raises the alert and keeps the form.
    void saveEditor(const AgentDefinition& agent, std::function<void(bool)> done = {});
    void save();
    void cancel();
    void chat();
    void back();
    void chooseThread(const QUuid& id);
    void editRunning();
    void describeNew();
    void writeNew();
    void setEditing(const AgentDefinition& agent);
    void setSearch(const QString& search);
    void setShowingHistory(bool showing);
    void setShowingEditor(bool showing);
    void askDelete(const AgentDefinition& agent);
    // Answers once the file is gone (or has stayed, logged) and the folders are listed again.
    QFuture<void> confirmDelete();
    void keep();
    void dismissSaveFailure();
    void openTeamBriefing(ProjectStore& store);
    void reload();

Q_SIGNALS:
    void changed();

private:
    void setDraft(HarnessSession* draft);
    void endEdit();
    void align(HarnessSession& draft, const AgentDefinition& agent);

    Project m_project;
    QUuid m_parent;
    std::shared_ptr<ProjectHost> m_host;
    AgentLibrary& m_library;

    std::optional<AgentDefinition> m_running;
    std::optional<QUuid> m_openThread;
    QPointer<HarnessSession> m_draft;
    bool m_showingEditor = false;
    bool m_showingHistory = false;
    std::optional<AgentDefinition> m_editing;
    std::optional<AgentDefinition> m_original;
    std::optional<AgentDefinition> m_deleting;
    bool m_building = false;
    std::optional<AgentDefinition> m_builderAgent;
    QString m_search;
    bool m_saveFailed = false;
    bool m_hasTeamBriefing = false;
    NewestAnswer m_briefingAnswers;
    int m_editGeneration = 0;
};

} // namespace mirovanti
