/*
 * Holds a conversation's turns in memory and writes them back to their file when they change. A
 * turn goes in as queued, takeNext moves it to preparing, and transition carries it on to the
 * state its caller names. beginSteering instead sends a queued turn into the one already running;
 * deferSteering can put it back, and settleSteering settles it once the parent has an outcome. The
 * changing methods run through commit, which restores the earlier list when the write fails. On
 * opening, states left over from an interrupted run are settled before the queue is used.
 */
#include "core/Harness/EngineTurnQueue.h"

#include "core/Foundation/Error.h"

namespace mirovanti {

// An uncertain turn is neither terminal nor active: transition can still move it, pruning leaves
// it alone, and takeNext waits for it.
bool EngineTurn::isTerminal(State state)
{
    return state == State::completed || state == State::failed || state == State::cancelled;
}

bool EngineTurn::isActive(State state)
{
    return state == State::preparing || state == State::sent || state == State::acknowledged;
}

Json EngineTurn::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["prompt"] = prompt;
    Json urls = Json::array();
    // The fully encoded form keeps spaces and other special characters escaped, as the strict
    // parse in fromJson needs.
    for (const QUrl& url : attachments)
        urls.push_back(url.toString(QUrl::FullyEncoded));
    json["attachments"] = std::move(urls);
    json["fromPeer"] = fromPeer;
    putIfPresent(json, "peerSender", peerSender);
    putIfPresent(json, "steeringParent", steeringParent);
    putIfPresent(json, "requiresFullAccess", requiresFullAccess);
    putIfPresent(json, "resume", resume);
    putIfPresent(json, "shown", shown);
    json["state"] = state;
    if (queuedAt)
        json["queuedAt"] = referenceSeconds(*queuedAt);
    return json;
}

EngineTurn EngineTurn::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    EngineTurn turn;
    turn.id = keyed.decode<QUuid>("id");
    turn.prompt = keyed.decode<QString>("prompt");
    const JsonDecoder list = keyed.at("attachments");
    for (const QString& text : list.decode<std::vector<QString>>()) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.isRelative())
            list.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Invalid URL string."));
        turn.attachments.push_back(url);
    }
    turn.fromPeer = keyed.decode<bool>("fromPeer");
    turn.peerSender = keyed.decodeIfPresent<QUuid>("peerSender");
    turn.steeringParent = keyed.decodeIfPresent<QUuid>("steeringParent");
    turn.requiresFullAccess = keyed.decodeIfPresent<bool>("requiresFullAccess");
    turn.resume = keyed.decodeIfPresent<QString>("resume");
    turn.shown = keyed.decodeIfPresent<QString>("shown");
    turn.state = keyed.decode<State>("state");
    turn.queuedAt = keyed.decodeIfPresent<QDateTime>("queuedAt");
    return turn;
}

EngineTurnQueue::EngineTurnQueue(QString url)
    : m_file(std::move(url), QStringLiteral("request"), QStringLiteral("requests"))
{
    const std::optional<Json> list = m_file.read(Json::value_t::array);
    // Read-only with no set-aside name means the file could not be opened. This is checked before
    // the list is used, so that an unreadable file is not taken for an empty queue.
    if (m_file.isReadOnly() && m_file.setAsideAs().isEmpty())
        throw Error(unopenableNotice(m_file.path(), m_file.readFailure()));
    if (!m_file.setAsideAs().isEmpty())
        throw Error(QStringLiteral("%1 could not be read: %2. It was kept as %3.")
                        .arg(m_file.path(), m_file.readFailure(), m_file.setAsideAs()));
    if (!list)
        return;
    m_turns = m_file.decode<EngineTurn>(
        *list, [](const Json& record) { return JsonDecoder(record).decode<EngineTurn>(); },
        [](const EngineTurn& turn) { return turn.toJson(); });
    bool settled = false;
    for (EngineTurn& turn : m_turns) {
        // The engine may already have acted on these turns, so queueing them again could run them
        // twice. A preparing turn had not been sent and can go back in the queue.
        if (turn.state == EngineTurn::State::sent || turn.state == EngineTurn::State::acknowledged) {
            turn.state = EngineTurn::State::uncertain;
            settled = true;
        } else if (turn.state == EngineTurn::State::preparing) {
            turn.state = EngineTurn::State::queued;
            m_cutOffWhilePreparing.push_back(turn.id);
            settled = true;
        }
    }
    // A journal opened as it was left needs no write: a restart with many
    // conversations would otherwise wait for a synced write of each.
    if (settled)
        save();
}

