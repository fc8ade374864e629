/*
 * Turns the points of a conversation's turn into notifications posted to the paired phones. ended
 * picks a kind and a text and passes them to emitAlert, which filters them and parks the survivor
 * in m_pending under a ticket. A timer then calls deliver, which reads the conversation afresh and
 * starts send, and send works through the phones one after another. A conversation holds at most
 * one alert, so a newer one takes the older one's place. began has to run at the start of a turn,
 * because it clears the events that m_gate would otherwise treat as duplicates.
 */
#include "app/Remote/PhonePush.h"

#include "app/Remote/PhoneConversationAccess.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/HostFutures.h"
#include "core/Remote/PhoneLog.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace mirovanti {

namespace {

// The words used in the log lines. The return after the switch covers a value outside the enum.
const char* kindName(PhonePush::Kind kind)
{
    switch (kind) {
    case PhonePush::Kind::waiting: return "waiting";
    case PhonePush::Kind::finished: return "finished";
    case PhonePush::Kind::error: return "error";
    case PhonePush::Kind::blocked: return "blocked";
    }
    return "waiting";
}

// Counts code points, not UTF-16 units, so a cut can't split a surrogate pair: an emoji outside
// the basic plane counts as one here, though QString stores it as two.
QString firstScalars(const QString& text, qsizetype count)
{
    const QList<uint> scalars = text.toUcs4();
    if (scalars.size() <= count)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), count);
}

bool isPunctuationOrSpace(QChar c) { return c.isPunct() || c.isSpace(); }

} // namespace

// The first use of a chat creates its empty set, so a chat that never went through began still
// works.
bool PhonePushGate::insert(const QString& chat, const QString& event)
{
    QSet<QString>& events = seen[chat];
    if (events.contains(event))
        return false;
    events.insert(event);
    return true;
}

// A chat that has sent nothing waits 0 s. One that sent 10 s ago waits 30 - 10 = 20 s, and after
// 30 s or more the result is held at 0 instead of going negative.
double PhonePushGate::delay(const QString& chat, qint64 nowMs) const
{
    const auto last = sent.constFind(chat);
    if (last == sent.cend())
        return 0;
    const double elapsed = double(nowMs - *last) / 1000.0;
    return std::max(0.0, PhonePush::spacingMs / 1000.0 - elapsed);
}

PhonePush& PhonePush::shared()
{
    static PhonePush push(Defaults::standard(), PhoneCaller::shared());
    return push;
}

