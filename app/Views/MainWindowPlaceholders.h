#pragma once

// A stand-in for the session pane until that view is part of the app: the
// project's conversation as a plain transcript list above the real message
// box.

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

// The session pane of a project's agent view, under the workspace header:
// the conversation as a plain transcript list above the real message box.
class PlaceholderSessionPane : public QWidget {
public:
    PlaceholderSessionPane(
        ProjectStore& store, const Project& project, BrainPresentation* brainPresentation, QWidget* parent = nullptr);

    QListWidget* transcript() const { return m_transcript; }
    HarnessComposer* composer() const { return m_composer; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followSelection();
    void refreshTranscript();

    ProjectStore& m_store;
    QUuid m_projectID;
    BrainPresentation* m_brainPresentation;
    QPointer<HarnessSession> m_session;
    QVBoxLayout* m_body;
    QListWidget* m_transcript;
    HarnessComposer* m_composer = nullptr;
};

} // namespace mirovanti
