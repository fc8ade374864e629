#pragma once

#include <QUuid>
#include <QWidget>

class QAbstractButton;
class QHBoxLayout;
class QMenu;

namespace mirovanti {

class ProjectWorkspace;
class TerminalController;

// The tab strip of a project's terminal sessions: each tab shows whether the
// session's program runs (and has output not yet seen), its kind and title.
// A click selects the session (a hidden one moves into the focused pane), the
// close button closes it, the menu renames, restarts, clears or closes it; a
// double click asks to rename it too.
class SessionTabBar : public QWidget {
    Q_OBJECT
public:
    explicit SessionTabBar(ProjectWorkspace& workspace, QWidget* parent = nullptr);

    void refresh();
    // The tabs in the strip's order; each carries its session's id as the property "sessionID",
    // "selected", and its dot ("ended", "running", "unseen") as "dot".
    QList<QAbstractButton*> tabs() const;
    // The close button of a tab, present (perhaps hidden) on every tab.
    static QAbstractButton* closeButton(QAbstractButton* tab);
    // The context menu of the session's tab: "Rename…", "Restart", "Clear", "Close Tab".
    QMenu* makeMenu(const QUuid& sessionID);

    // Starts the session's program again in the same view; nothing without a live terminal.
    static void restart(TerminalController* controller);
    // Types Control-L into the session's terminal; nothing without a live terminal.
    static void clear(TerminalController* controller);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ProjectWorkspace& m_workspace;
    QWidget* m_content;
    QHBoxLayout* m_row;
    QString m_key;
};

} // namespace mirovanti
