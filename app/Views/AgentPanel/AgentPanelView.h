#pragma once

#include "core/Agent/AgentPolicy.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class QVariantAnimation;

namespace mirovanti {

class AgentChat;
class AgentPanelController;
class AgentPanelTranscript;
class ClaudeProfiles;
class PanelApprovalCard;
class ThinkingRow;
class AppSettings;
struct EngineProfile;

// The desktop agent panel's card: dark in every appearance, with the header
// (what the agent is doing, its Claude account, close), the transcript, the
// approval card while one waits, and the composer with its menu and the
// send or stop button. What the person does in it keeps the panel out.
class AgentPanelView : public QWidget {
public:
    AgentPanelView(AgentPanelController& controller, AgentChat& chat, AgentPolicy& policy, AppSettings& settings,
        ClaudeProfiles& profiles, QWidget* parent = nullptr);

    // The status under the title: the desktop's activity, else the step under way, else the turn, else the mode.
    static QString statusLine(
        const QString& activity, const std::optional<QString>& step, bool running, AgentPolicy::Mode mode);
    // A profile in the account menu: with its e-mail address once signed in with one.
    static QString title(const EngineProfile& profile, const ClaudeProfiles& profiles);
    // Makes the profile the agent's account; another one starts a new conversation.
    void select(const EngineProfile& profile);

    QString shownTitle() const;
    QString shownStatus() const;
    QString shownAccountInitial() const;
    QPlainTextEdit* composer() const { return m_field; }
    QAbstractButton* sendButton() const { return m_send; }
    bool showsStop() const;
    QToolButton* menuButton() const { return m_menuButton; }
    QMenu* menu() const { return m_menu; }
    QToolButton* accountButton() const { return m_account; }
    QMenu* accountMenu() const { return m_accountMenu; }
    QAbstractButton* closeButton() const { return m_close; }
    // The marks beside the status while a turn runs.
    ThinkingRow* thinkingMarks() const { return m_thinking; }
    AgentPanelTranscript* transcript() const { return m_transcript; }
    PanelApprovalCard* approvalCard() const { return m_approval; }
    // The card is on its way in or out.
    bool isSliding() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshAccount();
    void fillAccountMenu();
    void fitField();
    void sendDraft();
    void followOpen();
    void engage();

    AgentPanelController& m_controller;
    AgentChat& m_chat;
    AgentPolicy& m_policy;
    AppSettings& m_settings;
    ClaudeProfiles& m_profiles;
    bool m_wasOpen = false;
    QLabel* m_title;
    ThinkingRow* m_thinking;
    QLabel* m_status;
    QToolButton* m_account;
    QMenu* m_accountMenu;
    QAbstractButton* m_close;
    AgentPanelTranscript* m_transcript;
    PanelApprovalCard* m_approval;
    QWidget* m_box;
    QPlainTextEdit* m_field;
    QToolButton* m_menuButton;
    QMenu* m_menu;
    QAction* m_newConversation;
    QAbstractButton* m_send;
    QVariantAnimation* m_slide;
};

} // namespace mirovanti
