#pragma once

#include <QPointer>
#include <QWidget>

namespace mirovanti {

class AppSettings;
class BrisentaCloud;
class BrisentaDesignTerminals;
class BrisentaProjects;
class BrisentaWorkspace;

// The canvas section's column in the app sidebar: the open project's design
// agent, whose back button closes the project, or the compact projects home
// that opens one.
class BrisentaSidebar : public QWidget {
    Q_OBJECT
public:
    BrisentaSidebar(BrisentaWorkspace& workspace, BrisentaProjects& projects, BrisentaCloud& cloud,
                    BrisentaDesignTerminals& terminals, AppSettings& settings, QWidget* parent = nullptr);

    // The design agent's view or the home.
    QWidget* content() const { return m_content; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    // Where the home's projects are, for a driver from outside.
    void noteControls();

    BrisentaWorkspace& m_workspace;
    BrisentaProjects& m_projects;
    BrisentaCloud& m_cloud;
    BrisentaDesignTerminals& m_terminals;
    AppSettings& m_settings;
    QPointer<QWidget> m_content;
};

} // namespace mirovanti
