/*
 * Keeps the journal of an agent's turns and steps and holds its commands until the person decides.
 * A turn opens with beginTurn(), steps arrive through record(), and endTurn() closes it; these
 * report through journalChanged(), which also tells the owner. Approvals run beside that:
 * requestApproval() hands out a future and resolve() completes it, with one request pending and
 * the rest queued behind it. Approvals emit only `changed`, as they are not stored.
 */
#include "app/Web/BrowserAgentActivity.h"

#include <QPromise>
#include <algorithm>

namespace mirovanti {

namespace {

// One bad element costs only itself: its DecodeError becomes a line in `skipped` with its position
// in the stored list, and the loop goes on. The result can therefore be shorter than the stored
// list, and its positions need not match.
template <typename T>
std::vector<T> decodeJournalList(const Json& stored, const char* what, QStringList& skipped)
{
    std::vector<T> out;
    if (!stored.is_array()) {
        skipped << QStringLiteral("the %1 are no list").arg(QLatin1String(what));
        return out;
    }
    const JsonDecoder list(stored);
    out.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        try {
            out.push_back(list.element(i).template decode<T>());
        } catch (const DecodeError& error) {
            skipped << QStringLiteral("%1 %2: %3 at %4")
                           .arg(QLatin1String(what))
                           .arg(i)
                           .arg(error.description(), error.pathText());
        }
    }
    return out;
}

} // namespace

Json BrowserAgentActivity::Turn::toJson() const
{
    Json out = {{"index", index}, {"started", started}};
    // A running turn is written without "ended" and read back the same way. The constructor does
    // not resume it, because m_currentTurnStarted starts empty.
    putIfPresent(out, "ended", ended);
    return out;
}

BrowserAgentActivity::Turn BrowserAgentActivity::Turn::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return Turn {keyed.decode<qint64>("index"), keyed.decode<QDateTime>("started"),
                 keyed.decodeIfPresent<QDateTime>("ended")};
}

Json BrowserAgentActivity::Step::toJson() const
{
    Json out = {{"id", id},     {"turn", turn}, {"verb", verb}, {"detail", detail},
                {"host", host}, {"at", at},     {"ok", ok},     {"mode", mode}};
    putIfPresent(out, "tabID", tabID);
    putIfPresent(out, "url", url);
    putIfPresent(out, "refusal", refusal);
    return out;
}

BrowserAgentActivity::Step BrowserAgentActivity::Step::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    Step step;
    step.id = keyed.decode<QUuid>("id");
    step.turn = keyed.decode<qint64>("turn");
    step.verb = keyed.decode<QString>("verb");
    step.detail = keyed.decode<QString>("detail");
    step.tabID = keyed.decodeIfPresent<QUuid>("tabID");
    step.host = keyed.decode<QString>("host");
    step.url = keyed.decodeIfPresent<QString>("url");
    step.at = keyed.decode<QDateTime>("at");
    step.ok = keyed.decode<bool>("ok");
    // Only "mode", "tabID", "url" and "refusal" may be missing. The other keys are required, so
    // the fresh id and current time that Step starts with do not survive into a decoded step.
    step.mode = keyed.decode<Mode>("mode", Mode::askFirst);
    step.refusal = keyed.decodeIfPresent<QString>("refusal");
    return step;
}

BrowserAgentActivity::BrowserAgentActivity(Mode mode, std::vector<Step> steps, std::vector<Turn> turns,
                                           QObject* parent)
    : QObject(parent)
    , m_mode(mode)
    , m_turns(std::move(turns))
{
    // The highest number is taken from steps and turns alike, before any step is dropped, so
    // beginTurn() does not reuse a number. Steps in turns 2, 2 and 5 give 5, and the next turn is
    // 6.
    for (const Step& step : steps)
        m_currentTurn = std::max(m_currentTurn, step.turn);
    for (const Turn& turn : m_turns)
        m_currentTurn = std::max(m_currentTurn, turn.index);
    if (m_turns.empty()) {
        // Older states kept no turns: each turn spans its steps.
        std::map<qint64, Turn> rebuilt;
        for (const Step& step : steps) {
            // The first step of a turn sets both ends to its own time, so `ended` has a value when
            // later steps widen the span. Steps need not be in time order, and the map yields the
            // turns by rising number.
            const auto [found, made] = rebuilt.try_emplace(step.turn, Turn {step.turn, step.at, step.at});
            if (!made) {
                found->second.started = std::min(found->second.started, step.at);
                found->second.ended = std::max(*found->second.ended, step.at);
            }
        }
        for (auto& [index, turn] : rebuilt)
            m_turns.push_back(std::move(turn));
    }
    // Done after the rebuild, which needs all steps. With 620 steps the first 120 go; the size
    // check keeps end() - maxSteps from pointing before the beginning.
    if (steps.size() > maxSteps)
        steps.erase(steps.begin(), steps.end() - maxSteps);
    m_steps = std::move(steps);
}

BrowserAgentActivity::~BrowserAgentActivity()
{
    // Must run while the promises still exist: a QPromise destroyed unfinished cancels its future,
    // and the caller would get no answer to read.
    declineAll();
}

std::vector<BrowserAgentActivity::Step> BrowserAgentActivity::decodeSteps(const Json& stored, QStringList& skipped)
{
    return decodeJournalList<Step>(stored, "steps", skipped);
}

