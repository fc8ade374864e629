#pragma once

#include <QWidget>
#include <functional>

class QHBoxLayout;

namespace mirovanti {

class ProjectWorkspace;

// The tab strip of a project's terminal sessions: a click selects the
// session (a hidden one moves into the focused pane), a double click asks
// to rename it.
class SessionTabBar : public QWidget {
    Q_OBJECT
public:
    explicit SessionTabBar(ProjectWorkspace& workspace, QWidget* parent = nullptr);

    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ProjectWorkspace& m_workspace;
    QHBoxLayout* m_row;
};

} // namespace mirovanti
