/*
 * Lets the phone work with the agent chats of the panel and read a project's agent definitions. A
 * chat is first opened by scope or project, which answers with its summary; reading, sending and
 * stopping then find it by the key in "agent" and refuse when no such chat exists. Refusals made
 * here carry status 400 and a short text. Only the library waits, for folders read on another
 * thread; the others answer at once from live objects.
 */
#include "app/PhoneAPI/PhoneAgents.h"

#include "app/Models/AgentLibrary.h"
#include "app/Models/Project.h"
#include "app/PanelChat/AgentChat.h"
#include "app/PhoneAPI/AgentBridge.h"
#include "app/PhoneAPI/PhoneAPI.h"
#include "app/PhoneAPI/PhoneSends.h"
#include "app/Store/ProjectStore.h"

#include <QCoreApplication>

namespace mirovanti::PhoneAgents {

namespace {

// The text is read as Latin-1, so keep these messages to plain ASCII.
PhoneResponse refusal(const char* text)
{
    return PhoneResponse::error(400, QString::fromLatin1(text));
}

// Looks a chat up without making one, so the result is null for a missing or unknown key and
// callers must check it.
AgentChat* openChat(const PhoneRequest& request)
{
    const std::optional<QString> key = request.string("agent");
    return key ? AgentChat::existing(*key) : nullptr;
}

bool hasProject(AgentChat::Context::Kind kind)
{
    using Kind = AgentChat::Context::Kind;
    // Chats of the kinds not named here are left out when the phone asks for one project's chats;
    // a new kind that belongs to a project has to be added.
    return kind == Kind::editor || kind == Kind::planner || kind == Kind::agentBuilder;
}

} // namespace

PhoneResponse agents(const PhoneRequest& request)
{
    Json cards = Json::array();
    // Without a project all live chats are listed, whatever their kind.
    if (!request.string("project")) {
        for (const AgentChat* chat : AgentChat::live())
            cards.push_back(AgentBridge::summary(*chat));
        return PhoneResponse::ok({ { "agents", std::move(cards) } });
    }
    const Project* named = PhoneAPI::project(request);
    if (!named)
        return refusal("no such project");
    // Needs no null check: PhoneAPI::project found a project above, which it can do only with a
    // current store.
    const ProjectStore* store = ProjectStore::current();
    for (const AgentChat* chat : AgentChat::live()) {
        if (!hasProject(chat->context().kind))
            continue;
        // Projects of one name share their chats here.
        const std::optional<Project> owner = store->project(chat->context().projectID);
        // A chat whose project is no longer in the store has no owner and is skipped.
        if (owner && owner->name == named->name)
            cards.push_back(AgentBridge::summary(*chat));
    }
    return PhoneResponse::ok({ { "agents", std::move(cards) } });
}

QFuture<PhoneResponse> agentsLibrary(const PhoneRequest& request)
{
    // Used only to start the read. The continuation below runs later and must not touch this
    // pointer, as the store's list may have changed by then.
    const Project* named = PhoneAPI::project(request);
    if (!named)
        return QtFuture::makeReadyFuture(refusal("no such project"));
    // The folders are read on the host layer's pool; the answer is made on the window's thread.
    return AgentLibrary::library(named->path).read().then(qApp, [](const std::vector<AgentDefinition>& agents) {
        Json definitions = Json::array();
        for (const AgentDefinition& definition : agents)
            definitions.push_back({ { "slug", definition.slug },
                                    { "name", definition.name },
                                    { "description", definition.description },
                                    { "kind", toString(definition.kind) },
                                    { "role", definition.role.stored() },
                                    { "engine", toString(definition.role.provider) },
                                    { "scope", toString(definition.scope) },
                                    { "icon", definition.icon },
                                    { "tint", toString(definition.tint) } });
        return PhoneResponse::ok({ { "agents", std::move(definitions) } });
    });
}

// The scope is looked at first, because the manager and computer chats need no project. Any other
// scope, or none, is taken as a project's chat.
PhoneResponse agentOpen(const PhoneRequest& request)
{
    const ProjectStore* store = ProjectStore::current();
    if (!store)
        return refusal("no project store");
    const std::optional<QString> scope = request.string("scope");
    std::optional<AgentChat::Context> context;
    if (scope == QLatin1String("manager")) {
        context = AgentChat::Context::manager();
    } else if (scope == QLatin1String("computer")) {
        context = AgentChat::Context::computer();
    } else {
        // Reads "project" alone, without the fallback to "harness" that PhoneAPI::project has.
        const std::optional<QString> named = request.string("project");
        if (!named)
            return refusal("no such project");
        const auto found = std::find_if(store->projects().begin(), store->projects().end(), [&](const Project& project) {
            return project.name == *named || uuidText(project.id) == *named;
        });
        if (found == store->projects().end())
            return refusal("no such project");
        // "planner" has to be asked for; a missing or different kind opens the editor chat.
        context = request.string("kind") == QLatin1String("planner") ? AgentChat::Context::planner(found->id)
                                                                       : AgentChat::Context::editor(found->id);
    }
    // Each branch above has either set the context or returned, so it holds a value here.
    return PhoneResponse::ok(AgentBridge::summary(AgentChat::chat(*context)));
}

PhoneResponse agentMessages(const PhoneRequest& request)
{
    const AgentChat* chat = openChat(request);
    if (!chat)
        return refusal("no such conversation");
    Json messages = Json::array();
    for (const AgentMessage& message : chat->messages())
        messages.push_back(AgentBridge::message(message));
    // "step" is null when the chat has no latest step, so the field is there in every answer.
    return PhoneResponse::ok({ { "id", chat->key() },
                               { "title", chat->title() },
                               { "running", chat->isRunning() },
                               { "step", chat->latestStep() ? Json(*chat->latestStep()) : Json() },
                               { "messages", std::move(messages) } });
}

PhoneResponse agentSend(const PhoneRequest& request)
{
    // Comes before the other checks, so that a repeat of a message already taken gets its
    // duplicate answer, not "busy" because the first one is still running.
    if (std::optional<PhoneResponse> duplicate = PhoneAPI::alreadySent(request))
        return *duplicate;
    AgentChat* chat = openChat(request);
    if (!chat)
        return refusal("no such conversation");
    const std::optional<QString> text = request.string("text");
    if (!text || text->isEmpty())
        return refusal("text is required");
    if (chat->isRunning())
        return refusal("that conversation is busy");
    chat->ask(*text);
    // Remembered only once the chat was asked. A send refused above leaves no trace, and the phone
    // can try it again.
    PhoneAPI::remember(request);
    return PhoneResponse::ok({ { "sent", true } });
}

PhoneResponse agentStop(const PhoneRequest& request)
{
    AgentChat* chat = openChat(request);
    if (!chat)
        return refusal("no such conversation");
    // Answers "stopped" for a chat that was not running too.
    chat->stop();
    return PhoneResponse::ok({ { "stopped", true } });
}

} // namespace mirovanti::PhoneAgents
