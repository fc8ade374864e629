#pragma once

#include <QUuid>
#include <QWidget>

class QAbstractButton;

namespace mirovanti {

class AppSettings;
class EditorDocument;
class InlineActionIcon;
class ProjectWorkspace;
class WorkModeSwitcher;

// The workspace header drawn inside the pane: the project's identity with
// its git badge, one account pill per engine the project runs, and the
// actions (work mode, save, new session, pane layout, restart, clear, the
// browser column, git refresh, reveal) with the settings button. It is
// built anew whenever what it shows changes.
class ProjectHeader : public QWidget {
    Q_OBJECT
public:
    ProjectHeader(ProjectWorkspace& workspace, AppSettings& settings, QWidget* parent = nullptr);

    // Rebuilds, on the next turn of the event loop, when what the header shows changed.
    void refresh();

    QAbstractButton* identity() const { return m_identity; }
    QWidget* accounts() const { return m_accounts; }
    WorkModeSwitcher* workModeSwitcher() const { return m_switcher; }
    // An action by its tooltip's first words ("Save file", "New session", "Pane layout", …); null when not shown.
    InlineActionIcon* action(const QString& name) const;
    InlineActionIcon* settingsButton() const { return m_settings; }
    // The open document the Save button saves: the selected file, else the first one.
    EditorDocument* selectedDocument() const;
    // Whether the local folder is there (a server project's always counts).
    bool folderAvailable() const;
    QString identityTooltip() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where each work tab is ("workTab.Terminal"), for the notes.
    void noteWorkTabs();
    QString stateKey() const;
    void rebuildIfChanged();
    void rebuild();
    QWidget* makeIdentity();
    QWidget* makeAccounts(bool showsNames);
    QWidget* makeActions();
    InlineActionIcon* addAction(QLayout* row, const QString& symbol, const QString& tooltip, bool selected = false);

    ProjectWorkspace& m_workspace;
    AppSettings& m_appSettings;
    QString m_key;
    bool m_refreshPending = false;
    QWidget* m_content = nullptr;
    QAbstractButton* m_identity = nullptr;
    QWidget* m_accounts = nullptr;
    WorkModeSwitcher* m_switcher = nullptr;
    QUuid m_switcherProject;
    InlineActionIcon* m_settings = nullptr;
    QList<InlineActionIcon*> m_actions;
};

} // namespace mirovanti
