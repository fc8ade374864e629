/*
 * Keeps a set of open panels for each conversation and announces changes by signal. Callers that
 * know the conversation open or close directly; callers that know only the project go through
 * isOpen and toggle, which first find its current conversation.
 */
#include "Harness/HarnessPanels.h"

#include "Harness/HarnessSession.h"
#include "Store/ProjectStore.h"

namespace mirovanti {

HarnessPanels& HarnessPanels::shared()
{
    static HarnessPanels panels;
    return panels;
}

QString HarnessPanels::label(Panel panel)
{
    switch (panel) {
    case Panel::orchestrator: return QStringLiteral("Orchestrator");
    case Panel::library: return QStringLiteral("Agents");
    case Panel::threads: return QStringLiteral("Threads");
    case Panel::terminal: return QStringLiteral("Terminal");
    case Panel::browser: return QStringLiteral("Browser");
    case Panel::phone: return QStringLiteral("Phone");
    case Panel::editor: return QStringLiteral("Editor");
    case Panel::tasks: return QStringLiteral("Tasks");
    case Panel::design: return QStringLiteral("Design");
    case Panel::changes: return QStringLiteral("Changes");
    }
    // Reached only by a value outside the enum.
    return {};
}

void HarnessPanels::open(Panel panel, const QUuid& conversationID)
{
    // The set is updated before either signal, so a slot that asks for the layout already finds
    // the panel open. Both signals go out even if it was open before, which lets a repeated open
    // reveal it again.
    m_layouts[conversationID].open.insert(panel);
    Q_EMIT changed();
    Q_EMIT openRequested(panel, conversationID);
}

void HarnessPanels::close(Panel panel, const QUuid& conversationID)
{
    // Closing a panel that is not open emits nothing.
    if (!m_layouts[conversationID].open.remove(panel))
        return;
    Q_EMIT changed();
}

bool HarnessPanels::isOpen(Panel panel, const std::optional<QUuid>& projectID) const
{
    if (!projectID)
        return false;
    // Looks up the conversation by id only, whereas toggle asks for the session itself, which can
    // restore or create one.
    const auto conversation = HarnessSession::currentSessionID(*projectID);
    return conversation && layout(*conversation).open.contains(panel);
}

void HarnessPanels::toggle(Panel panel, const QUuid& projectID)
{
    ProjectStore* store = ProjectStore::current();
    const auto project = store ? store->project(projectID) : std::nullopt;
    if (!project)
        return;
    const QUuid conversation = HarnessSession::session(*project).id;
    if (layout(conversation).open.contains(panel))
        close(panel, conversation);
    else
        open(panel, conversation);
}

} // namespace mirovanti