void EngineTurnQueue::save()
{
    // The turns hold the person's messages: only the owner reads them.
    const Json list = m_file.list<EngineTurn>(m_turns, [](const EngineTurn& turn) { return turn.toJson(); });
    if (const std::optional<QString> problem = m_file.save(dumpJson(list), 0600, true))
        throw Error(*problem);
}

// The change must return a value, since its result is stored before the write; changes with
// nothing to report return 0. It should return copies, because a failed write replaces m_turns and
// leaves pointers into it dangling. The return type is deduced, so this definition has to stay
// above its callers.
template <typename Change>
auto EngineTurnQueue::commit(Change change)
{
    std::vector<EngineTurn> before = m_turns;
    auto result = change();
    try {
        save();
    } catch (...) {
        m_turns = std::move(before);
        throw;
    }
    return result;
}

// The pointer holds only until m_turns grows, is pruned or is rolled back.
EngineTurn* EngineTurnQueue::find(const QUuid& id)
{
    for (EngineTurn& turn : m_turns)
        if (turn.id == id)
            return &turn;
    return nullptr;
}

std::vector<EngineTurn> EngineTurnQueue::inState(EngineTurn::State state) const
{
    std::vector<EngineTurn> out;
    for (const EngineTurn& turn : m_turns)
        if (turn.state == state)
            out.push_back(turn);
    return out;
}

std::optional<EngineTurn> EngineTurnQueue::active() const
{
    // A steering turn may also be sent or acknowledged, but it belongs to its parent's run, so it
    // does not count as the running turn.
    for (const EngineTurn& turn : m_turns)
        if (!turn.steeringParent && EngineTurn::isActive(turn.state))
            return turn;
    return std::nullopt;
}

EngineTurn EngineTurnQueue::enqueue(const QString& prompt, const std::vector<QUrl>& attachments, bool peer,
                                    const std::optional<QString>& resume, const std::optional<QUuid>& sender,
                                    bool requiresFullAccess, const std::optional<QString>& shown)
{
    return commit([&] {
        // The sender must be present: an empty one would equal the empty peerSender of the
        // person's own queued turns and overwrite their prompt.
        if (peer && sender)
            for (EngineTurn& turn : m_turns)
                if (turn.state == EngineTurn::State::queued && turn.peerSender == sender) {
                    // The turn keeps its id, place, attachments and queue time. Two messages "A"
                    // and "B" from one sender, with neither taken yet, leave one turn reading "B".
                    turn.prompt = prompt;
                    return turn;
                }
        m_turns.push_back({
            .id = QUuid::createUuid(),
            .prompt = prompt,
            .attachments = attachments,
            .fromPeer = peer,
            .peerSender = sender,
            .requiresFullAccess = requiresFullAccess ? std::optional(true) : std::nullopt,
            .resume = resume,
            .shown = shown,
            .state = EngineTurn::State::queued,
            .queuedAt = QDateTime::currentDateTimeUtc(),
        });
        return m_turns.back();
    });
}

std::optional<EngineTurn> EngineTurnQueue::takeNext()
{
    // One turn runs at a time, and an uncertain turn holds up the queue until it is moved to
    // another state.
    if (active() || std::any_of(m_turns.begin(), m_turns.end(), [](const EngineTurn& t) { return t.state == EngineTurn::State::uncertain; }))
        return std::nullopt;
    EngineTurn* next = nullptr;
    // Picks the first queued turn of the person, or else the first queued peer turn. With peer A,
    // peer B and person C queued in that order, C goes first and A follows.
    for (EngineTurn& turn : m_turns)
        if (turn.state == EngineTurn::State::queued && (!next || (next->fromPeer && !turn.fromPeer))) {
            next = &turn;
            if (!turn.fromPeer)
                break;
        }
    if (!next)
        return std::nullopt;
    const QUuid id = next->id;
    return commit([&] {
        EngineTurn* turn = find(id);
        turn->state = EngineTurn::State::preparing;
        return std::optional(*turn);
    });
}

