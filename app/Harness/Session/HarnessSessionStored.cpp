// Saving a project's conversations: each conversation's stored record, the
// project's list and selection in the user defaults (written at once on
// every request), and the batched pass that brings their session-archive
// records up to date.

#include "app/Harness/Session/HarnessSessionRegistry.h"

#include "core/Foundation/Defaults.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "core/Sessions/SessionArchive.h"

#include <QCoreApplication>
#include <QTimer>

namespace mirovanti {

namespace {

// The prefix is part of the saved data: if it changes, lists already written stay behind under the
// old key.
QString conversationsKey(const QUuid& projectID)
{
    return QStringLiteral("harnessConversations.") + uuidText(projectID);
}

QString selectedKey(const QUuid& projectID)
{
    return QStringLiteral("harnessSelected.") + uuidText(projectID);
}

} // namespace

// ---- The record ------------------------------------------------------------------------------

Json HarnessSession::Stored::toJson() const
{
    // The id is the one key written in all cases, and the one fromJson() insists on. A key has to
    // be spelled the same in both places, or its field is lost when the record is read.
    Json out = {{"id", id}};
    putIfPresent(out, "parent", parent);
    putIfPresent(out, "session", session);
    putIfPresent(out, "codex", codex);
    putIfPresent(out, "gemini", gemini);
    putIfPresent(out, "roleOverride", roleOverride);
    putIfPresent(out, "profileConnectors", profileConnectors);
    putIfPresent(out, "opener", opener);
    putIfPresent(out, "name", name);
    putIfPresent(out, "kind", kind);
    putIfPresent(out, "agent", agent);
    putIfPresent(out, "title", title);
    putIfPresent(out, "model", model);
    putIfPresent(out, "permission", permission);
    putIfPresent(out, "mainRole", mainRole);
    putIfPresent(out, "replyLanguage", replyLanguage);
    putIfPresent(out, "resolvedRole", resolvedRole);
    putIfPresent(out, "resolvedProfileID", resolvedProfileID);
    putIfPresent(out, "profileState", profileState);
    putIfPresent(out, "titleAttempted", titleAttempted);
    putIfPresent(out, "automaticTitle", automaticTitle);
    putIfPresent(out, "compaction", compaction);
    // Only true is written; false and no value both leave the key out and read back as no value.
    if (meeting == true)
        out["meeting"] = true;
    putIfPresent(out, "workspaceMode", workspaceMode);
    putIfPresent(out, "workspaceTurnFinished", workspaceTurnFinished);
    putIfPresent(out, "workspaceChangedFiles", workspaceChangedFiles);
    putIfPresent(out, "integrationFailure", integrationFailure);
    putIfPresent(out, "unintegratedFiles", unintegratedFiles);
    return out;
}

HarnessSession::Stored HarnessSession::Stored::fromJson(const JsonDecoder& decoder)
{
    // All but the id is optional, so a record saved without some of these keys still loads. The
    // designated initializers have to follow the order in which Stored declares its fields. A new
    // field needs its line here, in toJson() and in stored(), or it does not survive a save.
    const KeyedDecoder keyed = decoder.keyed();
    return {
        .id = keyed.decode<QUuid>("id"),
        .parent = keyed.decodeIfPresent<QUuid>("parent"),
        .session = keyed.decodeIfPresent<QString>("session"),
        .codex = keyed.decodeIfPresent<QString>("codex"),
        .gemini = keyed.decodeIfPresent<QString>("gemini"),
        .roleOverride = keyed.decodeIfPresent<QString>("roleOverride"),
        .profileConnectors = keyed.decodeIfPresent<bool>("profileConnectors"),
        .opener = keyed.decodeIfPresent<QUuid>("opener"),
        .name = keyed.decodeIfPresent<QString>("name"),
        .kind = keyed.decodeIfPresent<QString>("kind"),
        .agent = keyed.decodeIfPresent<QString>("agent"),
        .title = keyed.decodeIfPresent<QString>("title"),
        .model = keyed.decodeIfPresent<QString>("model"),
        .permission = keyed.decodeIfPresent<QString>("permission"),
        .mainRole = keyed.decodeIfPresent<QString>("mainRole"),
        .replyLanguage = keyed.decodeIfPresent<QString>("replyLanguage"),
        .resolvedRole = keyed.decodeIfPresent<QString>("resolvedRole"),
        .resolvedProfileID = keyed.decodeIfPresent<QUuid>("resolvedProfileID"),
        .profileState = keyed.decodeIfPresent<SessionProfileSwitch::State>("profileState"),
        .titleAttempted = keyed.decodeIfPresent<bool>("titleAttempted"),
        .automaticTitle = keyed.decodeIfPresent<QString>("automaticTitle"),
        .compaction = keyed.decodeIfPresent<TranscriptCompaction>("compaction"),
        .meeting = keyed.decodeIfPresent<bool>("meeting"),
        .workspaceMode = keyed.decodeIfPresent<WorkerWorkspaceMode>("workspaceMode"),
        .workspaceTurnFinished = keyed.decodeIfPresent<bool>("workspaceTurnFinished"),
        .workspaceChangedFiles = keyed.decodeIfPresent<std::vector<QString>>("workspaceChangedFiles"),
        .integrationFailure = keyed.decodeIfPresent<QString>("integrationFailure"),
        .unintegratedFiles = keyed.decodeIfPresent<std::vector<QString>>("unintegratedFiles"),
    };
}

HarnessSession::StoredList HarnessSession::decodeStored(const QByteArray& data)
{
    // Failures come at two levels. Data that does not parse, or is not a list, gives no records
    // and one error; a bad element adds an error and the loop goes on. Of three records with a
    // broken second one, the result holds the first and third, in that order, and one error. An
    // empty list gives neither records nor errors.
    StoredList out;
    Json value;
    try {
        value = parseJson(data);
    } catch (const DecodeError& error) {
        out.errors << QString::fromUtf8(error.what());
        return out;
    }
    if (!value.is_array()) {
        out.errors << QStringLiteral("the value is not a list of conversations");
        return out;
    }
    // One bad record costs only itself.
    const JsonDecoder list(value);
    for (std::size_t index = 0; index < value.size(); ++index) {
        try {
            out.records.push_back(list.element(index).decode<Stored>());
        } catch (const DecodeError& error) {
            out.errors << QString::fromUtf8(error.what());
        }
    }
    return out;
}

HarnessSession::Stored HarnessSession::stored() const
{
    // With no rows the stored title is kept instead of asking title(), so saving a conversation
    // without rows does not replace the title it had. The changed files are set even when there
    // are none, unlike the unintegrated ones below.
    Stored record {.id = id,
                   .parent = parentID,
                   .session = m_claudeSessionID,
                   .codex = m_codexThreadID,
                   .gemini = m_geminiThreadID,
                   .profileConnectors = profileConnectorsOverride,
                   .opener = openedBy,
                   .name = m_name,
                   .title = m_items.empty() ? storedTitle : std::optional(title()),
                   .model = toString(m_model),
                   .permission = toString(m_permission),
                   .replyLanguage = userLanguage(),
                   .profileState = profileState,
                   .titleAttempted = titleAttempted,
                   .automaticTitle = m_automaticTitle,
                   .compaction = m_archive.compaction,
                   .workspaceMode = m_workspaceMode,
                   .workspaceTurnFinished = m_workspaceTurnFinished,
                   .workspaceChangedFiles = std::vector<QString>(m_workspaceChangedFiles.begin(),
                                                                 m_workspaceChangedFiles.end()),
                   .integrationFailure = m_integrationFailure};
    if (!m_unintegratedFiles.isEmpty())
        record.unintegratedFiles = std::vector<QString>(m_unintegratedFiles.begin(), m_unintegratedFiles.end());
    if (roleOverride)
        record.roleOverride = roleOverride->stored();
    if (kind)
        record.kind = toString(*kind);
    // Without an agent at hand the awaited one is written, so a save made in the meantime does not
    // lose it.
    if (agent)
        record.agent = agent->slug;
    else
        record.agent = m_awaitedAgent;
    if (m_mainRole)
        record.mainRole = m_mainRole->stored();
    if (launchSelection) {
        record.resolvedRole = launchSelection->role.stored();
        record.resolvedProfileID = launchSelection->profileID;
    }
    if (isMeeting)
        record.meeting = true;
    return record;
}

// ---- Saving --------------------------------------------------------------------------------------

void HarnessSession::writeStored(const QUuid& projectID)
{
    // The whole list is rebuilt on each call and replaces what was stored, so the project's
    // conversations must be loaded by now. persist() makes sure of that with its first check.
    Json list = Json::array();
    for (const HarnessSession* session : conversations(projectID))
        list.push_back(session->stored().toJson());
    QByteArray data;
    // Encoding is finished before the defaults are touched. If it throws, the list and the
    // selection from the last successful save both stay as they were.
    try {
        data = dumpJson(list);
    } catch (const std::exception& error) {
        qWarning("Mirovanti: the conversations of project %s cannot be saved: %s", qPrintable(uuidText(projectID)),
                 error.what());
        return;
    }
    Defaults& defaults = Defaults::standard();
    defaults.setValue(conversationsKey(projectID), data);
    if (const auto selected = selectedThreadID(projectID))
        defaults.setValue(selectedKey(projectID), uuidText(*selected));
    else
        defaults.remove(selectedKey(projectID));
}

void HarnessSession::persist(const QUuid& projectID, const std::optional<QUuid>& dirty)
{
    Registry& r = registry();
    // A project not restored in this run keeps what it has stored: its list
    // here would be empty. Restoring itself saves nothing.
    if (!r.instances.contains(projectID) || r.restoring.contains(projectID))
        return;
    // A host keeps the conversations of its projects.
    if (hasRemoteSessions(projectID))
        return;
    if (!r.quitHooked && QCoreApplication::instance()) {
        r.quitHooked = true;
        // The lists are current already; the archive passes still pending
        // run, then every archive reaches the disk.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         QCoreApplication::instance(), [] {
                             // keys() hands out a copy, which matters because each
                             // flushPersistence() call removes its project from pendingPasses
                             // while the loop is running.
                             for (const QUuid& pending : registry().pendingPasses.keys())
                                 flushPersistence(pending);
                             SessionArchive::flushAll();
                         });
    }
    // Marks are added before the check for a pending pass, so a request that starts no timer is
    // still covered by the one already set. Without a given id, all conversations of the project
    // are marked.
    QSet<QUuid>& marked = r.dirty[projectID];
    if (dirty)
        marked.insert(*dirty);
    else
        for (const HarnessSession* session : conversations(projectID))
            marked.insert(session->id);
    writeStored(projectID);
    // The pending timer is not restarted, so a steady run of requests cannot put the pass off.
    // Requests at 0, 100 and 300 ms share the pass at 400 ms; one at 450 ms starts the next, due
    // at 850 ms.
    if (r.pendingPasses.contains(projectID))
        return;
    // The ticket tells a timer whether the pass it was set for is still the pending one. Say pass
    // 7 is flushed early at 100 ms and a new request at 200 ms takes ticket 8: the first timer, at
    // 400 ms, finds 8 and does nothing, and the second runs the pass at 600 ms.
    const quint64 ticket = ++r.lastPass;
    r.pendingPasses.insert(projectID, ticket);
    // Every request within 0.4 s of the first shares one archive pass.
    QTimer::singleShot(400, Qt::PreciseTimer, QCoreApplication::instance(), [projectID, ticket] {
        if (registry().pendingPasses.value(projectID) == ticket)
            archiveDirtySessions(projectID);
    });
}

void HarnessSession::archiveDirtySessions(const QUuid& projectID)
{
    Registry& r = registry();
    // Both entries are taken out before any archiving, so a request that arrives meanwhile
    // collects its own marks and gets a pass of its own.
    r.pendingPasses.remove(projectID);
    const QSet<QUuid> dirty = r.dirty.take(projectID);
    // Asked again because the project may have gained remote sessions since persist() looked. The
    // marks taken above are then dropped.
    if (hasRemoteSessions(projectID))
        return;
    // With its copy: a row added outside a turn (a note) is saved by nothing
    // else, and an unchanged copy is not written again.
    for (HarnessSession* session : conversations(projectID))
        if (dirty.contains(session->id))
            session->archiveSession(true);
}

void HarnessSession::flushPersistence(const QUuid& projectID)
{
    // Runs the waiting pass now and does nothing if there is none. The timer is left to fire: with
    // the entry removed, its ticket no longer matches.
    if (registry().pendingPasses.contains(projectID))
        archiveDirtySessions(projectID);
}

} // namespace mirovanti