// A switch that was never stored counts as on, so alerts work before the settings are first saved.
PhonePush::PhonePush(Defaults& defaults, PhoneCaller& caller, TimerClock clock, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_caller(caller)
    , m_clock(std::move(clock))
    , m_enabled(defaults.storedBool(enabledKey).value_or(true))
    , m_waiting(defaults.storedBool(waitingKey).value_or(true))
    , m_finished(defaults.storedBool(finishedKey).value_or(true))
    , m_errors(defaults.storedBool(errorsKey).value_or(true))
{
}

// Stores all four values and emits changed even when none of them differs from before.
void PhonePush::setSwitches(bool enabled, bool waiting, bool finished, bool errors)
{
    m_enabled = enabled;
    m_waiting = waiting;
    m_finished = finished;
    m_errors = errors;
    save();
}

void PhonePush::save()
{
    m_defaults.setValue(enabledKey, m_enabled);
    m_defaults.setValue(waitingKey, m_waiting);
    m_defaults.setValue(finishedKey, m_finished);
    m_defaults.setValue(errorsKey, m_errors);
    Q_EMIT changed();
}

// The main switch overrules the others. A blocked alert has no switch of its own and passes when
// either waiting or errors is on.
bool PhonePush::allows(Kind kind) const
{
    if (!m_enabled)
        return false;
    switch (kind) {
    case Kind::waiting: return m_waiting;
    case Kind::finished: return m_finished;
    case Kind::error: return m_errors;
    case Kind::blocked: return m_waiting || m_errors;
    }
    return false;
}

QString PhonePush::chatKey(const QUuid& conversation) { return uuidText(conversation); }

// Eight characters of the chat key are enough to match the lines of one conversation and keep them
// short.
void PhonePush::log(Kind kind, const QString& chat, const QString& rest) const
{
    PhoneLog::write(QStringLiteral("push ") + QLatin1String(kindName(kind)) + QStringLiteral(" chat=") + chat.left(8)
                    + QLatin1Char(' ') + rest);
}

void PhonePush::emitAlert(const QUuid& conversation, Kind kind, const QString& event, const QString& body)
{
    Q_EMIT alert(conversation, kind, event, body);
    const QString chat = chatKey(conversation);
    // emitAlert checks this now and deliver checks it again, since the switches can change while
    // the alert is held.
    if (!allows(kind))
        return log(kind, chat, QStringLiteral("skipped: off in settings"));
    const PhoneConversationAccess* conversations = PhoneConversationAccess::installed();
    const std::optional<PhoneConversation> read = conversations ? conversations->conversation(conversation) : std::nullopt;
    if (!read)
        return;
    if (read->isHiddenBrowserSession)
        return log(kind, chat, QStringLiteral("skipped: hidden browser session"));
    if (!m_caller.api())
        return log(kind, chat, QStringLiteral("skipped: call worker not set up"));
    // This check comes last because it records the event. An alert skipped above for a switch or a
    // lacking worker stays unrecorded, so the same event can still go out later in the turn.
    if (!m_gate.insert(chat, event))
        return log(kind, chat, QStringLiteral("skipped: duplicate in this turn"));

    // The longer of the two waits wins, in milliseconds. With the last alert 10 s ago it is 20000;
    // with it 29.9 s ago the spacing asks for about 100, so holdMs makes it 300.
    const qint64 hold
        = std::max<qint64>(qint64(m_gate.delay(chat, m_clock.now().toMSecsSinceEpoch()) * 1000.0), holdMs);
    // The ticket ties a wake-up to the alert it was set for. If alert 7 is replaced by alert 8, a
    // wake-up that still carries 7 finds 8 in m_pending and does nothing.
    const quint64 ticket = ++m_lastTicket;
    m_pending.insert(chat, { ticket, Held { kind, body } });
    // The guarded pointer lets a wake-up that outlives this object pass without touching it.
    m_holds.insert(chat, m_clock.after(std::chrono::milliseconds(hold), [self = QPointer<PhonePush>(this), conversation, ticket] {
        if (self)
            self->deliver(conversation, ticket);
    }));
}

void PhonePush::began(const QUuid& conversation)
{
    const QString chat = chatKey(conversation);
    // An alert from the turn before is dropped unsent; its wake-up later finds no entry and
    // returns.
    m_pending.remove(chat);
    // Only the events seen are cleared. The time of the last alert stays in the gate, so the
    // spacing also holds from one turn to the next.
    m_gate.seen.insert(chat, {});
}

// The order of the cases decides which single alert a turn gives: a failure comes before a
// question, and a question before completion. A conversation with a parent gives no alert for
// plain completion, and a cancelled turn gives none at all.
void PhonePush::ended(const QUuid& conversation, bool cancelled, bool failed)
{
    const PhoneConversationAccess* conversations = PhoneConversationAccess::installed();
    const std::optional<PhoneConversation> read = conversations ? conversations->conversation(conversation) : std::nullopt;
    if (!read || cancelled)
        return;
    const bool blocked = read->isBlocked();
    // Prefers the conversation's own question, then the one its latest worker report left
    // unresolved, then a fixed sentence. The text also becomes part of the event name, so
    // repeating a question in one turn is a duplicate while a different question is a new event.
    const QString text = read->question.value_or(
        (read->latestWorkerReport ? read->latestWorkerReport->unresolvedQuestion : std::nullopt)
            .value_or(QStringLiteral("This thread needs an answer.")));
    if (failed)
        emitAlert(conversation, Kind::error, QStringLiteral("failed"),
                  read->startupError.value_or(QStringLiteral("Agent stopped before completing its turn.")));
    else if (read->question || blocked)
        emitAlert(conversation, blocked ? Kind::blocked : Kind::waiting, QStringLiteral("question:") + text, text);
    else if (!read->parentID)
        emitAlert(conversation, Kind::finished, QStringLiteral("completed"),
                  read->lastReply.value_or(QStringLiteral("Session finished.")));
}

void PhonePush::deliver(const QUuid& conversation, quint64 ticket)
{
    const QString chat = chatKey(conversation);
    // Both a missing entry and a foreign ticket mean that this wake-up has nothing left to
    // deliver.
    const auto held = m_pending.constFind(chat);
    if (held == m_pending.cend() || held->first != ticket)
        return; // replaced, or a new turn began
    // Copied before the removal, which ends the life of the entry that held points to.
    const Held alert = held->second;
    m_pending.remove(chat);
    const PhoneConversationAccess* conversations = PhoneConversationAccess::installed();
    const std::optional<PhoneConversation> read = conversations ? conversations->conversation(conversation) : std::nullopt;
    if (!read)
        return;
    // Fetched again here, and this same copy then serves the whole round of phones.
    const std::optional<PhoneCaller::WorkerAPI> worker = m_caller.api();
    if (!allows(alert.kind) || !worker)
        return log(alert.kind, chat, QStringLiteral("skipped after delay: off or no worker"));
    // A question may have been answered during the hold, up to 30 s when alerts are spaced.
    // Finished and error alerts describe something that has already happened, so they skip this
    // test.
    if ((alert.kind == Kind::waiting || alert.kind == Kind::blocked)
        && !(read->question || read->asksUser || read->refusedByPermissions != 0 || read->isBlocked()))
        return log(alert.kind, chat, QStringLiteral("skipped: answered before it went out"));

    // The folder name stands in when no store is open or the store doesn't know the project;
    // otherwise the project's own name replaces it.
    QString project = QFileInfo(read->projectPath).fileName();
    if (const ProjectStore* store = ProjectStore::current()) {
        const auto& projects = store->projects();
        const auto found = std::find_if(projects.begin(), projects.end(),
                                        [&](const Project& candidate) { return candidate.id == read->projectID; });
        if (found != projects.end())
            project = found->name;
    }
    // The conversation's title is added only when it has a parent.
    const std::optional<QString> thread = read->parentID ? std::optional(read->title) : std::nullopt;
    // brief limits the text to 100 visible characters, but one such character may consist of
    // several code points, so firstScalars sets a second, firm bound on what is posted.
    const Json body = { { "title", firstScalars(title(alert.kind, project, thread), 160).toStdString() },
        { "body", firstScalars(brief(alert.body, 100), 180).toStdString() },
        { "project", uuidText(read->projectID).toStdString() }, { "conversation", chat.toStdString() } };
    // The spacing counts from here, before any phone has answered, so a failed delivery also
    // delays this conversation's next alert.
    m_gate.sent.insert(chat, m_clock.now().toMSecsSinceEpoch());
    std::vector<PairedPhone> phones = m_caller.devices();
    // Phones without a callKey are left out. If none remain, send returns at once.
    std::erase_if(phones, [](const PairedPhone& phone) { return !phone.callKey; });
    send(chat, alert.kind, *worker, std::move(phones), 0, body);
}

// Posts to the phone at index and calls itself with the next index once the answer is in, so there
// is one request at a time. The list and the alert are copied into the continuation because the
// caller's are gone by then.
void PhonePush::send(const QString& chat, Kind kind, const PhoneCaller::WorkerAPI& worker,
                     std::vector<PairedPhone> phones, std::size_t index, const Json& alert)
{
    if (index >= phones.size())
        return;
    const QString phone = uuidText(phones[index].id);
    // The continuation takes the future itself, not its value, so that a failed request also
    // arrives here and the chain goes on.
    worker.send("POST", QStringLiteral("notify/") + phone, alert)
        .then(this, [this, chat, kind, worker, phones, index, alert, phone](QFuture<QByteArray> done) {
            const QString head = QStringLiteral("phone=") + phone.left(8);
            try {
                const QByteArray answer = awaitHostResult(done);
                // With exceptions turned off in the parser, bad JSON comes back as a discarded
                // value; the throw below sends it to the same handler as a failed request.
                const Json json = Json::parse(answer.begin(), answer.end(), nullptr, false);
                if (json.is_discarded())
                    throw Error(QStringLiteral("The call worker's answer is not JSON."));
                const auto sent = json.is_object() ? json.find("sent") : json.end();
                // Only a JSON object whose sent is the boolean true counts as success. A missing
                // field, a number or a string is treated as a refusal.
                if (json.is_object() && sent != json.end() && sent->is_boolean() && sent->get<bool>()) {
                    m_lastError.reset();
                    log(kind, chat, head + QStringLiteral(" sent"));
                } else {
                    m_lastError = QStringLiteral("The phone has no alert token or APNs refused the notification.");
                    log(kind, chat, head + QStringLiteral(" refused: no alert token or APNs"));
                }
            } catch (...) {
                m_lastError = QStringLiteral("The notification could not reach the call worker.");
                log(kind, chat, head + QStringLiteral(" failed: ") + PhoneCaller::describe(std::current_exception()));
            }
            Q_EMIT changed();
            // Reached after success, refusal and failure alike, so one unreachable phone doesn't
            // keep the alert from the next.
            send(chat, kind, worker, phones, index + 1, alert);
        });
}

QString PhonePush::title(Kind kind, const QString& project, const std::optional<QString>& thread)
{
    QString label;
    switch (kind) {
    case Kind::waiting: label = QStringLiteral("\u2753 Needs your answer"); break;
    case Kind::finished: label = QStringLiteral("\u2713 Done"); break;
    case Kind::error: label = QStringLiteral("\u26A0\uFE0F Failed"); break;
    case Kind::blocked: label = QStringLiteral("\u26D4 Blocked"); break;
    }
    QStringList parts { label, project };
    if (thread)
        parts << *thread;
    return parts.join(QStringLiteral(" \u00B7 "));
}

// With a limit of 9, "Hello, big world" is first cut to "Hello, bi", then back to the last space,
// giving "Hello,", and then loses the comma, giving "Hello…". The ellipsis comes on top of the
// limit.
QString PhonePush::brief(const QString& text, int limit)
{
    static const QRegularExpression link(QStringLiteral(R"(\[([^\]]*)\]\([^)]*\))"));
    static const QRegularExpression marks(QStringLiteral(R"((?m)^\s*(#{1,6}|>|[-*+]|\d+[.)])\s+)"));
    static const QRegularExpression emphasis(QStringLiteral(R"([*_`~|]+)"));
    static const QRegularExpression blanks(QStringLiteral(R"(\s+)"));
    QString line = text;
    line.replace(link, QStringLiteral("\\1"));
    // Has to run while the line breaks are still there, because headings, quotes and list marks
    // are recognised at the start of a line. The split below removes the breaks.
    line.replace(marks, QString());
    line.replace(emphasis, QString());
    line = line.split(blanks, Qt::SkipEmptyParts).join(QLatin1Char(' '));

    // Counts what a reader sees as one character, so a letter with its combining accent or a
    // joined emoji is never cut in the middle.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    int count = 0;
    qsizetype end = 0;
    while (graphemes.toNextBoundary() != -1) {
        ++count;
        end = graphemes.position();
        if (count == limit)
            break;
    }
    // A text of exactly limit characters also ends the loop by count, so the second test is what
    // returns it whole.
    if (count < limit || end == line.size())
        return line;
    QString cut = line.left(end);
    // Text without a space, such as one long word, keeps the cut in the middle of the word.
    if (const qsizetype space = cut.lastIndexOf(QLatin1Char(' ')); space >= 0)
        cut.truncate(space);
    qsizetype start = 0;
    qsizetype stop = cut.size();
    while (start < stop && isPunctuationOrSpace(cut[start]))
        ++start;
    while (stop > start && isPunctuationOrSpace(cut[stop - 1]))
        --stop;
    return cut.mid(start, stop - start) + QStringLiteral("\u2026");
}

} // namespace mirovanti
