#pragma once

#include "app/Agent/MacLoadSummary.h"

#include <QAbstractButton>
#include <functional>
#include <optional>

namespace mirovanti {

class AgentResourceMonitor;
class BuildJobs;

// The rail's sign of build jobs or an overloaded machine while the sidebar
// with the Builds & tests panel is folded away: a dot in the load's colour and
// the number of jobs. Hidden while there are no jobs and the load is within
// the cores; activating it calls the host's action.
class BuildJobsBadge : public QAbstractButton {
    Q_OBJECT
public:
    BuildJobsBadge(BuildJobs& monitor, AgentResourceMonitor& resources, std::function<void()> onOpen,
                   QWidget* parent = nullptr);

    // The number shown; empty without jobs.
    QString countText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    BuildJobs& m_monitor;
    AgentResourceMonitor& m_resources;
    // The number and the load's level last drawn.
    using Drawn = std::pair<QString, MacLoadSummary::LoadLevel>;
    std::optional<Drawn> m_drawn;
};

} // namespace mirovanti
