#pragma once

// The changes card beside the agent conversation: the git changes of the
// folder the conversation works in (its isolated worktree when it has one)
// and the branch's pull request, in the side cards' frame. It shows the
// folder's shared model, so every card on one folder shows the same, and
// keeps that model refreshing every 30 seconds while it is on screen. A card
// made anew on a folder (the pane moving it between its sheet and its column)
// shows the tab, open diff and scroll position the last one showed.

#include "app/Models/Project.h"
#include "app/Views/Changes/ChangesPanel.h"
#include "app/Widgets/PanelBinding.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace mirovanti {

class ChangesModel;
class ProjectStore;
class SideCardFrame;
class SymbolButton;

class HarnessChangesPanel : public QWidget {
    Q_OBJECT
public:
    HarnessChangesPanel(ProjectStore& store, const Project& project, const QString& path, PanelBinding isExpanded,
                        PanelBinding isWide, QWidget* parent = nullptr);
    ~HarnessChangesPanel() override;

    // The folded card's count: the changed files, none below 1.
    static std::optional<int> count(const ChangesModel& model);

    ChangesModel* model() const;
    ChangesPanelContent* content() const { return m_content; }
    SideCardFrame* frame() const { return m_frame; }
    SymbolButton* wideButton() const { return m_wide; }
    SymbolButton* foldButton() const { return m_fold; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static QHash<QString, ChangesPanelContent::Place>& lastPlaces();
    void refresh();
    void setOnScreen(bool onScreen);

    ProjectStore& m_store;
    Project m_project;
    PanelBinding m_isExpanded;
    PanelBinding m_isWide;
    QPointer<ChangesModel> m_model;
    // The folder's key among the places the last cards showed.
    QString m_placeKey;
    bool m_onScreen = false;
    SideCardFrame* m_frame;
    SymbolButton* m_wide = nullptr;
    SymbolButton* m_fold = nullptr;
    ChangesPanelContent* m_content;
};

} // namespace mirovanti