std::vector<BrowserAgentActivity::Turn> BrowserAgentActivity::decodeTurns(const Json& stored, QStringList& skipped)
{
    return decodeJournalList<Turn>(stored, "turns", skipped);
}

Json BrowserAgentActivity::stepsJson() const
{
    Json out = Json::array();
    for (const Step& step : m_steps)
        out.push_back(step.toJson());
    return out;
}

Json BrowserAgentActivity::turnsJson() const
{
    Json out = Json::array();
    for (const Turn& turn : m_turns)
        out.push_back(turn.toJson());
    return out;
}

void BrowserAgentActivity::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT changed();
    if (onModeChanged)
        onModeChanged();
}

void BrowserAgentActivity::journalChanged()
{
    Q_EMIT changed();
    if (onJournalChanged)
        onJournalChanged();
}

// The step is stored as given, so the caller sets its turn number. Turns are not trimmed along
// with steps, and an old turn may have no steps left.
void BrowserAgentActivity::record(const Step& step)
{
    m_steps.push_back(step);
    if (m_steps.size() > maxSteps)
        m_steps.erase(m_steps.begin(), m_steps.end() - maxSteps);
    journalChanged();
}

void BrowserAgentActivity::beginTurn()
{
    if (m_currentTurnStarted)
        return;
    ++m_currentTurn;
    m_currentTurnStarted = QDateTime::currentDateTimeUtc();
    m_turns.push_back(Turn {m_currentTurn, *m_currentTurnStarted, std::nullopt});
    journalChanged();
}

void BrowserAgentActivity::endTurn()
{
    if (!m_currentTurnStarted)
        return;
    // Searched from the back, where beginTurn() put the running turn.
    const auto running = std::find_if(m_turns.rbegin(), m_turns.rend(),
                                      [this](const Turn& turn) { return turn.index == m_currentTurn; });
    if (running != m_turns.rend())
        running->ended = QDateTime::currentDateTimeUtc();
    // Cleared before journalChanged(), so listeners already see that no turn runs.
    m_currentTurnStarted.reset();
    journalChanged();
}

std::vector<QUuid> BrowserAgentActivity::tabsTouched(qint64 turn) const
{
    std::vector<QUuid> tabs;
    for (const Step& step : m_steps)
        if (step.turn == turn && step.tabID && std::find(tabs.begin(), tabs.end(), *step.tabID) == tabs.end())
            tabs.push_back(*step.tabID);
    return tabs;
}

QFuture<bool> BrowserAgentActivity::requestApproval(const Approval& approval)
{
    // The limit counts the queue without the pending request: one pending and eight queued make
    // nine waiting, and the tenth gets false. A repeated id is turned away because m_waiting holds
    // one promise per id.
    if (m_queued.size() >= maxQueued || m_waiting.contains(approval.id))
        return QtFuture::makeReadyFuture(false);
    auto promise = std::make_unique<QPromise<bool>>();
    promise->start();
    QFuture<bool> answer = promise->future();
    // Registered before `changed` is emitted, so a listener may call resolve() at once. Each id in
    // m_waiting is also the pending request or in the queue, and the queue is used only while
    // something is pending.
    m_waiting.emplace(approval.id, std::move(promise));
    if (!m_pending)
        m_pending = approval;
    else
        m_queued.push_back(approval);
    Q_EMIT changed();
    return answer;
}

void BrowserAgentActivity::resolve(const QUuid& id, bool approved)
{
    const auto waiting = m_waiting.find(id);
    if (waiting == m_waiting.end())
        return;
    // The promise leaves the map before anything is emitted, so a second resolve() for the same id
    // from a listener finds nothing and returns.
    std::unique_ptr<QPromise<bool>> caller = std::move(waiting->second);
    m_waiting.erase(waiting);
    const auto queued = std::find_if(m_queued.begin(), m_queued.end(),
                                     [&id](const Approval& approval) { return approval.id == id; });
    if (m_pending && m_pending->id == id) {
        m_decided.push_back(Decision {*m_pending, approved});
        if (m_queued.empty()) {
            m_pending.reset();
        } else {
            m_pending = m_queued.front();
            m_queued.erase(m_queued.begin());
        }
    } else if (queued != m_queued.end()) {
        // Copied before the erase, since `queued` points into m_queued.
        m_decided.push_back(Decision {*queued, approved});
        std::erase_if(m_queued, [&id](const Approval& approval) { return approval.id == id; });
    }
    if (m_decided.size() > maxDecided)
        m_decided.erase(m_decided.begin(), m_decided.end() - maxDecided);
    Q_EMIT changed();
    // Answered last: code that runs when the future finishes finds the next request already
    // pending and the decision listed.
    caller->addResult(approved);
    caller->finish();
}

void BrowserAgentActivity::declineAll()
{
    // The ids are collected first because resolve() shifts the queue while this loop runs.
    // Requests that a listener adds meanwhile are not in the list and stay waiting.
    std::vector<QUuid> waiting;
    if (m_pending)
        waiting.push_back(m_pending->id);
    for (const Approval& approval : m_queued)
        waiting.push_back(approval.id);
    for (const QUuid& id : waiting)
        resolve(id, false);
}

} // namespace mirovanti
