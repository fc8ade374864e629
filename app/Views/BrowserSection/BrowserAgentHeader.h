#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QShortcut;

namespace mirovanti {

class AppLauncherButton;
class BrowserAgentSessions;
class BrowserSkillsButton;
class BrowserSessionPicker;
class HarnessSession;

// The bar above the browser agent's conversation: the launcher button, the
// current session's title that opens the session picker, the number of
// stored sessions, the skills button and the new-session button (Ctrl+N). It follows the
// store's current session.
class BrowserAgentHeader : public QWidget {
public:
    // With `refreshAccounts`, each showing re-checks the sign-in of every
    // engine account.
    BrowserAgentHeader(BrowserAgentSessions& sessions, bool refreshAccounts, QWidget* parent = nullptr);

    HarnessSession* session() const;
    AppLauncherButton* launcherButton() const { return m_launcher; }
    QAbstractButton* titleButton() const { return m_title; }
    QLabel* countLabel() const { return m_count; }
    BrowserSkillsButton* skillsButton() const { return m_skills; }
    QAbstractButton* newSessionButton() const { return m_new; }
    QShortcut* newSessionShortcut() const { return m_shortcut; }

    bool showingSessions() const { return m_showingSessions; }
    void setShowingSessions(bool showing);
    // The open picker; none while closed.
    BrowserSessionPicker* picker() const { return m_picker.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow();
    void refresh();

    BrowserAgentSessions& m_sessions;
    bool m_refreshAccounts;
    QPointer<HarnessSession> m_session;
    AppLauncherButton* m_launcher;
    QAbstractButton* m_title;
    QLabel* m_count;
    BrowserSkillsButton* m_skills;
    QAbstractButton* m_new;
    QShortcut* m_shortcut;
    bool m_showingSessions = false;
    QPointer<QWidget> m_popover;
    QPointer<BrowserSessionPicker> m_picker;
};

} // namespace mirovanti
