// The turns of the phone's chats: which engine and account a chat runs on,
// whether it resumes, the headless start, and the end of a turn.

#include "app/PhoneAPI/PhoneChatStore.h"

#include "app/Engines/EngineAvailability.h"
#include "app/Harness/Parts/OneShotEngine.h"
#include "app/Models/Project.h"
#include "app/Remote/PushCenter.h"
#include "core/Foundation/Error.h"
#include "core/Harness/HarnessText.h"

namespace mirovanti {

namespace {

constexpr qsizetype retitleCharacters = 60;
constexpr qsizetype runnerAlertCharacters = 240;

// The last line of a failure text with more than spaces and tabs on it, as it stands.
std::optional<QString> lastWordyLine(const QString& text)
{
    // Searched from the end: for "trace\nlimit reached\n  " the blank last line is passed over and
    // "limit reached" is returned.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (std::any_of(line->begin(), line->end(), [](QChar c) { return c != u' ' && c != u'\t'; }))
            return *line;
    return std::nullopt;
}

} // namespace

// False means nothing was recorded: the text is blank, a turn is running, or the chat or its
// project is unknown. True means the message is in the chat, even if the engine then fails to
// start; that shows up as an error message.
bool PhoneChatStore::send(const QString& text, const QUuid& chat)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || m_running.contains(chat))
        return false;
    Conversation* found = find(chat);
    if (!found)
        return false;
    const std::optional<Project> project = m_services.lookupProject(found->projectID);
    if (!project)
        return false;
    append({ QUuid::createUuid(), ChatMessage::Role::user, trimmed, m_services.clock.now() }, chat);
    // Only the default title is replaced, so a title given at creation stays.
    if (Conversation* titled = find(chat); titled && titled->title == QLatin1String("New chat"))
        titled->title = text::leadingCharacters(trimmed, retitleCharacters);
    run(trimmed, chat, *project);
    return true;
}

