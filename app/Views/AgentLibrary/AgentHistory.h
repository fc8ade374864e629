#pragma once

// The threads one agent has run in a project: "Sessions", the Active / Done
// tabs and a card per thread of the chosen tab. A thread is live while it
// runs; choosing a card hands its id to `onSelect`, closing one closes it
// for good.

#include "app/Harness/Threads/ThreadPanelModel.h"
#include "app/Models/Project.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace mirovanti {

class BuildJobs;
class HarnessSession;
class HarnessThreadCard;
class PanelScopeTabs;

class AgentHistory : public QWidget {
    Q_OBJECT
public:
    AgentHistory(Project project, std::vector<HarnessSession*> sessions, QColor tint,
                 std::function<void(const QUuid&)> onSelect, BuildJobs& jobs, QWidget* parent = nullptr);

    bool showingDone() const { return m_showingDone; }
    void refresh();

    PanelScopeTabs* tabs() const { return m_tabs; }
    const std::vector<HarnessThreadCard*>& cards() const { return m_cards; }
    QLabel* emptyLine() const { return m_empty; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Project m_project;
    // Closed threads drop out.
    std::vector<QPointer<HarnessSession>> m_sessions;
    std::vector<HarnessSession*> sessions() const;
    QColor m_tint;
    std::function<void(const QUuid&)> m_onSelect;
    BuildJobs& m_jobs;
    bool m_showingDone = false;

    PanelScopeTabs* m_tabs;
    QVBoxLayout* m_list;
    std::vector<HarnessThreadCard*> m_cards;
    QLabel* m_empty;
};

} // namespace mirovanti
