/*
 * Turns the phone's chat requests into calls on the store it is handed, and the results into JSON
 * answers. Projects come from the current ProjectStore, while chats, their running state and their
 * notices come from the PhoneChatStore. Listing and creating need a project store; the other calls
 * start from a chat id instead. Sending is the one call that remembers its request, so a repeat is
 * answered before the store is asked.
 */
#include "app/PhoneAPI/PhoneChats.h"

#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneChatStore.h"
#include "app/PhoneAPI/PhoneSends.h"
#include "app/Store/ProjectStore.h"

#include <algorithm>

namespace mirovanti::PhoneChats {

namespace {

PhoneResponse refused(const char* text)
{
    return PhoneResponse::error(400, QString::fromLatin1(text));
}

// A missing id and one that does not parse both give none, so callers refuse them alike.
std::optional<QUuid> chatID(const PhoneRequest& request)
{
    const std::optional<QString> text = request.string("chat");
    return text ? parseUuid(*text) : std::nullopt;
}

// The match is exact, case included. If two projects share a name, the list shows the chats of
// both, while chatNew takes the first.
bool names(const Project& project, const QString& filter)
{
    return project.name == filter || uuidText(project.id) == filter;
}

} // namespace

PhoneResponse chats(const PhoneRequest& request, PhoneChatStore& store)
{
    const ProjectStore* projects = ProjectStore::current();
    if (!projects)
        return refused("no project store");
    const std::optional<QString> filter = request.string("project");
    std::vector<Json> listed;
    for (const Project& project : projects->projects()) {
        if (filter && !names(project, *filter))
            continue;
        // Going project by project leaves out chats whose project is no longer in the project
        // store.
        for (const PhoneChatStore::Conversation& chat : store.conversations(project.id)) {
            Json summary = chat.summary(project.name);
            summary["running"] = store.running().contains(chat.id);
            listed.push_back(std::move(summary));
        }
    }
    // Each project's chats arrive newest first, but the projects are only strung together: times
    // 300, 100 from one and 200 from the next become 300, 200, 100 here. Equal times keep the
    // project order.
    std::stable_sort(listed.begin(), listed.end(), [](const Json& a, const Json& b) {
        return a["updated"].get<double>() > b["updated"].get<double>();
    });
    Json answer = { { "chats", listed } };
    // Reading either notice clears it. With both waiting, the unreadable file goes first and the
    // other stays for the next list.
    if (!store.unreadableFile.isEmpty())
        answer["notice"] = QStringLiteral("The phone's chats could not be read, so the list started empty; the old "
                                          "file was kept as %1.")
                               .arg(std::exchange(store.unreadableFile, QString()));
    else if (const QString notice = store.takeNotice(); !notice.isEmpty())
        answer["notice"] = notice;
    return PhoneResponse::ok(answer);
}

PhoneResponse chatNew(const PhoneRequest& request, PhoneChatStore& store)
{
    const ProjectStore* projects = ProjectStore::current();
    if (!projects)
        return refused("no project store");
    const std::optional<QString> named = request.string("project");
    if (!named)
        return refused("no such project");
    const auto found = std::find_if(projects->projects().begin(), projects->projects().end(),
                                    [&](const Project& project) { return names(project, *named); });
    if (found == projects->projects().end())
        return refused("no such project");
    return PhoneResponse::ok(store.create(*found, request.string("title")).summary(found->name));
}

PhoneResponse chatMessages(const PhoneRequest& request, const PhoneChatStore& store)
{
    const std::optional<QUuid> id = chatID(request);
    const PhoneChatStore::Conversation* chat = id ? store.conversation(*id) : nullptr;
    if (!chat)
        return refused("no such chat");
    // Starts as an array so that a chat without messages answers [] and not null.
    Json messages = Json::array();
    for (const ChatMessage& message : chat->messages)
        messages.push_back(message.payload());
    return PhoneResponse::ok({ { "id", chat->id },
                               { "title", chat->title },
                               { "running", store.running().contains(chat->id) },
                               { "messages", std::move(messages) } });
}

PhoneResponse chatSend(const PhoneRequest& request, PhoneChatStore& store)
{
    // Comes before the other checks: the first copy may have left the chat running, and send would
    // then refuse the repeat as busy.
    if (std::optional<PhoneResponse> duplicate = PhoneAPI::alreadySent(request))
        return *duplicate;
    const std::optional<QUuid> id = chatID(request);
    if (!id)
        return refused("a chat id is required");
    const std::optional<QString> text = request.string("text");
    if (!text)
        return refused("text is required");
    if (!store.send(*text, *id))
        return refused("that chat is busy or gone");
    PhoneAPI::remember(request);
    return PhoneResponse::ok({ { "sent", true } });
}

PhoneResponse chatCancel(const PhoneRequest& request, PhoneChatStore& store)
{
    const std::optional<QUuid> id = chatID(request);
    if (!id)
        return refused("a chat id is required");
    // The store call gives no result, so the answer is the same whether or not a turn was running.
    store.cancel(*id);
    return PhoneResponse::ok({ { "cancelled", true } });
}

PhoneResponse chatDelete(const PhoneRequest& request, PhoneChatStore& store)
{
    const std::optional<QUuid> id = chatID(request);
    if (!id)
        return refused("a chat id is required");
    store.remove(*id);
    return PhoneResponse::ok({ { "deleted", true } });
}

} // namespace mirovanti::PhoneChats
