#pragma once

#include "app/Harness/Workspaces/DesignAgentSessions.h"
#include "app/Views/DesignStudio/DesignSessionPicker.h"
#include "app/Views/Sheets/RenameSheet.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QLabel;
class QMessageBox;
class QShortcut;
class QToolButton;

namespace mirovanti {

class DesignProjectActionPresentation;
class DesignSessionPicker;
class DesignWorkspace;
class PaneChipButton;
class RenameSheet;

// The bar above a design's agent chat: back to the projects (Ctrl+[), the
// current design's name and its actions menu, and the chips that open the
// session picker and start a new session. It renames a session in a sheet
// and deletes one after a question. The design's actions are those of its
// card, offered for a catalog's design or where legacy designs may be
// deleted; a deleted design goes back to the projects. `protectedFolders`
// as for `DesignProjectActionPresentation`. Where the whole name does not fit
// beside the chips' labels, the chips show only their symbols.
class DesignAgentHeader : public QWidget {
public:
    DesignAgentHeader(DesignWorkspace& workspace, DesignAgentSessions& sessions, std::function<void()> onBack,
                      bool allowsLegacyDeletion = false, std::function<QStringList()> protectedFolders = {},
                      QWidget* parent = nullptr);

    QAbstractButton* backButton() const { return m_back; }
    QShortcut* backShortcut() const { return m_backShortcut; }
    QLabel* nameLabel() const { return m_name; }
    QToolButton* actionsButton() const { return m_actions; }
    PaneChipButton* sessionsChip() const { return m_sessionsChip; }
    PaneChipButton* newChip() const { return m_newChip; }
    bool chipsFolded() const;

    bool showingSessions() const { return m_popover && m_popover->isVisible(); }
    void setShowingSessions(bool showing);
    // The open picker; none while closed.
    DesignSessionPicker* picker() const { return m_picker.data(); }
    RenameSheet* renameSheet() const { return m_renameSheet.data(); }
    QMessageBox* deleteAlert() const { return m_deleteAlert.data(); }
    DesignProjectActionPresentation& projectActions() const { return *m_projectActions; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshName();
    void foldChips();
    void showName();
    void startRename(const DesignAgentSessions::Entry& entry);
    void startDelete(const DesignAgentSessions::Entry& entry);

    DesignWorkspace& m_workspace;
    DesignAgentSessions& m_sessions;
    bool m_allowsLegacyDeletion;
    DesignProjectActionPresentation* m_projectActions;
    QAbstractButton* m_back;
    QShortcut* m_backShortcut;
    QLabel* m_name;
    QString m_fullName;
    QToolButton* m_actions;
    PaneChipButton* m_sessionsChip;
    PaneChipButton* m_newChip;
    int m_labelledChipsWidth = 0;
    QPointer<QWidget> m_popover;
    QPointer<DesignSessionPicker> m_picker;
    QPointer<RenameSheet> m_renameSheet;
    QPointer<QMessageBox> m_deleteAlert;
};

} // namespace mirovanti
