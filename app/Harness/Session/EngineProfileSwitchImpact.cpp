/*
 * Works out what moving a project's conversations to another account would do, and puts that into
 * words for the question asked beforehand. project() and designEngine() read the state of the
 * sessions without changing it and return either an impact or none, where none means there is
 * nothing to ask. The impact is a plain value holding a kind of continuation and some counts.
 * message(), scopeMessage() and projectButton() build their texts from that value alone, so the
 * wording matches the state at the time the impact was taken, even if a turn ends meanwhile.
 */
#include "app/Harness/Session/EngineProfileSwitchImpact.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Parts/SessionProfileSwitch.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Sessions/EngineProfileHomes.h"

namespace mirovanti {

namespace {

QString impactEngineName(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude: return QStringLiteral("Claude");
    case HarnessProvider::codex: return QStringLiteral("Codex");
    case HarnessProvider::gemini: return QStringLiteral("Gemini");
    }
    return {};
}

QString counted(int count, const QString& singular, const QString& plural)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? singular : plural);
}

} // namespace

// The cases are tried in order: a remote project, then a local shown conversation with something
// to lose, then the other conversations alone. The counts are taken first, because the later cases
// all carry them along.
std::optional<EngineProfileSwitchImpact> EngineProfileSwitchImpact::project(HarnessProvider provider,
                                                                             const Project& project)
{
    const HarnessSession* shown = HarnessSession::existing(project.id);
    const std::vector<HarnessSession*> moving = HarnessSession::profileMoveCandidates(provider, project);
    EngineProfileSwitchImpact impact;
    for (const HarnessSession* conversation : moving) {
        // With no shown conversation `shown` is null, so each candidate counts as another one.
        // `waiting` also counts the shown conversation when it is a busy candidate, so it can be
        // larger than `others`.
        if (conversation != shown)
            ++impact.others;
        if (conversation->isBusy())
            ++impact.waiting;
    }
    const bool onEngine = shown && shown->provider() == provider;
    // For a project on a host only the shown conversation decides. If it runs on another engine,
    // or has not been created on the host yet, there is no question, whatever `others` has
    // counted.
    if (project.hostID) {
        if (!onEngine || !shown->remoteLink || !shown->remoteLink->created)
            return std::nullopt;
        const RemoteSessionBinding* connection = shown->remoteLink->connection();
        using Kind = RemoteSessionBinding::CapabilityState::Kind;
        const auto state = connection ? connection->capabilities() : RemoteSessionBinding::CapabilityState {};
        // A missing connection or a capability list not yet known counts as able to move. Only a
        // known list without the name leads to `remoteUpdate`, and then the running turn is not
        // stopped, since the conversation stays where it is.
        const bool moves = !connection || state.kind == Kind::unknown
            || (state.kind == Kind::known && state.names.contains(QStringLiteral("session-profile-switch")));
        impact.continuation = moves ? Continuation::native : Continuation::remoteUpdate;
        impact.stopsRunningTurn = moves && shown->isBusy();
        return impact;
    }
    // An empty conversation still counts here when a turn is running or queued. Browser and design
    // agents fall through to the cases below, as does a conversation on another engine.
    if (onEngine && !shown->isBrowserAgent() && !shown->isDesignAgent
        && (!shown->items().empty() || shown->isBusy() || !shown->queuedTurns().empty())) {
        const bool summary = SessionProfileSwitch::predictsSummary(
            provider, shown->cliID(provider),
            EngineSessionHomes::home(provider, shown->launchProfileID(provider)), shown->profileSessionPath());
        impact.continuation = summary ? Continuation::summary : Continuation::native;
        impact.stopsRunningTurn = shown->isBusy();
        return impact;
    }
    if (moving.empty())
        return std::nullopt;
    impact.continuation = Continuation::defaultOnly;
    // Happens when the shown conversation is the only candidate but did not qualify above, for
    // example because it is empty. With nobody else to move there is no choice to offer.
    if (impact.others == 0)
        return std::nullopt;
    return impact;
}

