#pragma once

// Passes one idle thread that works in its own workspace to a teammate: the
// checks, the pushed branch, the transcript file, the summary a helper
// thread writes, the sheet the person reviews, the hand-off on the team
// service and the watch for its acceptance.

#include "app/Brisenta/BrisentaCloud.h"
#include "app/Handoff/HandoffChanges.h"
#include "app/Harness/Commands/ManagerCommands.h"
#include "app/Models/Project.h"
#include "app/Team/HandoffGit.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QWidget;

namespace mirovanti {

class HandoffServing;
class HarnessSession;

class HandoffSender : public QObject {
    Q_OBJECT
public:
    // What the sender reaches outside itself; tests bring their own.
    struct Hooks {
        // Whether the design-service account is signed in.
        std::function<bool()> signedIn;
        // The session token, read off the main thread; none when the keychain holds none.
        std::function<QFuture<std::optional<QString>>()> token;
        // The team's members; empty on any failure.
        std::function<void(const QString& teamID, std::function<void(QList<BrisentaMember>)> done)> members;
        std::function<std::shared_ptr<HandoffServing>(const QString& teamID, const QString& token)> client;
        // Runs on the thread pool.
        std::function<HandoffGit::Published(const QString& checkout, const QString& threadName)> publish;
        // Asks the person whether the commit may hold files not yet in git;
        // the launch installs it, and without it nothing new is pushed.
        std::function<QFuture<bool>(const QList<HandoffChanges::Change>& changes)> approveNewFiles;
        // How the summary worker starts (its engine and first turn).
        ManagerCommands::ThreadStartHooks worker;
        // Opens the sheet over the sender; the launch installs it.
        std::function<QWidget*(HandoffSender& sender)> present;
        std::function<QDateTime()> now;
        std::chrono::milliseconds summaryTick {250};
        std::chrono::seconds summaryLimit {600};
        std::chrono::milliseconds acceptanceInterval {std::chrono::seconds(60)};
    };

    static HandoffSender& shared();
    HandoffSender();
    explicit HandoffSender(Hooks hooks, QObject* parent = nullptr);
    ~HandoffSender() override;

    Hooks hooks;

    // Runs the checks and starts the preparation, or throws the refusal with
    // nothing changed.
    void start(HarnessSession& session, const QString& to, const Project& project);
    // Sends the reviewed hand-off; `changed` tells when it has ended.
    void send();
    // Abandons the hand-off under review.
    void cancel();

    // A new transcript file, 0600 from its creation, in the 0700 "handoffs"
    // folder; its path.
    static QString save(const QByteArray& bytes);

    // What the sheet shows and edits.
    const QString& summary() const { return m_summary; }
    void setSummary(const QString& summary);
    bool includeTranscript() const { return m_includeTranscript; }
    void setIncludeTranscript(bool include);
    const QString& branch() const { return m_branch; }
    const QString& recipient() const { return m_recipient; }
    bool sending() const { return m_sending; }
    const std::optional<QString>& failure() const { return m_failure; }
    const std::optional<QString>& createdID() const { return m_createdID; }

    bool active() const { return m_active; }
    const QString& to() const { return m_to; }
    const QString& head() const { return m_head; }
    QWidget* panel() const { return m_panel; }
    // The hand-offs still watched for their acceptance.
    QStringList watched() const { return m_acceptanceTimers.keys(); }

    // Polls `id` every `interval` until the recipient accepts it, 14 days
    // pass, the service answers 401, 403 or 404, or the thread is gone.
    void watchAcceptance(const QString& id, std::shared_ptr<HandoffServing> client, HarnessSession& session,
                         const QString& recipient, std::chrono::milliseconds interval,
                         std::function<void(HarnessSession&, const QString&)> note = {});

Q_SIGNALS:
    // A field the sheet shows changed.
    void changed();

private:
    void prepare(const QString& to, const QString& teamID);
    void withMembers(const QString& to, const QList<BrisentaMember>& members);
    void publish(const QString& checkout, const QString& name);
    void published(const HandoffGit::Published& branch);
    void summarize(const QString& path);
    // Waits for the started summary worker's reply, or fails with the start's refusal.
    void watchSummary(const Json& outcome);
    void summarized(const QString& summary);
    void failPreparation(const QString& description);
    void upload();
    void sent();
    void sendFailed(const QString& description);
    void close();
    void note(const QString& text);
    QDateTime now() const;

    bool m_active = false;
    QPointer<HarnessSession> m_source;
    std::optional<Project> m_project;
    std::shared_ptr<HandoffServing> m_client;
    QString m_to;
    QString m_repo;
    QString m_head;
    QString m_markdown;
    QPointer<QWidget> m_panel;
    QHash<QString, QTimer*> m_acceptanceTimers;

    QString m_summary;
    bool m_includeTranscript = false;
    QString m_branch;
    QString m_recipient;
    bool m_sending = false;
    std::optional<QString> m_failure;
    std::optional<QString> m_createdID;
};

} // namespace mirovanti
