#pragma once

#include <QObject>

namespace mirovanti {

// The editor pane's columns as the user defaults keep them, shared by every
// project's pane and the menu's "Show/Hide AI Agent". Main thread.
class EditorPaneSettings : public QObject {
    Q_OBJECT
public:
    static constexpr double sidebarMinimum = 150, sidebarMaximum = 420;
    static constexpr double agentMinimum = 260, agentMaximum = 560;

    static EditorPaneSettings& shared();

    double sidebarWidth() const;
    bool showsSidebar() const;
    double agentWidth() const;
    bool showsAgent() const;
    void setSidebarWidth(double width);
    void setShowsSidebar(bool shows);
    void setAgentWidth(double width);
    void setShowsAgent(bool shows);

    // A drag of the file tree's handle by dx points, kept within its bounds.
    void dragSidebar(double dx);
    // A drag of the agent's handle: to the right narrows the agent column.
    void dragAgent(double dx);

Q_SIGNALS:
    void changed();

private:
    EditorPaneSettings() = default;
    void store(const char* key, const QVariant& value);
};

} // namespace mirovanti
