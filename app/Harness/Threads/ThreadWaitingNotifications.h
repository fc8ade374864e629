#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <functional>

namespace mirovanti {

class Defaults;
class DesktopNotifications;
class HarnessSession;

// A desktop notification when a conversation starts waiting for the person's
// answer, once per waiting period, unless the person already looks at it.
// It does not observe the conversations: a scan every second reads their
// activity. A click opens the project and the conversation. Main thread.
class ThreadWaitingNotifications : public QObject {
public:
    // What it reads of the application, and how it brings the window forward.
    struct Application {
        std::function<bool()> isActive;
        // A window is on screen: shown, not minimised.
        std::function<bool()> windowShown;
        std::function<void()> raise;
    };

    static ThreadWaitingNotifications& shared();
    ThreadWaitingNotifications(Defaults& defaults, DesktopNotifications& notifications, Application application,
        QObject* parent = nullptr);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // Starts the scans and takes the notifications' in-front rule; once.
    void start();
    // One pass over every live conversation.
    void scan();
    // What the conversation waits for the person to answer.
    static QString question(const HarnessSession& conversation);
    static QString key(const QUuid& conversationID);

    // Each open transcript's own identity -> the conversation it shows.
    QHash<QUuid, QUuid> visibleChats;

private:
    void post(const QUuid& conversationID, const QUuid& projectID, const QString& title, const QString& body);
    void clicked(const QString& key);

    Defaults& m_defaults;
    DesktopNotifications& m_notifications;
    Application m_application;
    bool m_enabled = true;
    bool m_started = false;
    QTimer m_timer;
    // Conversations in a waiting period already handled.
    QSet<QUuid> m_waiting;
    // Notification key -> the conversation and its project, for clicks.
    QHash<QString, std::pair<QUuid, QUuid>> m_posted;
};

} // namespace mirovanti
