// A remote project's past sessions for the picker (its live mirrors and what
// its host archived), and moving a remote conversation to another engine
// account through its host.

#include "app/Harness/Session/HarnessSessionRegistry.h"

#include "app/Harness/Parts/HarnessThreads.h"
#include "core/Host/HostError.h"
#include "app/Host/HostdClient.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"

namespace mirovanti {

namespace {

// The engine is part of the key, so equal IDs from two engines count as two conversations.
QString remoteEngineKey(HarnessProvider engine, const QString& cliID)
{
    return toString(engine) + QLatin1Char(':') + cliID;
}

SessionRecord liveRemoteRecord(const HarnessSession& mirror, int position)
{
    // Dereferenced without a test: the caller must have skipped sessions that have no remote link,
    // as remoteRecords does.
    const RemoteSessionLink& link = *mirror.remoteLink;
    // Mirrors the host gave no times sort last, the later-listed first.
    const QDateTime fallback = fromUnixSeconds(position);
    SessionRecord record;
    record.id = uuidText(mirror.id);
    record.engine = mirror.provider();
    record.cliID = mirror.cliID(record.engine);
    // A name wins. Without one, title() is asked only when the mirror holds rows; with neither,
    // the record's title stays unset.
    if (mirror.name())
        record.title = mirror.name();
    else if (!mirror.items().empty())
        record.title = mirror.title();
    record.preview = link.preview;
    record.model = mirror.effectiveRole().model;
    record.origin = mirror.parentID ? SessionRecord::Origin::thread : SessionRecord::Origin::pane;
    if (mirror.parentID)
        record.parentID = uuidText(*mirror.parentID);
    if (mirror.kind)
        record.kind = toString(*mirror.kind);
    record.created = link.createdAt.value_or(fallback);
    record.lastActivity = link.activeAt.value_or(link.createdAt.value_or(fallback));
    // The host's count wins; the mirror's own count is used when the host reported none.
    record.turns = link.turns.value_or(mirror.turnCount());
    record.hasCopy = true;
    // The link's profile is an optional inside an optional. "Host has not said" and "host says no
    // named account" both become an empty profile here.
    record.provenance = SessionProvenance {std::nullopt, link.profile ? *link.profile : std::nullopt, link.profileHome,
                                           link.project.hostID};
    return record;
}

// Each note gets a fresh ID, so two notes with the same text remain separate rows.
HarnessItem remoteAccountNote(const QString& text, bool isError)
{
    HarnessItem note(uuidText(QUuid::createUuid()), HarnessItem::Kind::note, text);
    note.setIsError(isError);
    return note;
}

} // namespace

// Live mirrors are collected first and archived records only fill the gaps, so a conversation
// found in both is shown by its live record. The two sets remember what is already listed: one by
// session ID, the other by engine and the engine's own ID.
std::vector<SessionRecord> HarnessSession::remoteRecords(const QUuid& projectID)
{
    const std::vector<HarnessSession*> list = conversations(projectID);
    std::vector<SessionRecord> records;
    QSet<QString> liveIDs;
    QSet<QString> engineKeys;
    for (const HarnessSession* mirror : list) {
        // A session skipped here also leaves both sets untouched, so an archived record of the
        // same conversation can still be listed below.
        if (mirror->isDesignAgent || mirror->isMeeting || !mirror->remoteLink || mirror->remoteLink->isPlaceholder)
            continue;
        SessionRecord record = liveRemoteRecord(*mirror, int(records.size()));
        liveIDs.insert(record.id);
        // A mirror without an engine ID can be matched to its archive by session ID alone.
        if (record.cliID)
            engineKeys.insert(remoteEngineKey(record.engine, *record.cliID));
        records.push_back(std::move(record));
    }
    const RemoteSessionBinding* host = nullptr;
    // The first link with a connection supplies the archives, and sessions left out of the list
    // above count too. If none has one, host ends up null and the live records are the whole
    // result.
    for (const HarnessSession* session : list)
        if (session->remoteLink && (host = session->remoteLink->connection()))
            break;
    if (host)
        for (const SessionRecord& archived : host->archives.value(projectID)) {
            // The archive names the session it came from; when that session is listed live, the
            // archived copy is dropped.
            if (archived.hostdSessionID && liveIDs.contains(uuidText(*archived.hostdSessionID)))
                continue;
            // Records without an engine ID skip this test, because an empty ID would make
            // unrelated conversations of one engine look the same.
            if (archived.cliID && !archived.cliID->isEmpty()) {
                const QString key = remoteEngineKey(archived.engine, *archived.cliID);
                if (engineKeys.contains(key))
                    continue;
                // Adding the key also drops later archives of the same engine conversation, so the
                // first in the host's order stays.
                engineKeys.insert(key);
            }
            records.push_back(archived);
        }
    // The sort is stable, so records with equal times keep their order, live before archived.
    std::stable_sort(records.begin(), records.end(),
                     [](const SessionRecord& a, const SessionRecord& b) { return a.lastActivity > b.lastActivity; });
    return records;
}

// commitDefault makes the account the one for new conversations. It runs at once when nothing has
// to move, after the host has moved the conversation, or when the host is too old to move it. It
// does not run when the host is offline or refuses for another reason, so the old default then
// stays.
void HarnessSession::changeRemoteProfile(HarnessProvider engine, const std::optional<QUuid>& profileID,
                                         const Project& project, bool confirmed,
                                         const std::function<void()>& commitDefault)
{
    // One switch at a time per project: a second request during a running one is dropped, its
    // commitDefault included.
    if (switchingProjects().contains(project.id))
        return;
    HarnessSession* selected = existing(project.id);
    if (!selected || selected->provider() != engine || !selected->remoteLink || !selected->remoteLink->created
        || !needsProfileSwitch(engine, profileID, project)) {
        // Nothing moves: new conversations take the account.
        commitDefault();
        return;
    }
    // A copy of the project with the new account set, used to look up the account's name; the
    // caller's project stays as it was.
    Project target = project;
    target.profileID(engine) = profileID;
    const std::optional<QString> profileName
        = RemoteEngineAccounts::profileName(engine, target, QStringList {QStringLiteral("gemini-profiles")});
    RemoteSessionBinding* host = selected->remoteLink->connection();
    if (!host || !host->isLive()) {
        selected->appendItem(remoteAccountNote(remoteOfflineNote().text(), true));
        return;
    }
    // From here each outcome has to end in done, or the project could not switch accounts again.
    switchingProjects().insert(project.id);
    // The session or the binding may be destroyed while the host answers. These pointers then turn
    // null, so the callbacks test them before use.
    const QPointer<HarnessSession> mirror(selected);
    const QPointer<RemoteSessionBinding> held(host);
    const QUuid projectID = project.id;
    const auto link = selected->remoteLink;
    // The conversation stays where it is but new ones take the account. With no current profile
    // and "Work" chosen, the note ends "It stays on Default; new sessions use Work."
    const auto tooOld = [mirror, link, project, profileName, commitDefault] {
        commitDefault();
        const std::optional<QString> current = link->profile.value_or(std::nullopt);
        if (mirror)
            mirror->appendItem(remoteAccountNote(
                QStringLiteral("Update Mirovanti host on ") + RemoteSessionLoading::hostName(project)
                    + QStringLiteral(" to move this conversation to another account. It stays on ")
                    + current.value_or(QStringLiteral("Default")) + QStringLiteral("; new sessions use ")
                    + profileName.value_or(QStringLiteral("Default")) + QStringLiteral("."),
                false));
    };
    const auto offline = [mirror] {
        if (mirror)
            mirror->appendItem(remoteAccountNote(remoteOfflineNote().text(), true));
    };
    // Called after success and after a handled failure alike. The onCanceled at the end of the
    // chain covers the session being destroyed midway, which cancels the steps bound to it.
    const auto done = [projectID] { switchingProjects().remove(projectID); };
    host->readCapabilities(false)
        .then(selected,
              [mirror, held, link, profileName, confirmed, commitDefault, tooOld,
               offline](const RemoteSessionBinding::CapabilityState& capabilities) -> QFuture<void> {
                  using Kind = RemoteSessionBinding::CapabilityState::Kind;
                  // An unknown answer is treated as offline, not as an old host, so the default
                  // account is left alone.
                  if (capabilities.kind == Kind::unknown) {
                      offline();
                      return QtFuture::makeReadyFuture();
                  }
                  if (!capabilities.has(QStringLiteral("session-profile-switch"))) {
                      tooOld();
                      return QtFuture::makeReadyFuture();
                  }
                  // Thrown rather than returned, so onFailed below turns it into the same offline
                  // note.
                  if (!mirror || !held || !held->client)
                      throw HostError::notConnected();
                  // Busy is read now, after the capability answer, since the turn may have ended
                  // meanwhile. The stop flag is sent when the user confirmed and a turn is still
                  // running; otherwise it is left out.
                  const std::optional<bool> stop = confirmed && mirror->isBusy() ? std::optional(true) : std::nullopt;
                  return held->client->switchSessionProfile(mirror->id, profileName, stop)
                      .then(mirror.data(), [mirror, link, profileName, commitDefault](const HostdSessionProfileSwitch& reply) {
                          // Takes the account the host reports, not the one requested. Building it
                          // in place keeps the outer optional filled even when reply.profile is
                          // empty, which records "no named account" rather than "not reported".
                          link->profile = std::optional<std::optional<QString>>(std::in_place, reply.profile);
                          commitDefault();
                          if (!mirror)
                              return;
                          Q_EMIT mirror->changed();
                          HarnessThreads::shared().bump();
                          if (reply.mode == QLatin1String("native"))
                              mirror->appendItem(remoteAccountNote(QStringLiteral("Continuing on ")
                                                                       + profileName.value_or(QStringLiteral("Default"))
                                                                       + QStringLiteral("."),
                                                                   false));
                      });
              })
        .unwrap()
        .onFailed(selected,
                  [mirror, tooOld, offline](const std::exception& error) {
                      // The error may come from the capability request, the throw above or the
                      // switch itself, so its real type is looked up here. An error that is
                      // neither kind goes to the session's own error handling, and the default
                      // stays unchanged.
                      const auto* failure = dynamic_cast<const HostdClient::Failure*>(&error);
                      const auto* hostError = dynamic_cast<const HostError*>(&error);
                      if (failure && failure->kind() == HostdClient::Failure::Kind::hostUpdateRequired)
                          tooOld();
                      else if (hostError && hostError->kind() == HostError::Kind::NotConnected)
                          offline();
                      else if (mirror)
                          mirror->remoteError(error);
                  })
        .then(selected, done)
        .onCanceled(done);
}

} // namespace mirovanti
