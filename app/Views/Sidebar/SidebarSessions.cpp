/*
 * Builds the session entries of the sidebar from sessions that are working or recently finished,
 * followed by live terminals. items() drops closed sessions, follows parent links to sort the rest
 * into groups, and makes one entry per qualifying group, conversations before designs. It keeps no
 * state between calls and takes the time from `now`.
 */
#include "app/Views/Sidebar/SidebarSessions.h"

#include "core/Foundation/PathText.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/SessionSpec.h"

#include <QHash>
#include <QSet>

namespace mirovanti::SidebarSessions {

namespace {

bool isActiveSidebarMember(const HarnessSession& session)
{
    return session.isWorking();
}

} // namespace

std::vector<SidebarSessionItem> items(const std::vector<HarnessSession*>& conversations,
                                      const std::vector<HarnessSession*>& designs,
                                      const std::vector<SessionSpec>& terminals,
                                      const std::function<bool(const QUuid&)>& isLive, const QDateTime& now)
{
    std::vector<HarnessSession*> open;
    for (const auto* list : {&conversations, &designs})
        for (HarnessSession* session : *list)
            if (!session->isClosed)
                open.push_back(session);

    // If an id occurs twice, the first session with it is the one that parent links resolve to.
    QHash<QUuid, HarnessSession*> byID;
    for (HarnessSession* session : open)
        if (!byID.contains(session->id))
            byID.insert(session->id, session);

    // Group key of each open session, in order; none for a broken ancestry.
    QHash<QUuid, std::vector<HarnessSession*>> groups;
    for (HarnessSession* session : open) {
        HarnessSession* root = session;
        // Guards against a cycle: if A and B name each other as parent, the walk from A reaches B,
        // sees A again and stops.
        QSet<QUuid> seen {session->id};
        while (root->parentID) {
            HarnessSession* parent = byID.value(*root->parentID);
            if (!parent || seen.contains(parent->id))
                break;
            seen.insert(parent->id);
            root = parent;
        }
        // A root that still names a parent means the walk broke off, at a closed or unknown parent
        // or in a cycle. Such a session joins no group.
        if (root->parentID)
            continue;
        // Sessions below a meeting are not folded into it: each becomes its own group, even a
        // grandchild.
        const QUuid key = root->isMeeting && root != session ? session->id : root->id;
        groups[key].push_back(session);
    }

    std::vector<SidebarSessionItem> entries;
    QSet<QUuid> made;
    for (HarnessSession* head : open) {
        const auto group = groups.constFind(head->id);
        if (group == groups.cend() || head->isMeeting || made.contains(head->id))
            continue;
        const std::vector<HarnessSession*>& members = *group;
        const bool working = std::any_of(members.begin(), members.end(),
                                         [](const HarnessSession* member) { return isActiveSidebarMember(*member); });
        std::optional<QDateTime> expiry;
        for (const HarnessSession* member : members) {
            // A busy member, or one without a finish time, adds no waiting window.
            if (member->isBusy() || !member->finishedAt)
                continue;
            const QDateTime ends = member->finishedAt->addSecs(waitingWindowSeconds);
            // The latest window end wins. At 10:06, ends of 10:05 and 10:09 give 10:09; an end
            // equal to `now` has already passed.
            if (ends > now && (!expiry || ends > *expiry))
                expiry = ends;
        }
        if (!working && !expiry)
            continue;
        made.insert(head->id);

        SidebarSessionItem entry;
        entry.id = head->id;
        entry.provider = head->provider();
        entry.title = head->designContext
            ? lastPathComponent(head->designContext->designRoot) + QStringLiteral(" · ") + head->title()
            : head->title();
        entry.destination = head->designContext ? SidebarSessionItem::Destination::design
                                                : SidebarSessionItem::Destination::agent;
        // Work anywhere in the group outranks a failure, and a failure is read from the head
        // alone.
        entry.status = working                                          ? SidebarSessionItem::Status::working
            : head->enginePhase() == SessionEnginePhase::failed ? SidebarSessionItem::Status::failed
                                                                 : SidebarSessionItem::Status::waiting;
        // Only working members other than the head count: a head with three children, two of them
        // working, gives 2.
        entry.threadCount = int(std::count_if(members.begin(), members.end(), [&](const HarnessSession* member) {
            return member->id != head->id && isActiveSidebarMember(*member);
        }));
        entry.expiresAt = expiry;
        entries.push_back(std::move(entry));
    }

    for (const SessionSpec& terminal : terminals) {
        if (!isLive(terminal.id))
            continue;
        SidebarSessionItem entry;
        entry.id = terminal.id;
        entry.title = terminal.title;
        // Other kinds leave the provider unset, so their row shows no logo.
        if (std::holds_alternative<SessionSpec::Kind::Claude>(terminal.kind.value))
            entry.provider = terminal.provider;
        entry.destination = SidebarSessionItem::Destination::terminal;
        // A live terminal counts as working and gets no expiry.
        entry.status = SidebarSessionItem::Status::working;
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace mirovanti::SidebarSessions
