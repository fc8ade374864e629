// What a host reports of a mirrored conversation, applied to its mirror: a
// snapshot key by key, single rows, the newest rows, worker reports and
// cancelled queued turns. Each target changes only when its value does, so a
// repeated report redraws nothing.

#include "app/Harness/Session/HarnessSession.h"

#include "app/Harness/Parts/HarnessThreads.h"
#include "core/Harness/HarnessWire.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Parts/HarnessPastedText.h"

#include <cmath>

namespace mirovanti {

namespace {

// Every field, the ones row equality leaves out included.
bool sameRemoteRow(const HarnessItem& a, const HarnessItem& b)
{
    return a == b && a.summary() == b.summary() && a.isError() == b.isError() && a.parentID() == b.parentID()
        && a.input() == b.input();
}

// Null, a missing key's null and values of other types give nullopt, while an empty string stays a
// value. Callers rely on this to clear a field when the host sends null.
std::optional<QString> remoteText(const Json& value)
{
    return value.is_string() ? std::optional(QString::fromStdString(value.get<std::string>())) : std::nullopt;
}

// A JSON number that is an integer exactly.
std::optional<qint64> remoteWholeNumber(const Json& value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        // 12.0 gives 12, while 12.5 and infinity give nothing. The bound stays just under 2^53
        // (about 9.007e15), up to which a double holds whole numbers exactly, and it keeps the
        // cast within range.
        const double number = value.get<double>();
        if (std::isfinite(number) && std::trunc(number) == number && std::abs(number) < 9.0e15)
            return qint64(number);
    }
    return std::nullopt;
}

// Length and order count as well as content. Attachments are not compared; remoteTurn fills them
// with an empty list.
bool sameRemoteTurns(const std::vector<EngineTurn>& a, const std::vector<EngineTurn>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const EngineTurn& x, const EngineTurn& y) {
        return x.id == y.id && x.prompt == y.prompt && x.fromPeer == y.fromPeer && x.state == y.state
            && x.queuedAt == y.queuedAt;
    });
}

// Returns whether the value changed, so a caller can gather the results with |= and announce them
// once.
template <typename T>
bool assignRemote(T& target, T value)
{
    if (target == value)
        return false;
    target = std::move(value);
    return true;
}

} // namespace

bool HarnessSession::sameRemoteRows(const std::vector<HarnessItem>& a, const std::vector<HarnessItem>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameRemoteRow);
}