std::optional<EngineTurn> EngineTurnQueue::beginSteering(const QUuid& id, const QUuid& parent)
{
    const auto running = active();
    EngineTurn* turn = find(id);
    // The parent must be the turn active() reports, so a turn cannot be steered into one that has
    // ended or is itself steering.
    if (!running || running->id != parent || !turn || turn->state != EngineTurn::State::queued)
        return std::nullopt;
    return commit([&] {
        EngineTurn* steering = find(id);
        steering->steeringParent = parent;
        steering->state = EngineTurn::State::sent;
        return std::optional(*steering);
    });
}

void EngineTurnQueue::deferSteering(const QUuid& id)
{
    EngineTurn* turn = find(id);
    if (!turn || turn->state != EngineTurn::State::sent)
        return;
    commit([&] {
        EngineTurn* steering = find(id);
        // The parent must be cleared along with the state. If it stayed, active() would overlook
        // this turn once takeNext had taken it, and a second turn could start beside it.
        steering->steeringParent.reset();
        steering->state = EngineTurn::State::queued;
        return 0;
    });
}

bool EngineTurnQueue::settleSteering(const QUuid& parent, EngineTurn::State outcome)
{
    const auto open = [&](const EngineTurn& turn) {
        return turn.steeringParent == parent && !EngineTurn::isTerminal(turn.state);
    };
    // Nothing is open, so the file is not rewritten.
    if (std::none_of(m_turns.begin(), m_turns.end(), open))
        return true;
    return commit([&] {
        for (EngineTurn& turn : m_turns) {
            if (!open(turn))
                continue;
            // A parent that did not complete leaves it unknown what became of the turns fed into
            // it, so they all turn uncertain. After a completed parent only acknowledged ones
            // complete: with one acknowledged and one still sent, the first completes, the second
            // stays sent and the result is false.
            if (outcome != EngineTurn::State::completed)
                turn.state = EngineTurn::State::uncertain;
            else if (turn.state == EngineTurn::State::acknowledged)
                turn.state = EngineTurn::State::completed;
        }
        return outcome != EngineTurn::State::completed || std::none_of(m_turns.begin(), m_turns.end(), open);
    });
}

void EngineTurnQueue::transition(const QUuid& id, EngineTurn::State state)
{
    EngineTurn* turn = find(id);
    // A terminal state is final, so a late report for a finished turn is ignored.
    if (!turn || EngineTurn::isTerminal(turn->state))
        return;
    commit([&] {
        find(id)->state = state;
        // Keep the newest terminal turns by position; others are never pruned.
        std::size_t terminal = std::count_if(m_turns.begin(), m_turns.end(),
                                             [](const EngineTurn& t) { return EngineTurn::isTerminal(t.state); });
        if (terminal > keptTerminalTurns) {
            std::size_t excess = terminal - keptTerminalTurns;
            // The earliest terminal turns in the list go first: with 103 of them, excess is 3 and
            // the first three are dropped. The turn just finished can be among them if it stands
            // early enough. The counter is captured by reference because the algorithm may copy
            // the predicate.
            std::erase_if(m_turns, [&](const EngineTurn& t) {
                if (excess == 0 || !EngineTurn::isTerminal(t.state))
                    return false;
                --excess;
                return true;
            });
        }
        return 0;
    });
}

bool EngineTurnQueue::cancelPending(const QUuid& id)
{
    EngineTurn* turn = find(id);
    // A turn already taken by takeNext is no longer queued and cannot be withdrawn here.
    if (!turn || turn->state != EngineTurn::State::queued)
        return false;
    return commit([&] {
        find(id)->state = EngineTurn::State::cancelled;
        return true;
    });
}

void EngineTurnQueue::cancelPending()
{
    commit([&] {
        for (EngineTurn& turn : m_turns)
            if (turn.state == EngineTurn::State::queued)
                turn.state = EngineTurn::State::cancelled;
        return 0;
    });
}

void EngineTurnQueue::rejectedResume(const QUuid& id)
{
    EngineTurn* turn = find(id);
    if (!turn || turn->state != EngineTurn::State::sent)
        return;
    commit([&] {
        EngineTurn* rejected = find(id);
        // Without the session cleared, the next delivery would ask for the rejected one again. The
        // turn keeps its place in the queue.
        rejected->resume.reset();
        rejected->state = EngineTurn::State::queued;
        return 0;
    });
}

} // namespace mirovanti