std::optional<EngineProfileSwitchImpact> EngineProfileSwitchImpact::designEngine(const HarnessSession& session)
{
    // Queued turns count like a running one: a conversation without items but with one queued turn
    // still gets the question, with the sentence about cancellation.
    const bool pending = session.isBusy() || !session.queuedTurns().empty();
    if (session.items().empty() && !pending)
        return std::nullopt;
    EngineProfileSwitchImpact impact;
    impact.continuation = Continuation::unchanged;
    impact.explanation = QStringLiteral("This starts a new session on this account. Your current conversation will be "
                                        "cleared from this session and will not appear as a separate entry in "
                                        "Sessions.");
    if (pending)
        impact.explanation += QStringLiteral(" Running and queued turns will be canceled.");
    return impact;
}

QString EngineProfileSwitchImpact::message(const QString& profileName) const
{
    // Starts with a space because it is appended to a finished sentence. Only the `native` and
    // `summary` texts take it, as the conversation moves in those two.
    const QString stops = stopsRunningTurn ? QStringLiteral(" A running turn will stop.") : QString();
    switch (continuation) {
    case Continuation::unchanged:
        return explanation;
    case Continuation::native:
        return QStringLiteral("This conversation continues on the %1 account. The next reply may use more of your "
                              "limit.")
                   .arg(profileName)
            + stops;
    case Continuation::summary:
        return QStringLiteral("This conversation starts a new session on the %1 account with a summary of what was "
                              "said. The full history stays visible.")
                   .arg(profileName)
            + stops;
    case Continuation::remoteUpdate:
        return QStringLiteral("This server needs a Mirovanti host update to move a conversation to another account. "
                              "This conversation stays on its current account; new sessions use %1.")
            .arg(profileName);
    case Continuation::defaultOnly:
        return QStringLiteral("New conversations in this project use the %1 account. Existing conversations stay on "
                              "their current account.")
            .arg(profileName);
    }
    return {};
}

QString EngineProfileSwitchImpact::scopeMessage(const QString& profileName, HarnessProvider provider) const
{
    const QString engine = impactEngineName(provider);
    const bool defaultOnly = continuation == Continuation::defaultOnly;
    // With two others this reads "This conversation and 2 others on Codex", or "2 conversations on
    // Codex" when only the default changes.
    const QString subject = defaultOnly
        ? counted(others, QStringLiteral("conversation"), QStringLiteral("conversations")) + QStringLiteral(" on ") + engine
        : QStringLiteral("This conversation and ") + counted(others, QStringLiteral("other"), QStringLiteral("others"))
            + QStringLiteral(" on ") + engine;
    QString whole = QStringLiteral("Whole project: %1 — conversations and threads — move to %2 with their history, or "
                                   "with a summary if a copy isn’t possible.")
                        .arg(subject, profileName);
    // One busy conversation gives "1 running turn finishes first, then switches.", two give "2
    // running turns finish first, then switch."
    if (waiting >= 1)
        whole += QStringLiteral(" %1 %2 first, then %3.")
                     .arg(counted(waiting, QStringLiteral("running turn"), QStringLiteral("running turns")),
                          waiting == 1 ? QStringLiteral("finishes") : QStringLiteral("finish"),
                          waiting == 1 ? QStringLiteral("switches") : QStringLiteral("switch"));
    const QString one = defaultOnly
        ? QStringLiteral("New conversations only: existing conversations stay on their current account.")
        : QStringLiteral("This conversation: only this one moves; the others stay on their current account.")
            + (stopsRunningTurn ? QStringLiteral(" Its running turn will stop.") : QString());
    return whole + QStringLiteral("\n\n") + one;
}

QString EngineProfileSwitchImpact::projectButton() const
{
    // `others` leaves out the shown conversation, so it is added back when it moves too: with two
    // others the button says 3, or 2 for `defaultOnly`.
    return QStringLiteral("Whole Project (%1)").arg(continuation == Continuation::defaultOnly ? others : others + 1);
}

} // namespace mirovanti
