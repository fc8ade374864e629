#pragma once

#include "core/Agent/BuildJob.h"
#include "app/Models/Project.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QMessageBox;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace mirovanti {

class AgentResourceMonitor;
class AppSettings;
class BuildJobRow;
class MacLoadRow;

// "Builds & tests": every build and test command that waits or runs under the
// build queue, across all projects, with the machine's load and the budget;
// a job can be looked into, its project opened, or its process group stopped.
// Shows nothing while there are no jobs and the load is within the cores.
class BuildJobsPanel : public QWidget {
    Q_OBJECT
public:
    using OpenAction = std::function<void(const Project&, const BuildJob&)>;

    BuildJobsPanel(BuildJobs& monitor, AgentResourceMonitor& resources, AppSettings& settings,
                   QWidget* parent = nullptr);

    // The projects a job's project is found among, and what "Open project" does.
    void setProjects(std::vector<Project> projects);
    void setOpenAction(OpenAction action) { m_onOpen = std::move(action); }

    bool isCollapsed() const { return m_collapsed; }
    bool isOverloaded() const { return m_overloaded; }
    const std::optional<QString>& expandedJob() const { return m_expanded; }
    const std::optional<BuildJob>& stoppingJob() const { return m_stopping; }
    QAbstractButton* header() const { return m_header; }
    QString headerText() const;
    MacLoadRow* loadRow() const { return m_loadRow; }
    QStringList summaryLines() const;
    const std::vector<BuildJobRow*>& rows() const { return m_rows; }
    int listHeight() const;
    // The open stop confirmation, if any.
    QMessageBox* stopDialog() const { return m_stopDialog; }

    // Terminates the job's process group when its record still names a live
    // group leader (same start time, its own group); whether it signalled.
    static bool stop(const BuildJob& job);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void followLoad();
    void confirmStop(const BuildJob& job);

    BuildJobs& m_monitor;
    AgentResourceMonitor& m_resources;
    std::vector<Project> m_projects;
    OpenAction m_onOpen = [](const Project&, const BuildJob&) {};
    bool m_collapsed = false;
    std::optional<QString> m_expanded;
    std::optional<BuildJob> m_stopping;
    bool m_overloaded = false;

    QAbstractButton* m_header;
    QWidget* m_content;
    MacLoadRow* m_loadRow;
    QWidget* m_summary;
    QVBoxLayout* m_summaryLines;
    QScrollArea* m_list;
    QVBoxLayout* m_listRows;
    std::vector<BuildJobRow*> m_rows;
    QTimer* m_clock;
    QMessageBox* m_stopDialog = nullptr;
};

} // namespace mirovanti
