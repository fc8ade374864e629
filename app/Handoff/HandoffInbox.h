#pragma once

// The receiving side of a hand-off: for one project, the hand-offs teammates
// addressed to the person for its repository that still wait, each announced
// once; a hand-off is dismissed here or accepted into a new thread at the
// commit that was sent. At most one inbox per project, kept by `inbox`.
// Main thread.

#include "app/Brisenta/BrisentaCloud.h"
#include "app/Models/Project.h"
#include "app/Team/HandoffServing.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace mirovanti {

class DesktopNotifications;
class TeamPresence;

class HandoffInbox : public QObject {
    Q_OBJECT
public:
    // Display names of the team's members by user id, given to `done`.
    using MemberNames = std::function<void(std::function<void(QHash<QString, QString>)> done)>;
    using Notify = std::function<void(const Handoff& handoff)>;
    // Starts the accepted hand-off's thread at the commit; ends once it is open, or fails with the refusal.
    using OpenThread
        = std::function<QFuture<void>(const Handoff& handoff, const QString& commit, const QString& prompt)>;

    // The project's inbox, made when its inputs are new, or none while it has
    // no team, no token, no known repository id or only a viewer's role;
    // a former inbox is then dropped. Starts no process and waits for nothing.
    static HandoffInbox* inbox(const Project& project, BrisentaCloud& account = BrisentaCloud::shared());
    // Folders whose repository id is being worked out for an inbox.
    static const QSet<QString>& resolving();
    // Where the announcements go; the session bus's server unless a test puts one here.
    static DesktopNotifications*& notifications();

    HandoffInbox(Project project, QString repo, std::shared_ptr<HandoffServing> client,
                 BrisentaCloud& account = BrisentaCloud::shared());
    ~HandoffInbox() override;

    const QList<Handoff>& pending() const { return m_pending; }
    const std::optional<QString>& failure() const { return m_failure; }
    const QSet<QString>& opening() const { return m_opening; }
    bool isRefreshing() const { return m_refreshing; }

    // Reloads `pending`; a call while a run goes asks for one more run after it.
    void refresh();
    // Hides the hand-off here; the service keeps it pending.
    void dismiss(const Handoff& handoff);
    // Fetches, checks and opens the hand-off, then reports it accepted; fails
    // with the text also put in `failure`. A second call while one runs ends at once.
    QFuture<void> accept(const Handoff& handoff);

    // "Ann handed you “Fix login”", the names escaped for the notification's markup.
    static QString announcement(const Handoff& handoff);

    MemberNames memberNames;
    Notify notify;
    OpenThread openThread;

Q_SIGNALS:
    // `pending`, `failure` or `opening` changed.
    void changed();
    // A refresh run ended, whatever its outcome.
    void refreshed();

private:
    struct AcceptRun;

    void subscribe();
    void presenceChanged();
    void reread(QList<Handoff> kept, QHash<QString, QString> names, QList<Handoff> fresh);
    void refreshFailed(const QString& description);
    void refreshEnded();
    void fetch(const Handoff& fresh, std::shared_ptr<AcceptRun> run);
    void open(const Handoff& fresh, const QString& commit, const QString& prompt, std::shared_ptr<AcceptRun> run);
    void report(std::shared_ptr<AcceptRun> run);
    void acceptFailed(const std::shared_ptr<AcceptRun>& run, const std::exception_ptr& error);

    QList<Handoff> m_pending;
    std::optional<QString> m_failure;
    QSet<QString> m_opening;
    Project m_project;
    QString m_repo;
    std::shared_ptr<HandoffServing> m_client;
    QPointer<TeamPresence> m_subscription;
    QStringList m_announced; // the presence's list as last seen
    QSet<QString> m_dismissed;
    QSet<QString> m_seen;
    QSet<QString> m_opened;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
};

} // namespace mirovanti
