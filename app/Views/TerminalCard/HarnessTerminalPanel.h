#pragma once

#include "app/Models/SessionSpec.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QMenu;
class QScrollArea;
class QStackedWidget;

namespace mirovanti {

class AppSettings;
class CommandPromptSheet;
class ExitedBanner;
class ProjectStore;
class SideCardFrame;
class TerminalController;
class TerminalHostView;
class TerminalRegistry;
struct Project;

// The terminal card beside a conversation: the project's terminal sessions as
// small cards, one of them open in place as its live terminal. It follows the
// project's selected session and drives the store and the terminal registry;
// the live terminals themselves belong to the registry.
class HarnessTerminalPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double fontScale = 0.82;

    HarnessTerminalPanel(ProjectStore& store, TerminalRegistry& registry, AppSettings& settings,
                         const Project& project, std::function<void()> fold, QWidget* parent = nullptr);

    // Selects the session and shows it here.
    void open(const std::optional<SessionSpec>& session);
    // Adds a session of the kind to the project, selected and with its live terminal at once.
    std::optional<SessionSpec> addSession(const SessionSpec::Kind& kind, const QString& titleBase,
                                          const std::optional<SessionRole>& role);

    std::optional<QUuid> openSession() const { return m_openSession; }
    QString commandText() const { return m_commandText; }
    // The header's "New terminal session" menu: "Shell", "Claude Code", "Claude Code · Planning", "Run Command…".
    QMenu* newSessionMenu() const { return m_menu; }
    CommandPromptSheet* commandPrompt() const;
    TerminalHostView* hostView() const { return m_host; }
    SideCardFrame* frame() const { return m_frame; }
    // Over the open session's terminal once its program has ended.
    ExitedBanner* banner() const { return m_banner; }
    // Runs the command prompt; the card opens the session it adds.
    void presentCommandPrompt();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildHeader(const Project& project, const SessionSpec* opened, TerminalController* controller);
    QWidget* makeList(const Project& project);
    QWidget* makeSessionCard(const Project& project, const SessionSpec& session);
    void addFromMenu(int item);
    void restart(TerminalController* controller);
    void closeSession(const QUuid& sessionID);
    void setHovered(const std::optional<QUuid>& sessionID);
    void focus(TerminalController* controller);
    void showEnded(const TerminalController* controller);
    void placeBanner();

    ProjectStore& m_store;
    TerminalRegistry& m_registry;
    AppSettings& m_settings;
    QUuid m_projectID;
    std::function<void()> m_fold;

    std::optional<QUuid> m_openSession;
    std::optional<QUuid> m_hovered;
    QString m_commandText;
    // The store's selection as last seen: the card follows each change of it.
    std::optional<std::optional<QUuid>> m_followed;
    QString m_headerKey;
    QString m_listKey;
    QString m_appearance;

    SideCardFrame* m_frame;
    QStackedWidget* m_pages;
    QWidget* m_list = nullptr;
    TerminalHostView* m_host = nullptr;
    QMenu* m_menu;
    ExitedBanner* m_banner;
    QPointer<CommandPromptSheet> m_prompt;
};

} // namespace mirovanti
