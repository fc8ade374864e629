#pragma once

#include "core/Foundation/Json.h"
#include "core/Foundation/TimerClock.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace mirovanti {

class HarnessSession;
class PhoneServer;
class PushCenter;
struct EngineWorkerReport;
struct Project;

// What the phone is told of conversations: it follows every live
// conversation of every project and puts its changes on the phone's event
// stream, and gives a conversation's card and thread row, and whether its
// queue stalled (messages wait while nothing delivers them). Main thread.
class HarnessBridge {
public:
    struct Services {
        std::function<PhoneServer&()> server;
        std::function<PushCenter&()> push;
        TimerClock clock = TimerClock::system();
    };

    static HarnessBridge& shared();
    explicit HarnessBridge(Services services);
    ~HarnessBridge();
    HarnessBridge(const HarnessBridge&) = delete;
    HarnessBridge& operator=(const HarnessBridge&) = delete;

    // Sweeps once a second and whenever the registry changes; nothing stops it.
    void start();
    // The conversation's streamed text and its change event now, and the
    // alert of a turn that just ended.
    void publish(HarnessSession& session, const Project& project);

    // The card of a conversation of `project`: sixteen keys, absent values as null.
    Json summary(const HarnessSession& session, const Project& project);
    // A thread as the phone lists it: twenty keys, absent values as null.
    Json row(const HarnessSession& session);
    // The last seven keys of a thread row; the pending question wins over
    // the one the last reply ends with.
    static Json cardFields(const QString& engine, const std::optional<QString>& agent,
                           const std::optional<QString>& doing, bool integrating, bool workspace,
                           const std::optional<EngineWorkerReport>& report,
                           const std::optional<QString>& pendingQuestion, const std::optional<QString>& question);
    // While the phone's restore of a conversation's transcript runs, its row
    // says it is loading.
    void setRestoring(const QUuid& conversationID, bool restoring);
    bool restoring(const QUuid& conversationID) const { return m_restoring.contains(conversationID); }
    // The conversation is idle with queued messages of the person and no
    // uncertain turn, and has been so for at least a second before `now`.
    // The first sight of a stall arms one re-check a second later, which
    // tells the phone.
    bool queueNeedsContinuation(const HarnessSession& session, const QDateTime& now);

private:
    struct Feed;

    void sweep();
    void follow(HarnessSession& session, const Project& project);
    void schedule(HarnessSession& session, const Project& project);
    void recheck(const HarnessSession& session);
    void forget(const QUuid& conversationID);
    void armSweep();

    Services m_services;
    std::unique_ptr<Feed> m_feed;
    QSet<QUuid> m_restoring; // conversations whose transcript the phone restores
};

} // namespace mirovanti