void PhoneChatStore::run(const QString& text, const QUuid& chatID, const Project& project)
{
    Conversation* chat = find(chatID);
    if (!chat)
        return;
    // A chat that has a session, or an id chosen for one, stays on its engine, because the context
    // lives in that engine's session. Other chats follow the project's preferred role.
    const bool pinned = chat->sessionStarted || chat->cliSessionID;
    const std::optional<HarnessProvider> pinnedEngine
        = pinned ? enumFromString<HarnessProvider>(chat->provider) : std::nullopt;
    const std::optional<ThreadRole> preferred = pinned
        ? (pinnedEngine ? std::optional(EngineAvailability::defaultRole(*pinnedEngine, std::nullopt)) : std::nullopt)
        : OneShotEngine::preferred(project);
    QMap<HarnessProvider, QUuid> profiles = OneShotEngine::profiles(project);
    // The account the chat last ran on overrides the project's choice, since its session belongs
    // to that account.
    if (pinnedEngine && chat->profileID)
        profiles.insert(*pinnedEngine, *chat->profileID);
    const EngineAvailability::Resolution resolution
        = EngineAvailability::shared().resolve(preferred, std::nullopt, project.id, profiles, true, true, false);
    // No turn has been registered yet, so an error message is enough and finish() is not needed.
    if (!resolution.selection) {
        appendError(resolution.message().value_or(QStringLiteral("Engine unavailable.")), chatID);
        return;
    }
    const EngineAvailability::Selection& selection = *resolution.selection;
    const HarnessProvider engine = selection.role.provider;
    chat = find(chatID);
    // The resolver may pick another engine than the pinned one. The old session id means nothing
    // there, so it is dropped and the chat says that the context is lost.
    if (pinned && toString(engine) != chat->provider) {
        chat->cliSessionID.reset();
        chat->sessionStarted = false;
        append({ QUuid::createUuid(), ChatMessage::Role::assistant,
                 QStringLiteral("continued on ") + label(engine) + QStringLiteral("; earlier context not carried over"),
                 m_services.clock.now() },
               chatID);
        chat = find(chatID);
    }
    chat->provider = toString(engine);
    chat->profileID = selection.profileID;

    SpawnArgs args;
    // An id alone is not enough: a Claude id chosen for a start that never produced an event is
    // replaced by a fresh one.
    if (chat->sessionStarted && chat->cliSessionID) {
        args.resume = chat->cliSessionID;
    } else if (engine == HarnessProvider::claude) {
        // Named before the engine's first event, so the next turn can resume it.
        args.sessionID = uuidText(QUuid::createUuid());
        chat->cliSessionID = args.sessionID;
    } else {
        // The other engines choose their own id, which consume() stores from their first event.
        chat->cliSessionID.reset();
    }
    args.provider = toString(engine);
    args.profileID = selection.profileID;
    args.model = selection.role.model;
    args.cwd = project.path;
    args.permissionMode = QStringLiteral("bypassPermissions");
    args.initialPrompt = text;
    args.allowedTools = { QStringLiteral("Bash"), QStringLiteral("Read"), QStringLiteral("Write"),
                          QStringLiteral("Edit"), QStringLiteral("Glob"), QStringLiteral("Grep") };

    const QUuid turn = QUuid::createUuid();
    // Taken after the user's message and any switch note, so only what the engine adds counts as
    // this turn's output. The turn must be registered before spawn, as lines may arrive before
    // spawn returns.
    m_turnStart.insert(chatID, qsizetype(chat->messages.size()));
    m_turns.insert(chatID, turn);
    m_running.insert(chatID);
    broadcastState(chatID);
    // The callback can outlive the store; the weak pointer is tested before this is touched.
    const std::weak_ptr<void> alive = m_alive;
    try {
        const QUuid session = m_services.spawn(args, [this, alive, chatID, turn, engine](const QString& line) {
            if (!alive.expired())
                consume(line, chatID, turn, engine);
        });
        // If the turn ended while spawn was still at work, finish() or cancel() found no session
        // to stop, so it is stopped here.
        if (m_turns.value(chatID) == turn)
            m_sessions.insert(chatID, session);
        else
            m_services.stop(session);
    } catch (const Error& failure) {
        // The turn was already ended by an event, so the failure is not reported a second time.
        if (m_turns.value(chatID) != turn)
            return;
        appendError(QStringLiteral("Couldn't start the agent: ") + failure.message(), chatID);
        finish(chatID, 1, failure.message());
    }
}

// Ends a turn with a status of 0 for success; the failure text is used only when the turn gave no
// answer. The turn's entries go first, so whatever stopping the session still emits is ignored by
// consume().
void PhoneChatStore::finish(const QUuid& chatID, int status, const QString& failure)
{
    m_turns.remove(chatID);
    m_running.remove(chatID);
    if (m_sessions.contains(chatID))
        m_services.stop(m_sessions.take(chatID));
    broadcastState(chatID);
    save();
    const Conversation* chat = conversation(chatID);
    if (!chat)
        return;
    // A turn that ends on a steps message is not answered, even if reply text came before the
    // steps.
    const bool answered = qsizetype(chat->messages.size()) > turnStart(chatID) && !chat->messages.empty()
        && (chat->messages.back().role == ChatMessage::Role::assistant
            || chat->messages.back().role == ChatMessage::Role::error);
    // Status 0 without an answer adds nothing. With status 1 and an empty failure the text is "The
    // agent exited with code 1 without answering." It reaches the disk by the delayed save, as
    // save() above has already run.
    if (!answered && status != 0)
        appendError(lastWordyLine(failure).value_or(
                        QStringLiteral("The agent exited with code %1 without answering.").arg(status)),
                    chatID);
    chat = conversation(chatID);
    // Nothing came after the user's own message, so there is nothing to notify about.
    if (chat->messages.empty() || chat->messages.back().role == ChatMessage::Role::user)
        return;
    const std::optional<Project> project = m_services.lookupProject(chat->projectID);
    m_services.push().notify(uuidText(chatID),
                             (project ? project->name : QStringLiteral("Mirovanti")) + QStringLiteral(" · ") + chat->title,
                             text::leadingCharacters(chat->messages.back().text, runnerAlertCharacters));
}

} // namespace mirovanti
