#pragma once

#include "core/Models/TintColor.h"

#include <QAbstractButton>
#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QMenu;
class QScrollArea;

namespace mirovanti {

class EditorTab;
class PaneText;
class TeamPresence;
struct PresenceUser;
class SymbolButton;

// The strip along the top of the editor: the file tree's toggle, a tab per
// open file (language symbol or conflict mark, a title told apart by its
// folder, the unsaved dot or the close button), quick open and the agent
// column's toggle. It changes nothing itself: every click ends in one of its
// host's actions, and it shows what the host gives it next.
class EditorTabBar : public QWidget {
    Q_OBJECT
public:
    struct State {
        QStringList paths;
        std::optional<QString> selectedPath;
        TintColor tint = TintColor::blue;
        QString projectRoot;
        // Files with unsaved edits, and files changed on disk under edits.
        QSet<QString> dirty;
        QSet<QString> conflicted;
        // The files are on this machine, where the file manager can show them.
        bool revealable = true;
        bool agentIsOpen = false;
        bool agentIsRunning = false;
        // The project's team presence, for the marks of files teammates edit.
        TeamPresence* presence = nullptr;
    };

    explicit EditorTabBar(QWidget* parent = nullptr);

    void setState(State state);
    const State& state() const { return m_state; }

    std::function<void(const QString&)> onSelect;
    std::function<void(const QString&)> onClose;
    std::function<void()> onQuickOpen;
    std::function<void()> onToggleSidebar;
    std::function<void()> onToggleAgent;

    // Titles by path: the file name, or "folder/name" while another open file has that name.
    static QHash<QString, QString> labels(const QStringList& paths);

    const std::vector<EditorTab*>& tabs() const { return m_tabs; }
    EditorTab* tab(const QString& path) const;
    // "No files open" while there is no tab.
    PaneText* emptyText() const { return m_empty; }
    SymbolButton* sidebarButton() const { return m_sidebar; }
    SymbolButton* quickOpenButton() const { return m_quickOpen; }
    QAbstractButton* agentButton() const { return m_agent; }
    // The tab's context menu; the caller owns it.
    QMenu* tabMenu(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class EditorTab;

    void watchPresence(TeamPresence* presence);

    State m_state;
    QMetaObject::Connection m_presenceChanged;
    QMetaObject::Connection m_presenceGone;
    SymbolButton* m_sidebar;
    QScrollArea* m_scroll;
    QWidget* m_strip;
    QHBoxLayout* m_stripRow;
    PaneText* m_empty;
    SymbolButton* m_quickOpen;
    QAbstractButton* m_agent;
    std::vector<EditorTab*> m_tabs;
};

// One tab: a button selecting its file, with a close button of its own.
class EditorTab : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int maxTitleWidth = 180;

    EditorTab(EditorTabBar& bar, const QString& path, QWidget* parent);

    const QString& path() const { return m_path; }
    QString title() const { return m_title; }
    QString symbol() const;
    bool isSelected() const;
    bool isDirty() const;
    bool hasConflict() const;
    bool isHovering() const { return m_hovering; }
    // What the trailing slot shows now.
    enum class Trailing { dot, close, empty };
    Trailing trailing() const;
    QAbstractButton* closeButton() const { return m_close; }
    // The teammate editing the file, when the project has a presence.
    std::optional<PresenceUser> teammate() const;
    // Where the teammate's mark is, right of the symbol; empty without one.
    QRect markRect() const;
    QSize sizeHint() const override;

    void refresh(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect trailingRect() const;
    void placeClose();

    EditorTabBar& m_bar;
    QString m_path;
    QString m_title;
    QString m_shownTitle;
    int m_titleWidth = 0;
    bool m_hovering = false;
    QAbstractButton* m_close;
};

} // namespace mirovanti