// An entry without a text ID and text is dropped. The rest is rebuilt in the form the EngineTurn
// decoder reads, so the decoder checks the values; one it refuses also gives nullopt instead of
// failing the whole snapshot.
std::optional<EngineTurn> HarnessSession::remoteTurn(const Json& object, const QString& state)
{
    const auto id = remoteText(object.value("id", Json()));
    const auto text = remoteText(object.value("text", Json()));
    if (!id || !text)
        return std::nullopt;
    // fromPeer counts only as a real true. The boolean test comes first, so the lookup with [] is
    // reached only when the key exists, which a const object requires.
    Json turn = {{"id", *id},
                 {"prompt", *text},
                 {"attachments", Json::array()},
                 {"fromPeer", object.value("fromPeer", Json()).is_boolean() && object["fromPeer"].get<bool>()},
                 {"state", state}};
    // The host counts seconds since 1970, while the decoder is given the value converted by
    // referenceSeconds, so the raw number must not be passed through.
    if (const Json at = object.value("at", Json()); at.is_number())
        turn["queuedAt"] = referenceSeconds(fromUnixSeconds(at.get<double>()));
    try {
        return JsonDecoder(turn).decode<EngineTurn>();
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

// A snapshot may hold only some keys. A missing key leaves its field alone, while a key that is
// present with null can clear it; that is why many steps ask has() before reading. Each step
// compares before setting and notes a change in touched.
void HarnessSession::applyRemote(const Json& snapshot)
{
    if (!remoteLink || !snapshot.is_object())
        return;
    RemoteSessionLink& link = *remoteLink;
    const auto has = [&](const char* key) { return snapshot.contains(key); };
    // A missing key reads as null, so the type tests below simply fail for it.
    const auto at = [&](const char* key) { return snapshot.value(key, Json()); };
    bool touched = false;

    if (has("parent")) {
        const auto text = remoteText(at("parent"));
        touched |= assignRemote(parentID, text ? parseUuid(*text) : std::nullopt);
    }
    // A title given here wins over the host's until the host keeps the same.
    const std::optional<QString> hostTitle = remoteText(at("title"));
    const std::optional<QString> localTitle = link.localTitle(id, hostTitle);
    // With no title from either side the name stays, so a snapshot cannot clear it.
    if (const auto title = localTitle ? localTitle : hostTitle; title && title != m_name) {
        // The flag is up just while setName runs, so code reached from there can tell the host's
        // rename from one made here.
        applyingRemoteTitle = true;
        setName(title);
        applyingRemoteTitle = false;
        touched = true;
    }
    // This can turn the meeting mark on but not off: a later false, or a title without the prefix,
    // leaves it set.
    if ((at("meeting").is_boolean() && at("meeting").get<bool>())
        || (hostTitle && hostTitle->startsWith(QStringLiteral("Meet · "))))
        isMeeting = true;
    if (has("claudeSession")) {
        const auto session = remoteText(at("claudeSession"));
        if (session != m_claudeSessionID) {
            setClaudeSessionID(session);
            touched = true;
        }
    }
    if (has("kind")) {
        const auto text = remoteText(at("kind"));
        touched |= assignRemote(kind, text ? enumFromString<ThreadKind>(*text) : std::nullopt);
    }
    // An engine name this build does not know leaves the current engine in place.
    if (const auto engine = remoteText(at("engine")))
        if (const auto provider = enumFromString<HarnessProvider>(*engine))
            touched |= assignRemote(link.engine, *provider);
    // "profile": null stores a filled outer optional with nothing inside: the host has spoken and
    // names no account. The outer one stays empty until a snapshot carries the key.
    if (has("profile"))
        touched |= assignRemote(link.profile, std::optional<std::optional<QString>>(std::in_place, remoteText(at("profile"))));
    if (has("profileHome"))
        touched |= assignRemote(link.profileHome, remoteText(at("profileHome")));
    if (has("model")) {
        // A null model clears the link's model and leaves m_model as it was.
        const auto model = remoteText(at("model"));
        touched |= assignRemote(link.model, model);
        // A Codex or agy model name changes only the link's.
        if (const auto claude = model ? enumFromString<HarnessModel>(*model) : std::nullopt;
            claude && *claude != m_model) {
            setModel(*claude);
            touched = true;
        }
    }
    if (has("effort"))
        touched |= assignRemote(link.effort, remoteText(at("effort")));
    // "permission" changes nothing: every conversation runs with full access.
    if (const auto count = remoteWholeNumber(at("items")))
        touched |= assignRemote(link.itemCount, std::optional(*count));
    if (const auto count = remoteWholeNumber(at("turns")))
        touched |= assignRemote(link.turns, std::optional(*count));
    // An empty last line clears the preview, while a missing or non-text one keeps it.
    if (const auto last = remoteText(at("last")))
        touched |= assignRemote(link.preview, last->isEmpty() ? std::nullopt : last);
    if (at("createdAt").is_number())
        touched |= assignRemote(link.createdAt, std::optional(fromUnixSeconds(at("createdAt").get<double>())));
    if (at("activeAt").is_number())
        touched |= assignRemote(link.activeAt, std::optional(fromUnixSeconds(at("activeAt").get<double>())));
    if (at("busy").is_boolean()) {
        const bool busy = at("busy").get<bool>();
        if (busy != m_isBusy) {
            setBusy(busy);
            touched = true;
        }
        const SessionEnginePhase phase = busy ? SessionEnginePhase::running : SessionEnginePhase::idle;
        // Busy decides the phase only when the snapshot has no phase of its own. With both,
        // setting running here and the given phase below could change it twice on every report,
        // even a repeated one.
        if (!has("phase") && phase != m_enginePhase) {
            setEnginePhase(phase);
            touched = true;
        }
    }
    if (const auto phaseText = remoteText(at("phase")))
        if (const auto phase = enumFromString<SessionEnginePhase>(*phaseText); phase && *phase != m_enginePhase) {
            setEnginePhase(*phase);
            touched = true;
        }
    // A null error clears the one shown.
    if (has("error")) {
        const auto error = remoteText(at("error"));
        if (error != m_startupError) {
            setStartupError(error);
            touched = true;
        }
    }
    // An empty list clears the questions and a missing one keeps them. Entries that cannot be read
    // are dropped before the comparison.
    if (const Json list = at("userQuestions"); list.is_array()) {
        std::vector<UserQuestionRequest> questions;
        for (const Json& element : list)
            if (element.is_object())
                if (auto question = HarnessWire::questionFromWire(element))
                    questions.push_back(std::move(*question));
        // Questions are compared by ID and order, so the same IDs in the same order leave the
        // present list in place.
        const bool same = std::equal(questions.begin(), questions.end(), m_userQuestions.begin(), m_userQuestions.end(),
                                     [](const auto& a, const auto& b) { return a.id == b.id; });
        if (!same) {
            setUserQuestions(std::move(questions));
            touched = true;
        }
    }
    // Both lists take the same path. The tuple carries a pointer to the member so the loop can
    // replace it, and the state text becomes the state of each decoded turn.
    for (const auto& [key, state, target] :
         {std::tuple {"queued", "queued", &m_queuedTurns}, std::tuple {"uncertain", "uncertain", &m_uncertainTurns}}) {
        const Json list = at(key);
        if (!list.is_array())
            continue;
        std::vector<EngineTurn> turns;
        for (const Json& element : list)
            if (element.is_object())
                if (auto turn = remoteTurn(element, QString::fromLatin1(state)))
                    turns.push_back(std::move(*turn));
        if (!sameRemoteTurns(turns, *target)) {
            *target = std::move(turns);
            // The list is written directly and not through a setter, so the signal is sent here.
            Q_EMIT this->changed();
            touched = true;
        }
    }
    if (has("designTurnDiff")) {
        std::optional<DesignTurnDiff> diff = DesignTurnDiff::fromJsonObject(at("designTurnDiff"));
        if (diff != m_designTurnDiff) {
            setDesignTurnDiff(std::move(diff));
            touched = true;
        }
    }
    if (const Json report = at("report"); report.is_object())
        applyRemoteReport(report, true);
    if (touched)
        HarnessThreads::shared().bump();
    // Runs last and for every snapshot, changed or not, so the link sees the busy state and design
    // diff that this one brought.
    link.designDidBecomeIdle(*this);
}

// Adds the host's row or replaces the held row with the same ID in place. The host now has the
// row, so it is no longer pending here.
void HarnessSession::remoteUpsert(const HarnessItem& row)
{
    if (remoteLink)
        std::erase_if(remoteLink->pendingItems, [&](const HarnessItem& pending) { return pending.id() == row.id(); });
    const auto found = std::find_if(m_items.rbegin(), m_items.rend(),
                                    [&](const HarnessItem& present) { return present.id() == row.id(); });
    if (found == m_items.rend()) {
        appendItem(row);
        return;
    }
    // Turns the reverse position into an index. With five rows and a match at index 3, the
    // distance to rend is 4, and 4 - 1 gives 3.
    if (!sameRemoteRow(*found, row))
        updateItem(std::size_t(std::distance(found, m_items.rend()) - 1), [&](HarnessItem& present) { present = row; });
}

// Joins the host's newest rows to those held. False means the tail does not connect to any held
// row, or there is nothing to join, and nothing was changed. True means it was joined, even if no
// row differed.
bool HarnessSession::mergeRemoteTail(const std::vector<HarnessItem>& tail)
{
    if (!remoteLink || tail.empty())
        return false;
    // The joint is the last held row with the ID of the tail's first row; from there on the tail
    // replaces what is held.
    const auto joint = std::find_if(m_items.rbegin(), m_items.rend(),
                                    [&](const HarnessItem& row) { return row.id() == tail.front().id(); });
    if (joint == m_items.rend())
        return false;
    QSet<QString> tailIDs;
    for (const HarnessItem& row : tail)
        tailIDs.insert(row.id());
    std::vector<HarnessItem>& pending = remoteLink->pendingItems;
    // Pending rows found in the tail have reached the host and are dropped. The others are put
    // back after the tail.
    std::erase_if(pending, [&](const HarnessItem& row) { return tailIDs.contains(row.id()); });
    QSet<QString> pendingIDs;
    for (const HarnessItem& row : pending)
        pendingIDs.insert(row.id());
    std::vector<HarnessItem> merged;
    // joint.base() - 1 is the joint row itself, so the loop stops before it. With A B C D held, D
    // pending and a tail of C E, A and B are kept and the result is A B C E D. Skipping IDs found
    // in the tail or among the pending rows prevents doubles.
    for (auto row = m_items.begin(); row != joint.base() - 1; ++row)
        if (!tailIDs.contains(row->id()) && !pendingIDs.contains(row->id()))
            merged.push_back(*row);
    merged.insert(merged.end(), tail.begin(), tail.end());
    merged.insert(merged.end(), pending.begin(), pending.end());
    if (!sameRemoteRows(merged, m_items))
        setItems(std::move(merged));
    return true;
}

// A report without a known status is ignored whole. The repeated flag is for snapshots; with it
// false, an equal report counts as new.
void HarnessSession::applyRemoteReport(const Json& report, bool repeated)
{
    if (!remoteLink || !report.is_object() || report.empty())
        return;
    const auto statusText = remoteText(report.value("status", Json()));
    const auto status = statusText ? enumFromString<EngineWorkerReport::Status>(*statusText) : std::nullopt;
    if (!status)
        return;
    const QString summary = remoteText(report.value("summary", Json())).value_or(QString());
    const std::optional<QString> question = remoteText(report.value("question", Json()));
    const Json files = report.value("files", Json());
    // "files" may be a count or a list. The number 3 gives a count of 3; a list gives 0 here and
    // supplies the changed file names below. The count is kept on the link because the worker
    // report has just the names to compare.
    const qint64 fileCount = remoteWholeNumber(files).value_or(0);
    // A snapshot carries the last report again; only a new one counts.
    if (repeated && m_latestWorkerReport && m_latestWorkerReport->status == *status
        && m_latestWorkerReport->summary == summary && m_latestWorkerReport->unresolvedQuestion == question
        && remoteLink->reportedFileCount == fileCount && m_question == question)
        return;
    remoteLink->reportedFileCount = fileCount;
    EngineWorkerReport made;
    made.turnID = QUuid::createUuid();
    made.threadID = id;
    made.status = *status;
    made.summary = summary;
    made.changedFiles = stringArray(files).value_or(QStringList());
    made.unresolvedQuestion = question;
    m_latestWorkerReport = std::move(made);
    // A report without a question clears the one standing. The test above compares m_question too,
    // so a repeated report still restores a question that has changed here.
    setQuestion(question);
    HarnessThreads::shared().bump();
}

// Takes the turn off the queue at once, without waiting for the next snapshot. When editing, its
// prompt returns to the draft.
void HarnessSession::didCancelRemoteQueuedTurn(const EngineTurn& queuedTurn, bool editing)
{
    if (!remoteLink)
        return;
    // A copy: the caller may hand over an element of the list it leaves.
    const EngineTurn turn = queuedTurn;
    std::erase_if(m_queuedTurns, [&](const EngineTurn& queued) { return queued.id == turn.id; });
    Q_EMIT changed();
    HarnessThreads::shared().bump();
    if (!editing)
        return;
    // Pasted pieces are expanded into the text first, because their list is cleared below and the
    // draft could not be expanded afterwards. A draft "a" and a prompt "b" become "a", a blank
    // line, then "b"; an empty draft becomes just "b".
    const QString present = HarnessPastedText::expand(m_draft, m_pastedTexts);
    setDraft(present.isEmpty() ? turn.prompt : present + QStringLiteral("\n\n") + turn.prompt);
    m_pastedTexts.clear();
}

// Signals only when a turn was removed, so an unknown or already resolved ID redraws nothing.
void HarnessSession::didResolveRemoteTurn(const QUuid& turnID)
{
    if (std::erase_if(m_uncertainTurns, [&](const EngineTurn& turn) { return turn.id == turnID; }))
        Q_EMIT changed();
}

} // namespace mirovanti
