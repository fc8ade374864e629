/*
 * Runs a chat over one agent process at a time. start() settles the engine, profile and
 * conversation to resume, then spawns; send() writes to the live process or goes back through
 * start() with the arguments kept from the last spawn. Output lines come back through the receiver
 * into consume(). Each session enters a shared list while it lives, and the static reclaim walks
 * that list to release idle processes, saving the conversation id first so that the next start can
 * resume it.
 */
#include "app/Agent/BrisentaAgentSession.h"

#include "app/Engines/EngineAvailability.h"
#include "core/Brisenta/EngineConversationID.h"

#include <QPointer>
#include <algorithm>

namespace mirovanti {

namespace {

// Holds plain pointers and owns none of them: the constructor adds a session and the destructor
// takes it out. The function-local static is built on first use, so a session made early still
// finds it.
std::vector<BrisentaAgentSession*>& liveSessions()
{
    static std::vector<BrisentaAgentSession*> sessions;
    return sessions;
}

} // namespace

BrisentaAgentSession::BrisentaAgentSession(QObject* parent)
    : BrisentaChat(parent)
    , spawner([](const SpawnArgs& args, BrisentaAgent::Receiver onEvent) {
        return BrisentaAgent::shared().spawn(args, std::move(onEvent));
    })
{
    liveSessions().push_back(this);
}

BrisentaAgentSession::~BrisentaAgentSession()
{
    // Only the list entry goes here. The process is not killed, which is why an owner calls stop()
    // before dropping the session.
    std::erase(liveSessions(), this);
}

const std::vector<BrisentaAgentSession*>& BrisentaAgentSession::instances()
{
    return liveSessions();
}

void BrisentaAgentSession::reclaimIdleProcesses(const QDateTime& now)
{
    // A copy: a release may end with a session's owner dropping it.
    std::vector<QPointer<BrisentaAgentSession>> sessions(liveSessions().begin(), liveSessions().end());
    // A QPointer turns null when its object is destroyed, so a session dropped by an earlier
    // release in this loop is skipped.
    for (const QPointer<BrisentaAgentSession>& session : sessions)
        if (session)
            session->reclaimIdleProcess(now);
}

void BrisentaAgentSession::addUserRow(const QString& text)
{
    append({.id = freshID(), .kind = BrisentaItem::Kind::userMessage, .text = text});
    setBusy(true);
}

void BrisentaAgentSession::start(SpawnArgs args, const QString& prompt)
{
    // With a live process the new `args` are ignored; another model or profile counts only after
    // that process has ended.
    if (sessionID()) {
        send(prompt);
        return;
    }
    // The row and the busy state come before the engine is settled, so each failing exit below has
    // to clear busy again.
    addUserRow(prompt);
    const HarnessProvider engine =
        enumFromString<HarnessProvider>(args.provider).value_or(HarnessProvider::claude);
    const ThreadRole preferred {engine,
                                args.model ? *args.model : EngineAvailability::defaultRole(engine, std::nullopt).model,
                                QString()};
    QMap<HarnessProvider, QUuid> profiles;
    if (args.profileID)
        profiles.insert(engine, *args.profileID);
    EngineAvailability& availability = EngineAvailability::shared();
    // A side chat never moves to another engine on its own.
    const EngineAvailability::Resolution resolution =
        availability.resolve(preferred, std::nullopt, std::nullopt, profiles, false, true, false);
    if (!resolution.selection) {
        setBusy(false);
        const std::optional<QString> message = resolution.message();
        note(message && !message->isEmpty() ? *message : QStringLiteral("No engine available."),
             BrisentaItem::Tone::stderr_);
        return;
    }
    const EngineAvailability::Selection& selection = *resolution.selection;
    // The caller's command is kept only if it is not empty and the selection stayed on the
    // requested engine. Otherwise the selected engine's known executable replaces it, or it stays
    // unset when no status matches.
    if (!args.command || args.command->isEmpty() || selection.role.provider != engine) {
        args.command.reset();
        for (const EngineStatus& status : availability.statuses(std::nullopt, true))
            if (status.provider == selection.role.provider)
                args.command = status.executable;
    }
    args.profileID = selection.profileID;

    if (resuming()) {
        // An id of another engine, or of a form its engine never gives, starts afresh.
        if (resumeProvider() == args.provider && isEngineConversationID(selection.role.provider, *resuming())) {
            args.resume = resuming();
        } else {
            args.resume.reset();
            setResuming(std::nullopt, std::nullopt);
            setClaudeSessionID(std::nullopt);
            note(QStringLiteral("Starting a fresh conversation with %1.").arg(label(selection.role.provider)),
                 BrisentaItem::Tone::info);
        }
    }
    setProvider(args.provider);
    // Stored before the prompt goes in, so a later restart through send() carries its own text and
    // does not repeat this one. It is also stored before the spawn, so send() can try again after
    // a spawn that throws.
    m_lastSpawnArgs = args;
    args.initialPrompt = prompt;

    // The receiver can outlive the session; lines that arrive after its destruction are dropped.
    const QPointer<BrisentaAgentSession> self(this);
    try {
        setSessionID(spawner(args, [self](const QString& line) {
            if (self)
                self->consume(line);
        }));
    } catch (const std::exception& error) {
        setBusy(false);
        note(QString::fromUtf8(error.what()), BrisentaItem::Tone::stderr_);
    }
}

void BrisentaAgentSession::send(const QString& text)
{
    if (const std::optional<QUuid> live = sessionID()) {
        addUserRow(text);
        BrisentaAgent::shared().write(*live, text);
        return;
    }
    // start() takes its arguments by value, so it can overwrite m_lastSpawnArgs while working on
    // the copy.
    if (m_lastSpawnArgs)
        start(*m_lastSpawnArgs, text);
}

void BrisentaAgentSession::stop()
{
    BrisentaAgent& broker = BrisentaAgent::shared();
    // The exchange empties the set before the first kill, so a nested call to stop() would not
    // kill the same ids again.
    for (const QUuid& retired : std::exchange(m_retiredProcessIDs, {}))
        broker.kill(retired, false);
    if (const std::optional<QUuid> live = sessionID()) {
        broker.kill(*live, false);
        setSessionID(std::nullopt);
        setBusy(false);
    }
}

void BrisentaAgentSession::reset()
{
    stop();
    forgetConversation();
    // With no stored arguments, send() does nothing until the next start().
    m_lastSpawnArgs.reset();
}

bool BrisentaAgentSession::reclaimIdleProcess(const QDateTime& now)
{
    // secsTo counts whole seconds: 899 keeps the process, 900 lets the checks go on. Without a
    // conversation id there would be nothing to resume, so such a process is kept.
    if (isBusy() || lastActivity().secsTo(now) < idleRelease || !sessionID() || !claudeSessionID())
        return false;
    BrisentaAgent& broker = BrisentaAgent::shared();
    const QUuid live = *sessionID();
    if (!broker.canReleaseIdle(live))
        return false;
    const auto& rows = items();
    // Searching from the end finds the latest assistant row, whatever rows of other kinds follow
    // it. Trimming lets "Go on? " with trailing space still count as a question; a chat with no
    // assistant row passes.
    const auto answer = std::find_if(rows.rbegin(), rows.rend(),
                                     [](const BrisentaItem& item) { return item.kind == BrisentaItem::Kind::assistant; });
    // An agent whose last word is a question waits for an answer.
    if (answer != rows.rend() && answer->text.trimmed().endsWith(QLatin1Char('?')))
        return false;
    // The id and its engine are saved before the kill, because start() resumes only when both
    // still fit.
    setResuming(claudeSessionID(), provider());
    m_retiredProcessIDs.insert(live);
    broker.kill(live, true);
    return true;
}

} // namespace mirovanti
