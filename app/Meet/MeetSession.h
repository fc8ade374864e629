#pragma once

#include "app/Meet/MeetVoiceClient.h"
#include "app/Web/BrowserAgentTabs.h"
#include "app/Models/Project.h"
#include "app/Web/BrowserPointer.h"
#include "core/Foundation/Json.h"
#include "core/Meet/MeetPage.h"
#include "core/Meet/MeetStore.h"
#include "core/Voice/LiveVoiceToolset.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class ProjectHost;
class TaskStore;
struct TaskPlan;

// One voice meeting of one project, from joining to the saved notes. It
// holds its subscriptions until leave(), and every callback it hands out
// does nothing once the session is gone; releasing a session stops nothing.
// Main thread.
class MeetSession : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { idle, connecting, live, ending, ended };
        Kind kind = Kind::idle;
        // Of ended: the saved meeting, none when saving failed.
        std::optional<MeetingRecord> record;
        bool operator==(const Phase&) const = default;
    };

    struct SuggestedNote {
        QUuid id;
        QString text;
        QString source;
        bool operator==(const SuggestedNote&) const = default;
    };

    // A work thread started from the meeting.
    struct ThreadInfo {
        QUuid id;
        QString title;
        std::optional<QString> kind;
        bool working = false;
        std::optional<QString> lastReply;
        bool operator==(const ThreadInfo&) const = default;
    };

    // Whether the voice reaches the model: until it is ready the meeting is
    // only connecting, and once it ends the person may reconnect.
    enum class VoiceLink { connecting, ready, notConnected };

    using Clock = std::function<QDateTime()>;

    MeetSession(Project project, std::shared_ptr<ProjectHost> host, bool micOn, const std::optional<QString>& title,
        MeetStore store, Clock now = [] { return QDateTime::currentDateTime(); }, QObject* parent = nullptr);
    ~MeetSession() override;

    static QString defaultTitle(const QDateTime& date);

    // ---- Lifecycle ----
    // Once, from idle: subscribes and gathers the brief.
    void start();
    // Stops the voice, saves the meeting and ends every subscription; the
    // same record when called again, none while a leave runs.
    std::optional<MeetingRecord> leave();

    // ---- Notes ----
    void proposeNote(const QString& text, const QString& source);
    void acceptNote(const QUuid& id);
    void setNotes(const QString& notes);
    void setSuggestedNotes(const QList<SuggestedNote>& notes);

    void setMicOn(bool on);
    void setCaptionsOn(bool on);
    // Starts the ended voice client again; the meeting, its notes and its
    // clock go on.
    void reconnect();

    // ---- Tasks and status ----
    // Each answers once the board is read and the change written.
    QFuture<QString> addTask(const QString& title, const std::optional<QString>& detail);
    QFuture<QString> updateTask(const QString& id, const std::optional<QString>& status,
        const std::optional<QString>& title, const std::optional<QString>& notes);
    QString threadStatus() const;
    QString meetingStatus() const;

    // ---- Work threads ----
    QFuture<QString> startWork(const QString& title, const QString& task, const QString& kind);
    // The person's last words, attached to a work thread's prompt.
    QString workTranscript() const;
    void refreshThreads();

    // ---- The shared browser ----
    void shareBrowser();
    void stopSharingBrowser();
    // "Not now" on the offer: another agent's use of the browser offers no
    // more until the person speaks again.
    void declineShare();
    QString browserShare(const QString& action);
    // Another agent drives the project's browser.
    void browserUsed(const BrowserBridge::ProjectUse& use);
    QFuture<QString> show(const std::optional<QString>& url, const std::optional<QString>& what);
    QFuture<QString> point(const QString& what);
    QFuture<QString> browserRead();
    QFuture<QString> browserClick(const QString& what);
    QFuture<QString> browserType(const QString& field, const QString& text, bool submit);
    QFuture<QString> browserNavigate(const std::optional<QString>& url, bool back);

    // ---- Published state ----
    const Project& project() const { return m_project; }
    const std::shared_ptr<ProjectHost>& host() const { return m_host; }
    const QString& title() const { return m_title; }
    const Phase& phase() const { return m_phase; }
    const std::optional<QDateTime>& startedAt() const { return m_startedAt; }
    // When the voice link first reached the model: the call's own time starts there.
    const std::optional<QDateTime>& linkedAt() const { return m_linkedAt; }
    const QString& voiceNotice() const { return m_voiceNotice; }
    VoiceLink voiceLink() const { return m_voiceLink; }
    bool agentSpeaking() const { return m_agentSpeaking; }
    bool agentWorking() const { return m_agentWorking; }
    bool agentReady() const { return m_agentReady; }
    bool micOn() const { return m_micOn; }
    bool captionsOn() const { return m_captionsOn; }
    const QString& caption() const { return m_caption; }
    const QString& latestUserText() const { return m_latestUserText; }
    const QString& notes() const { return m_notes; }
    const QList<SuggestedNote>& suggestedNotes() const { return m_suggestedNotes; }
    const QStringList& addedTaskIDs() const { return m_addedTaskIDs; }
    const QList<ThreadInfo>& startedThreads() const { return m_startedThreads; }
    const std::optional<BrowserPointer::Mark>& pointer() const { return m_pointer; }
    bool browserShared() const { return m_browserShared; }
    bool shareOffered() const { return m_shareOffered; }
    const QList<MeetTranscriptRow>& transcript() const { return m_transcript; }
    const QString& liveBrief() const { return m_liveBrief; }
    MeetVoiceClient* voice() const { return m_voice.get(); }

    // ---- Seams, installed at creation ----
    // Starts a work thread for the project from the start-work command.
    std::function<QFuture<Json>(const Json& command)> startWorkCommand;
    // Opens an address in a new, selected tab of the project's browser.
    std::function<bool(const QString& address)> openPage;
    // One bridge command on the selected tab of the project's browser.
    std::function<QFuture<Json>(const QString& command, const Json& arguments)> browserCommand;
    // The project brief, gathered once.
    std::function<QFuture<QString>()> gatherBrief;
    // The live voice client configured with the meeting's tools; none
    // leaves the meeting connecting.
    std::function<std::unique_ptr<MeetVoiceClient>(LiveVoiceToolset toolset)> makeVoice;

