#pragma once

// The persistent queue of one conversation's turns (its messages to the
// engine), kept in `turns.json` and rewritten atomically after every change.

#include "core/Foundation/Json.h"
#include "core/Foundation/KeptRecordFile.h"

#include <QDateTime>
#include <QUrl>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

struct EngineTurn {
    enum class State { queued, preparing, sent, acknowledged, completed, failed, cancelled, uncertain };

    QUuid id;
    QString prompt;
    std::vector<QUrl> attachments;
    bool fromPeer = false;
    std::optional<QUuid> peerSender;
    // The running turn this one is being delivered into.
    std::optional<QUuid> steeringParent;
    // Present and true only; a new turn never stores false.
    std::optional<bool> requiresFullAccess;
    // Engine session to deliver the turn with.
    std::optional<QString> resume;
    // What the person's message shows when the prompt wraps their words for the engine.
    std::optional<QString> shown;
    State state = State::queued;
    std::optional<QDateTime> queuedAt;

    static bool isTerminal(State state);
    static bool isActive(State state);

    Json toJson() const;
    static EngineTurn fromJson(const JsonDecoder& decoder);

    friend bool operator==(const EngineTurn&, const EngineTurn&) = default;
};

template <>
struct EnumNames<EngineTurn::State> {
    static constexpr std::pair<EngineTurn::State, const char*> table[] = {
        {EngineTurn::State::queued, "queued"},
        {EngineTurn::State::preparing, "preparing"},
        {EngineTurn::State::sent, "sent"},
        {EngineTurn::State::acknowledged, "acknowledged"},
        {EngineTurn::State::completed, "completed"},
        {EngineTurn::State::failed, "failed"},
        {EngineTurn::State::cancelled, "cancelled"},
        {EngineTurn::State::uncertain, "uncertain"},
    };
};

// An image handed to the broker with a turn.
struct HarnessImagePayload {
    QUrl url;
    friend bool operator==(const HarnessImagePayload&, const HarnessImagePayload&) = default;
};

// Every change writes the file before it returns; when the write fails the
// change is undone and the write error thrown, so memory and file agree.
// Used from its conversation's thread only.
class EngineTurnQueue {
public:
    // Loads and normalises an existing file: a turn that was in flight comes
    // back uncertain, one being prepared comes back queued. A turn that does
    // not decode is kept as it is through every save. A file that is no JSON
    // list is set aside, one that cannot be opened is left as it is, and the
    // opening throws either way (never writing over it).
    explicit EngineTurnQueue(QString url);

    EngineTurnQueue(const EngineTurnQueue&) = delete;
    EngineTurnQueue& operator=(const EngineTurnQueue&) = delete;

    // Location of the queue file (a local path).
    const QString& url() const { return m_file.path(); }
    // The turns kept unread and why; empty when none is.
    QString keptNotice() const { return m_file.notice(); }
    const std::vector<EngineTurn>& turns() const { return m_turns; }

    std::vector<EngineTurn> pending() const { return inState(EngineTurn::State::queued); }
    std::vector<EngineTurn> uncertain() const { return inState(EngineTurn::State::uncertain); }
    // The first non-steering turn being prepared, sent or acknowledged.
    std::optional<EngineTurn> active() const;
    // The turns the file held as being prepared when it was opened, queued
    // again: the program ended before they reached the engine.
    const std::vector<QUuid>& cutOffWhilePreparing() const { return m_cutOffWhilePreparing; }

    void save();

    // A peer message replaces the prompt of its sender's queued turn.
    EngineTurn enqueue(const QString& prompt, const std::vector<QUrl>& attachments, bool peer,
                       const std::optional<QString>& resume, const std::optional<QUuid>& sender, bool requiresFullAccess,
                       const std::optional<QString>& shown = std::nullopt);
    std::optional<EngineTurn> takeNext();
    std::optional<EngineTurn> beginSteering(const QUuid& id, const QUuid& parent);
    void deferSteering(const QUuid& id);
    // False while a steering turn of a completed parent is still unconfirmed.
    bool settleSteering(const QUuid& parent, EngineTurn::State outcome);
    void transition(const QUuid& id, EngineTurn::State state);
    bool cancelPending(const QUuid& id);
    void cancelPending();
    void rejectedResume(const QUuid& id);

    static constexpr std::size_t keptTerminalTurns = 100;

private:
    EngineTurn* find(const QUuid& id);
    std::vector<EngineTurn> inState(EngineTurn::State state) const;
    // Runs a change and writes the file, undoing the change when the write fails.
    template <typename Change>
    auto commit(Change change);

    // "turns.json", with the turns it could not read.
    KeptRecordFile m_file;
    std::vector<EngineTurn> m_turns;
    std::vector<QUuid> m_cutOffWhilePreparing;
};

} // namespace mirovanti
