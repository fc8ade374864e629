// What the composer reads and asks of its conversation: the draft's pasted
// texts and imports, focus requests, and the choice of engine and model.

#include "app/Harness/Session/HarnessSession.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/SupportFiles.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Models/EngineProfiles.h"
#include "app/Terminal/DropInbox.h"
#include "app/Harness/Parts/HarnessTextImports.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>


namespace mirovanti {

namespace {

// Why the resolution of a role does not run its engine; none when it does. With
// fallback allowed, a stand-in's resolution carries the wanted engine's problem alone.
std::optional<QString> unusable(const EngineAvailability::Resolution& resolution, HarnessProvider wanted)
{
    if (resolution.selection && resolution.selection->role.provider == wanted)
        return std::nullopt;
    if (const auto* fallback = std::get_if<EngineAvailability::Fallback>(&resolution.reason))
        return fallback->why;
    return resolution.message().value_or(QStringLiteral("Engine unavailable."));
}

} // namespace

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
    if (remoteLink)
        return selectedMainRole();
    if (const auto selection = engineResolution().selection)
        return selection->role;
    const HarnessProvider engine = provider();
    if (engine != HarnessProvider::claude) {
        if (roleOverride)
            return *roleOverride;
        if (canChooseMainModel())
            return selectedMainRole();
        if (agent)
            return agent->role;
        return kind ? EngineAvailability::role(*kind, projectID) : ThreadRole {engine, {}, {}};
    }
    // Claude keeps its model family beside the role.
    HarnessModel model = m_model;
    if (roleOverride && roleOverride->provider == HarnessProvider::claude)
        model = roleOverride->claudeModel().value_or(HarnessModel::opus);
    else if (agent && agent->role.provider == HarnessProvider::claude)
        model = agent->role.claudeModel().value_or(HarnessModel::opus);
    return {HarnessProvider::claude, toString(model), {}};
}

std::optional<QString> HarnessSession::chooseMainRole(const ThreadRole& role)
{
    const ThreadRole before = selectedMainRole();
    if (!canChooseMainModel() || m_isBusy || role == before)
        return std::nullopt;
    const HarnessProvider engine = provider();
    if (!remoteLink) {
        // Another engine would only stand in for this one: the conversation stays as it is.
        const std::optional<Project> project = designWorkProject() ? designWorkProject() : storedProject();
        const std::optional<QUuid> profile = isBrowserAgent() ? browserProfileID(role.provider)
            : project                                         ? project->profileID(role.provider)
                                                              : std::nullopt;
        QMap<HarnessProvider, QUuid> profiles;
        if (profile)
            profiles.insert(role.provider, *profile);
        if (std::optional<QString> problem = unusable(EngineAvailability::shared().resolve(
                role, kind, project ? std::optional(project->id) : projectID, profiles, true, true, false), role.provider))
            return problem;
    }
    launchSelection.reset();
    if (remoteLink) {
        chooseRemoteRole(role);
        return std::nullopt;
    }
    // A Claude process takes a new model while it runs; any other change needs a new process.
    const bool keepsProcess = engine == HarnessProvider::claude && role.effort == before.effort;
    if (isBrowserAgent()) {
        if (role.provider != engine)
            resetBrowserConversation();
        else if (!keepsProcess)
            stop(true);
        applyMainRole(role);
        persistSession();
        if (onBrowserChoice)
            onBrowserChoice(*this);
        requestFocus();
        return std::nullopt;
    }
    cancelPrewarm();
    HarnessSession* target = this;
    if (role.provider != engine && hasEngineHistory()) {
        // Another engine cannot continue this history: the choice opens a new conversation.
        target = &add(std::make_unique<HarnessSession>(projectID, projectPath, QUuid::createUuid()));
        select(target->id, projectID);
        handOverComposer(*target);
    } else if (!keepsProcess) {
        stop(true);
    }
    target->applyMainRole(role);
    Defaults::standard().setValue(QStringLiteral("harnessMainRole.") + uuidText(projectID), role.stored());
    persistSession();
    HarnessThreads::shared().bump();
    target->requestFocus();
    return std::nullopt;
}

void HarnessSession::chooseRemoteRole(const ThreadRole& role)
{
    // The host keeps the mirror's engine; it reads the project's role when it
    // opens the next remote conversation.
    Defaults::standard().setValue(QStringLiteral("harnessMainRole.") + uuidText(projectID), role.stored());
    applyMainRole(role);
    HarnessThreads::shared().bump();
    requestFocus();
}

void HarnessSession::applyMainRole(const ThreadRole& role)
{
    setMainRole(role);
    if (role.provider == HarnessProvider::claude)
        setModel(role.claudeModel().value_or(HarnessModel::opus));
}

void HarnessSession::handOverComposer(HarnessSession& target)
{
    target.setPermission(m_permission);
    target.setDraft(std::exchange(m_draft, QString()));
    saveDraftSoon();
    target.setPastedTexts(std::exchange(m_pastedTexts, {}));
    target.nextPastedTextNumber = nextPastedTextNumber;
    target.m_textImports = std::exchange(m_textImports, std::make_unique<HarnessTextImports>(DropInbox::directory()));
    target.setAttachments(std::exchange(m_attachments, {}));
    Q_EMIT changed();
}

QString HarnessSession::draftFile() const
{
    return engineFolder() + QStringLiteral("/draft.txt");
}

void HarnessSession::saveDraftSoon()
{
    // A mirror's draft is its host's; an agent's draft conversation and a
    // browser or design agent keep nothing of the composer.
    if (remoteLink || browserStateURL || draftProject)
        return;
    const quint64 revision = ++m_draftRevision;
    if (m_draft.isEmpty())
        return saveDraft(); // sent or cleared: gone at once
    QTimer::singleShot(600, this, [this, revision] {
        if (revision == m_draftRevision)
            saveDraft();
    });
}

void HarnessSession::saveDraft()
{
    if (m_draftSaved == m_draftRevision)
        return;
    m_draftSaved = m_draftRevision;
    const QString path = draftFile();
    if (m_draft.isEmpty()) {
        QFile::remove(path);
        return;
    }
    // A conversation nothing was sent in yet is stored with its first draft,
    // so that the next start opens this one again.
    const bool first = !QFileInfo::exists(path);
    try {
        if (!makePrivateFolder(engineFolder()) || !writeSupportFile(path, m_draft.toUtf8(), 0600))
            qWarning("Mirovanti: the draft of %s cannot be saved", qPrintable(uuidText(id)));
        else if (first)
            persistSession();
    } catch (const std::exception& error) {
        qWarning("Mirovanti: the draft of %s cannot be saved: %s", qPrintable(uuidText(id)), error.what());
    }
}

std::optional<QString> HarnessSession::codexModelHome() const
{
    return CodexProfiles::shared().profile(launchProfileID(HarnessProvider::codex)).resolvedDirectory();
}

} // namespace mirovanti
