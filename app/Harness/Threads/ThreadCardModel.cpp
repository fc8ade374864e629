/*
 * Turns a session's present state into what a thread card shows. The functions keep nothing
 * between calls, so a caller has to ask again after the session changes.
 */
#include "app/Harness/Threads/ThreadCardModel.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Engines/ThreadRoleLabel.h"

namespace mirovanti::ThreadCardModel {

QString modelName(const HarnessSession& session)
{
    const ThreadRole role = session.selectedMainRole();
    // With a model set, both engines take the ordinary roleLabel() path like any other provider.
    if (role.model.isEmpty() && role.provider == HarnessProvider::codex)
        return QStringLiteral("Codex");
    if (role.model.isEmpty() && role.provider == HarnessProvider::gemini)
        return QStringLiteral("Gemini");
    return roleLabel(role);
}

std::optional<QString> handoffTeam(const HarnessSession& session, const std::optional<Project>& project,
                                   bool signedIn)
{
    if (!session.isolatedWorkspace() || !project || !project->teamID || !signedIn)
        return std::nullopt;
    return project->teamID;
}

Fill fill(const HarnessSession& session, bool hovering)
{
    if (session.question())
        return Fill::question;
    return hovering ? Fill::hovered : Fill::rest;
}

Dot dot(const HarnessSession& session, bool selected)
{
    // Busy is tested before the question, so a busy thread with an open question gets the tint dot
    // while fill() still returns the question fill.
    if (session.isBusy())
        return Dot::tint;
    if (session.question())
        return Dot::question;
    // A selected thread with an unseen reply falls through to running or rest.
    if (session.hasUnseenReply() && !selected)
        return Dot::unseen;
    if (session.isRunning() || !session.queuedTurns().empty())
        return Dot::running;
    return Dot::rest;
}

} // namespace mirovanti::ThreadCardModel