Q_SIGNALS:
    void phaseChanged();
    void startedAtChanged();
    void voiceNoticeChanged();
    void voiceLinkChanged();
    void agentSpeakingChanged();
    void agentWorkingChanged();
    void agentReadyChanged();
    void micOnChanged();
    void captionsOnChanged();
    void captionChanged();
    void latestUserTextChanged();
    void notesChanged();
    void suggestedNotesChanged();
    void addedTaskIDsChanged();
    void startedThreadsChanged();
    void pointerChanged();
    void browserSharedChanged();
    void shareOfferedChanged();
    void transcriptChanged();

private:
    bool isOver() const { return m_phase.kind == Phase::Kind::ending || m_phase.kind == Phase::Kind::ended; }
    void setPhase(Phase phase);
    void setVoiceNotice(const QString& notice);
    void setPointer(const std::optional<BrowserPointer::Mark>& mark);
    void followPointer();
    void planChanged(const TaskPlan& plan);
    QFuture<QString> changeTask(TaskStore& board, const QString& id, const std::optional<QString>& status,
        const std::optional<QString>& title, const std::optional<QString>& notes);
    // A queued refresh, holding the session weakly.
    void scheduleRefresh();

    void startVoice();
    // The reply language of the project's most recently finished conversation that has one.
    std::optional<QString> personLanguage() const;
    // Words the recogniser should expect, the project's name first.
    QStringList vocabulary() const;
    void voiceChanged();
    void goLive();
    void receiveRow(const MeetTranscriptRow& row);

    void installBrowserChannel();
    struct Snapshot {
        Json reply;
        std::vector<PageControl> controls;
    };
    // The sharing guard's text while the browser is not shared, which puts the question on screen.
    std::optional<QString> needsShare();
    void setShareOffered(bool offered);
    void setBrowserShared(bool shared);
    // Each page tool's own fresh snapshot; none without a page.
    QFuture<std::optional<Snapshot>> snapshot();
    QFuture<Json> runBrowser(const QString& command, Json arguments);
    // The guards every browser tool passes first.
    std::optional<QString> browserGuards();
    // The resolved web address of typed text; none for anything but http and https.
    static std::optional<QString> webAddress(const QString& text);

    void deliverCompletions();
    void announce(QStringList texts);
    QString recordStart(const Json& reply, const QString& title, const QString& kind);

    Project m_project;
    std::shared_ptr<ProjectHost> m_host;
    MeetStore m_store;
    Clock m_now;
    QString m_title;

    Phase m_phase;
    std::optional<QDateTime> m_startedAt;
    std::optional<QDateTime> m_linkedAt;
    QString m_voiceNotice;
    VoiceLink m_voiceLink = VoiceLink::connecting;
    bool m_voiceStarted = false;
    // A reconnection asked for, whose start runs on the next turn.
    bool m_reconnecting = false;
    // A reconnection started and not yet ready or ended.
    bool m_reconnectRunning = false;
    // When the last reconnection ended without a link, until one comes up.
    std::optional<QDateTime> m_reconnectFailedAt;
    bool m_agentSpeaking = false;
    bool m_agentWorking = false;
    bool m_agentReady = false;
    bool m_micOn;
    bool m_captionsOn = true;
    QString m_caption;
    QString m_latestUserText;
    QString m_notes;
    QList<SuggestedNote> m_suggestedNotes;
    QStringList m_addedTaskIDs;
    QList<ThreadInfo> m_startedThreads;
    std::optional<BrowserPointer::Mark> m_pointer;
    bool m_browserShared = false;
    bool m_shareOffered = false;
    bool m_offersSuppressed = false;
    QList<MeetTranscriptRow> m_transcript;
    QString m_liveBrief;

    std::unique_ptr<MeetVoiceClient> m_voice;
    std::vector<QMetaObject::Connection> m_bag;
    QHash<QUuid, QMetaObject::Connection> m_threadBusy;
    QSet<QString> m_baselineTaskIDs;
    QList<QUuid> m_workIDs;
    QHash<QUuid, QString> m_completedReplies;
    QStringList m_pendingCompletions;
    QSet<QString> m_seenNotes;
};

} // namespace mirovanti
