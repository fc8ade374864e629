#pragma once

// Temporary stand-ins for the project sidebar, the project workspace and the
// conversation pane, until those views are part of the app: a plain list of
// projects, a header over the project's conversation, and the conversation
// as a plain transcript list above the real message box.

#include "Models/Project.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>

class QListWidget;

namespace mirovanti {

class BrainPresentation;
class HarnessComposer;
class HarnessSession;
class ProjectStore;

class PlaceholderSidebar : public QWidget {
public:
    PlaceholderSidebar(ProjectStore& store, std::function<void()> onToggleSidebar, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyListColors();

    ProjectStore& m_store;
    QListWidget* m_list;
    bool m_refreshing = false;
};

// Temporary: the session pane will show the conversation.
class TemporaryConversationView : public QWidget {
public:
    TemporaryConversationView(HarnessSession& session, const Project& project, BrainPresentation& brainPresentation,
                              QWidget* parent = nullptr);

    QListWidget* transcript() const { return m_transcript; }
    HarnessComposer* composer() const { return m_composer; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QPointer<HarnessSession> m_session;
    QListWidget* m_transcript;
    HarnessComposer* m_composer;
};

class PlaceholderProjectDetail : public QWidget {
public:
    PlaceholderProjectDetail(ProjectStore& store, const Project& project, BrainPresentation& brainPresentation,
                             QWidget* parent = nullptr);

    const QUuid& projectID() const { return m_projectID; }
    // The conversation view while the project shows its agent.
    TemporaryConversationView* conversation() const { return m_conversation; }

private:
    void refresh();

    ProjectStore& m_store;
    BrainPresentation& m_brainPresentation;
    QUuid m_projectID;
    std::optional<ProjectViewMode> m_shownMode;
    QWidget* m_header;
    QWidget* m_body = nullptr;
    TemporaryConversationView* m_conversation = nullptr;
};

} // namespace mirovanti
