#include "Harness/HarnessSession.h"

#include "Models/Project.h"

#include <map>

namespace mirovanti {

// The live conversations of each project, in registry order, and the
// selected one. A project without an entry has not been restored yet.
struct HarnessSession::Registry {
    std::map<QUuid, std::vector<std::unique_ptr<HarnessSession>>> instances;
    QHash<QUuid, QUuid> selection;
};

HarnessSession::Registry& HarnessSession::registry()
{
    static Registry instance;
    return instance;
}

namespace {

bool isSelectable(const HarnessSession& session)
{
    return !session.parentID && !session.isMeeting;
}

} // namespace

std::vector<HarnessSession*> HarnessSession::conversations(const QUuid& projectID)
{
    std::vector<HarnessSession*> out;
    if (const auto entry = registry().instances.find(projectID); entry != registry().instances.end())
        for (const auto& session : entry->second)
            out.push_back(session.get());
    return out;
}

HarnessSession* HarnessSession::thread(const QUuid& id, const QUuid& projectID)
{
    for (HarnessSession* session : conversations(projectID))
        if (session->id == id)
            return session;
    return nullptr;
}

HarnessSession& HarnessSession::add(std::unique_ptr<HarnessSession> conversation)
{
    HarnessSession& added = *conversation;
    registry().instances[added.projectID].push_back(std::move(conversation));
    return added;
}

HarnessSession& HarnessSession::session(const Project& project)
{
    Registry& r = registry();
    auto entry = r.instances.find(project.id);
    if (entry != r.instances.end() && !entry->second.empty()
        && entry->second.front()->projectPath != project.path) {
        // The project moved: its conversations belong to the old folder.
        for (const auto& session : entry->second)
            session->closeWorkspace();
        entry->second.clear();
        r.selection.remove(project.id);
    }
    if (entry == r.instances.end())
        // Stored conversations are brought back by the registry's restore;
        // nothing is stored yet, so the project starts with none.
        entry = r.instances.emplace(project.id, std::vector<std::unique_ptr<HarnessSession>> {}).first;
    auto& list = entry->second;
    if (const auto selected = r.selection.constFind(project.id); selected != r.selection.cend())
        if (HarnessSession* session = thread(*selected, project.id))
            return *session;
    for (auto session = list.rbegin(); session != list.rend(); ++session)
        if (isSelectable(**session)) {
            r.selection.insert(project.id, (*session)->id);
            return **session;
        }
    auto made = std::make_unique<HarnessSession>(project.id, project.path);
    made->setModel(project.agentModel);
    HarnessSession& session = *made;
    list.push_back(std::move(made));
    r.selection.insert(project.id, session.id);
    return session;
}

std::optional<QUuid> HarnessSession::currentSessionID(const QUuid& projectID)
{
    const std::vector<HarnessSession*> list = conversations(projectID);
    if (list.empty())
        return std::nullopt;
    if (const auto selected = registry().selection.constFind(projectID); selected != registry().selection.cend())
        if (thread(*selected, projectID))
            return *selected;
    for (auto session = list.rbegin(); session != list.rend(); ++session)
        if (isSelectable(**session))
            return (*session)->id;
    return std::nullopt;
}

std::optional<QUuid> HarnessSession::selectedThreadID(const QUuid& projectID)
{
    const auto selected = registry().selection.constFind(projectID);
    return selected == registry().selection.cend() ? std::nullopt : std::optional(*selected);
}

HarnessSession* HarnessSession::integrationOwner() const
{
    for (const auto& candidate : {openedBy, parentID})
        if (candidate && *candidate != id)
            if (HarnessSession* owner = thread(*candidate, projectID))
                return owner;
    return nullptr;
}

void HarnessSession::closeWorkspace()
{
    isClosed = true;
    if (HarnessSession* owner = integrationOwner())
        owner->threadHumanQuestions.remove(id);
    stop(true);
}

void HarnessSession::closeAll()
{
    for (auto& [project, list] : registry().instances)
        for (const auto& session : list)
            session->closeWorkspace();
    registry().instances.clear();
    registry().selection.clear();
}

} // namespace mirovanti
