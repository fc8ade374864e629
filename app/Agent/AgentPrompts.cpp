#include "Agent/AgentPrompts.h"

namespace mirovanti::AgentPrompts {

QString compose(SessionRole role, const QString&, const QString& projectName)
{
    const QString beside = role == SessionRole::design
        ? QStringLiteral("Beside this terminal the same pane holds the canvas you are drawing, and the person is "
                         "looking at it while they talk to you.")
        : QStringLiteral("Beside this terminal the same window holds a browser column, an editor, a task board and "
                         "the project's git state, and the person is looking at those while they talk to you.");
    return QStringLiteral("# Where this session is running\n\nYou are in a terminal inside Mirovanti, not a terminal "
                          "window on its own. The project is ")
        + projectName + QStringLiteral(". ") + beside
        + QStringLiteral(" So anything you put there is something they can see without leaving the conversation.\n");
}

} // namespace mirovanti::AgentPrompts
