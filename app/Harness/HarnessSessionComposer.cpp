// What the composer reads and asks of its conversation: the draft's pasted
// texts and imports, focus requests, and the choice of engine and model.

#include "Harness/HarnessSession.h"

#include "Foundation/Defaults.h"
#include "Host/RemoteSessionLink.h"
#include "Models/EngineProfiles.h"
#include "Terminal/DropInbox.h"
#include "Views/HarnessTextImports.h"


namespace mirovanti {

HarnessTextImports& HarnessSession::textImports()
{
    if (!m_textImports)
        m_textImports = std::make_unique<HarnessTextImports>(DropInbox::directory());
    return *m_textImports;
}

void HarnessSession::requestFocus()
{
    ++m_focusTicket;
    Q_EMIT changed();
}

ThreadRole HarnessSession::effectiveRole() const
{
    // A host runs a mirror: the role is the one its link reports.
    if (remoteLink)
        return ThreadRole {remoteLink->engine, remoteLink->model.value_or(QString()), remoteLink->effort.value_or(QString())};
    if (const auto selection = engineResolution().selection)
        return selection->role;
    if (roleOverride)
        return *roleOverride;
    if (canChooseMainModel())
        if (const auto role = selectedMainRole())
            return *role;
    if (agent)
        return agent->role;
    if (kind)
        return EngineAvailability::role(*kind, projectID);
    return ThreadRole {provider(), {}, {}};
}

void HarnessSession::chooseMainRole(const ThreadRole& role)
{
    if (!canChooseMainModel() || m_isBusy || selectedMainRole() == role)
        return;
    const HarnessProvider before = provider();
    launchSelection.reset();
    setMainRole(role);
    Defaults::standard().setValue(QStringLiteral("harnessMainRole.") + uuidText(projectID), role.stored());
    if (const auto model = role.claudeModel())
        setModel(*model);
    // The next turn starts the new engine; the old one's process has no more work.
    if (role.provider != before && m_processID)
        stop(false);
}

std::optional<QString> HarnessSession::codexModelHome() const
{
    return CodexProfiles::shared().profile(launchProfileID(HarnessProvider::codex)).resolvedDirectory();
}

} // namespace mirovanti
