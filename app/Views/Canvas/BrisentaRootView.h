#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace mirovanti {

class BrisentaProjects;
class BrisentaWorkspace;

// The canvas section's detail area: the open project's canvas screen, or a
// short empty state, under the section's badge naming the project. On
// appearing it opens again the project that was open when the app last quit.
class BrisentaRootView : public QWidget {
    Q_OBJECT
public:
    BrisentaRootView(BrisentaProjects& projects, BrisentaWorkspace& workspace, QWidget* parent = nullptr);

    // The badge's text: the project's name, or the section's.
    QLabel* badgeName() const { return m_name; }
    // The canvas screen while a project is open, else the empty state.
    QWidget* content() const { return m_content; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void follow();
    void recolour();

    BrisentaProjects& m_projects;
    BrisentaWorkspace& m_workspace;
    QLabel* m_name;
    QLabel* m_mark;
    QPointer<QWidget> m_content;
};

} // namespace mirovanti
