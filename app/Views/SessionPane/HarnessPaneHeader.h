#pragma once

// The bar at the top of the session pane: the shown conversation's name and
// whether its engine runs, the export menu, the project's past sessions to
// reopen (with compaction above them) and a new conversation.

#include "core/Harness/HarnessItem.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Models/Project.h"
#include "app/Views/SessionPane/HarnessNavigation.h"
#include "app/Views/SessionPane/HarnessSessionPicker.h"
#include "app/Widgets/PaneChip.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QMenu;

namespace mirovanti {

class HarnessSession;
class ProjectStore;
class SessionArchive;
class SymbolView;
class TrajectoryStore;

class HarnessPaneHeader : public QWidget {
    Q_OBJECT
public:
    HarnessPaneHeader(ProjectStore& store, const Project& project, QWidget* parent = nullptr);
    ~HarnessPaneHeader() override;

    // The conversation shown and the pane's navigation, given at every refresh of the pane.
    void setSession(HarnessSession& session, HarnessNavigation navigation);

    QString title() const;
    // An empty conversation whose project's trajectory still follows the
    // session of another conversation: a new session, with nothing recorded.
    static bool followsAnotherConversation(const HarnessSession& shown, const TrajectoryStore* trajectory);
    // "working", "live", or empty while the engine does not run.
    QString badgeText() const;
    PaneChipButton* exportButton() const { return m_export; }
    PaneChipButton* sessionsButton() const { return m_sessions; }
    PaneChipButton* newButton() const { return m_new; }
    // Whether the chips sit on a row of their own under the heading.
    bool isStacked() const { return m_stacked; }

    // ---- Past sessions ----
    // Opens the popover of past sessions under the session chip.
    void showSessions();
    QWidget* sessionPopover() const { return m_popover; }
    HarnessSessionPicker* picker() const { return m_picker; }
    QAbstractButton* compactButton() const { return m_compactButton; }
    // The archive record of the shown conversation.
    std::optional<QString> currentRecordID() const;
    HarnessSessionPicker::Inputs localPickerInputs();
    HarnessSessionPicker::Inputs remotePickerInputs();
    // Reopens a record of the project's archive: selects the conversation
    // that holds it, resumes its Claude session or adopts its saved history.
    void open(const SessionRecord& record);

    // The account to continue a session with: the position of the chosen
    // name, none when the person cancels. Tests replace the modal alert.
    using ProfileChooser = std::function<std::optional<int>(const QStringList& names)>;
    static ProfileChooser& profileChooser();

    // ---- Export and compaction ----
    // Opens the export menu under the export chip.
    void showExport();
    QMenu* exportMenu() const;
    void copy(const QString& text);
    void handOff();
    void openInTerminal();
    void compact();
    // Whether the compaction row can act, and its help text.
    bool canCompact() const;
    QString compactHelp() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refreshChips();
    void arrange();
    void elideTitle();
    void refreshPicker();
    bool isRemote() const { return m_project.hostID.has_value(); }
    // The shown mirror's conversation has not been made on the host (yet, or its start failed).
    bool notYetOnHost() const;
    // The session the project's trajectory has selected.
    std::optional<QString> followedSessionID() const;
    void selectAndChat(const QUuid& id);
    void finishOpen(SessionRecord record);
    void adoptInto(const SessionRecord& record, std::vector<HarnessItem> rows, const std::optional<QString>& note);
    void selectRemote(const SessionRecord& record);
    // Continues a host's archived session as a new mirror, shown once made;
    // asks for an account once more when the host wants one and `mayAsk`.
    void resumeRemote(const SessionRecord& record, const QPointer<RemoteSessionBinding>& binding,
                      const std::optional<RemoteSessionBinding::ChosenProfile>& chosen, bool mayAsk);
    QMenu* buildExportMenu();

    ProjectStore& m_store;
    Project m_project;
    QPointer<HarnessSession> m_session;
    HarnessNavigation m_navigation;
    SessionArchive* m_archive = nullptr; // local projects
    // The project's trajectory; gone once the project is forgotten.
    QPointer<TrajectoryStore> m_trajectory;
    SymbolView* m_symbol;
    QLabel* m_title;
    QString m_titleText;
    QLabel* m_badge;
    QWidget* m_heading;
    QWidget* m_actions;
    QBoxLayout* m_rows;
    bool m_stacked = false;
    PaneChipButton* m_export;
    PaneChipButton* m_sessions;
    PaneChipButton* m_new;
    bool m_didCopy = false;
    std::optional<QString> m_compactFeedback;
    QPointer<QWidget> m_popover;
    QPointer<HarnessSessionPicker> m_picker;
    QPointer<QAbstractButton> m_compactButton;
    QPointer<QMenu> m_exportMenu;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace mirovanti
