#pragma once

// Stand-ins for the project sidebar and the session pane until those views
// are part of the app: a plain list of projects, and the project's
// conversation as a plain transcript list under its header, above the real
// message box.

#include "Models/Project.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>

class QListWidget;
class QVBoxLayout;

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

// The session pane of a project's agent view: the header over the
// conversation as a plain transcript list above the real message box.
class PlaceholderSessionPane : public QWidget {
public:
    PlaceholderSessionPane(
        ProjectStore& store, const Project& project, BrainPresentation* brainPresentation, QWidget* parent = nullptr);

    QWidget* header() const { return m_header; }
    QListWidget* transcript() const { return m_transcript; }
    HarnessComposer* composer() const { return m_composer; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshHeader();
    void followSelection();
    void refreshTranscript();

    ProjectStore& m_store;
    QUuid m_projectID;
    BrainPresentation* m_brainPresentation;
    QPointer<HarnessSession> m_session;
    QWidget* m_header;
    QString m_shownName;
    QString m_shownPath;
    QVBoxLayout* m_body;
    QListWidget* m_transcript;
    HarnessComposer* m_composer = nullptr;
};

} // namespace mirovanti
