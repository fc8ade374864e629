#include "app/PhoneAPI/PhoneChatStore.h"

#include "app/Models/Project.h"
#include "app/Remote/PhoneServer.h"
#include "app/Remote/PushCenter.h"
#include "app/Store/ProjectStore.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Foundation/StoredFile.h"
#include "core/Harness/HarnessText.h"
#include "core/Models/AppPaths.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace mirovanti {

namespace {

const QString chatsFileName = QStringLiteral("phone-chats.json");
constexpr std::chrono::milliseconds saveDelay { 700 };
constexpr qsizetype lastCharacters = 140;

Json messageRecord(const ChatMessage& message)
{
    return { { "id", message.id }, { "role", toString(message.role) }, { "text", message.text },
             { "date", referenceSeconds(message.date) } };
}

std::optional<QUuid> uuidMember(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return parseUuid(QString::fromStdString(found->get<std::string>()));
}

std::optional<QString> textMember(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

std::optional<double> numberMember(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return std::nullopt;
    return found->get<double>();
}

std::optional<ChatMessage> messageFrom(const Json& object)
{
    if (!object.is_object())
        return std::nullopt;
    const std::optional<QUuid> id = uuidMember(object, "id");
    const std::optional<QString> role = textMember(object, "role");
    const std::optional<QString> text = textMember(object, "text");
    const std::optional<double> date = numberMember(object, "date");
    if (!id || !role || !text || !date)
        return std::nullopt;
    const std::optional<ChatMessage::Role> known = enumFromString<ChatMessage::Role>(*role);
    if (!known)
        return std::nullopt;
    return ChatMessage { *id, *known, *text, fromReferenceSeconds(*date) };
}

std::optional<PhoneChatStore::Conversation> conversationFrom(const Json& object, const QDateTime& now)
{
    if (!object.is_object())
        return std::nullopt;
    PhoneChatStore::Conversation chat;
    const std::optional<QUuid> id = uuidMember(object, "id");
    const std::optional<QUuid> project = uuidMember(object, "projectID");
    const std::optional<QString> title = textMember(object, "title");
    if (!id || !project || !title)
        return std::nullopt;
    chat.id = *id;
    chat.projectID = *project;
    chat.title = *title;
    if (const auto messages = object.find("messages"); messages != object.end()) {
        if (!messages->is_array())
            return std::nullopt;
        for (const Json& each : *messages) {
            std::optional<ChatMessage> message = messageFrom(each);
            if (!message)
                return std::nullopt;
            chat.messages.push_back(std::move(*message));
        }
    }
    if (const auto started = object.find("sessionStarted"); started != object.end()) {
        if (!started->is_boolean())
            return std::nullopt;
        chat.sessionStarted = started->get<bool>();
    }
    if (object.contains("updated")) {
        const std::optional<double> updated = numberMember(object, "updated");
        if (!updated)
            return std::nullopt;
        chat.updated = fromReferenceSeconds(*updated);
    } else {
        chat.updated = now;
    }
    if (object.contains("provider")) {
        const std::optional<QString> provider = textMember(object, "provider");
        if (!provider)
            return std::nullopt;
        chat.provider = *provider;
    }
    if (object.contains("profileID")) {
        chat.profileID = uuidMember(object, "profileID");
        if (!chat.profileID)
            return std::nullopt;
    }
    if (object.contains("cliSessionID")) {
        chat.cliSessionID = textMember(object, "cliSessionID");
        if (!chat.cliSessionID)
            return std::nullopt;
    } else if (chat.provider == QLatin1String("claude") && object.contains("claudeSessionID")) {
        // Older records named only Claude's session.
        const std::optional<QUuid> older = uuidMember(object, "claudeSessionID");
        if (!older)
            return std::nullopt;
        chat.cliSessionID = uuidText(*older);
    }
    return chat;
}

} // namespace

Json ChatMessage::payload() const
{
    return { { "id", id }, { "role", toString(role) }, { "text", text }, { "date", unixSeconds(date) } };
}

Json PhoneChatStore::Conversation::summary(const QString& projectName) const
{
    return { { "id", id },
             { "project", projectName },
             { "projectID", projectID },
             { "title", title },
             { "messages", qint64(messages.size()) },
             { "updated", unixSeconds(updated) },
             { "last", messages.empty() ? QString() : text::leadingCharacters(messages.back().text, lastCharacters) } };
}

PhoneChatStore& PhoneChatStore::shared()
{
    // Never destroyed: a save waiting at the end is not forced, and its timer must not outlive the loop.
    static PhoneChatStore* store = new PhoneChatStore({ .folder = AppPaths::support(),
                                                        .server = []() -> PhoneServer& { return PhoneServer::shared(); },
                                                        .push = []() -> PushCenter& { return PushCenter::shared(); },
                                                        .spawn = [](const SpawnArgs& args, auto onEvent) {
                                                            return BrisentaAgent::shared().spawn(args, std::move(onEvent));
                                                        },
                                                        .stop = [](const QUuid& session) {
                                                            BrisentaAgent::shared().kill(session, false);
                                                        },
                                                        .lookupProject = [](const QUuid& id) -> std::optional<Project> {
                                                            const ProjectStore* store = ProjectStore::current();
                                                            return store ? store->project(id) : std::nullopt;
                                                        } });
    return *store;
}

PhoneChatStore::PhoneChatStore(Services services)
    : m_services(std::move(services))
{
    if (!m_services.folder)
        return;
    makePrivateFolder(*m_services.folder);
    m_path = QDir(*m_services.folder).filePath(chatsFileName);
    load();
}

PhoneChatStore::~PhoneChatStore() = default;

void PhoneChatStore::load()
{
    QFile file(*m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();
    std::optional<std::vector<Conversation>> read = decode(bytes, m_services.clock.now());
    if (!read) {
        // Never overwritten: the next save starts a new file beside it.
        unreadableFile = setAsideUnreadable(*m_path, QStringLiteral("the phone's chats"));
        return;
    }
    m_conversations = std::move(*read);
}

QByteArray PhoneChatStore::encode(const std::vector<Conversation>& conversations)
{
    Json list = Json::array();
    for (const Conversation& chat : conversations) {
        Json messages = Json::array();
        for (const ChatMessage& message : chat.messages)
            messages.push_back(messageRecord(message));
        Json record = { { "id", chat.id },
                        { "projectID", chat.projectID },
                        { "title", chat.title },
                        { "messages", std::move(messages) },
                        { "sessionStarted", chat.sessionStarted },
                        { "updated", referenceSeconds(chat.updated) },
                        { "provider", chat.provider } };
        if (chat.cliSessionID)
            record["cliSessionID"] = *chat.cliSessionID;
        if (chat.profileID)
            record["profileID"] = *chat.profileID;
        list.push_back(std::move(record));
    }
    return dumpJson(list);
}

std::optional<std::vector<PhoneChatStore::Conversation>> PhoneChatStore::decode(const QByteArray& bytes,
                                                                                const QDateTime& now)
{
    Json list;
    try {
        list = parseJson(bytes);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
    if (!list.is_array())
        return std::nullopt;
    std::vector<Conversation> chats;
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::optional<Conversation> chat = conversationFrom(list[i], now);
        if (!chat) {
            qWarning("Mirovanti: left out phone chat %zu of the file: it does not decode", i);
            continue;
        }
        chats.push_back(std::move(*chat));
    }
    return chats;
}

std::vector<PhoneChatStore::Conversation> PhoneChatStore::conversations(const QUuid& projectID) const
{
    std::vector<Conversation> chats;
    std::copy_if(m_conversations.begin(), m_conversations.end(), std::back_inserter(chats),
                 [&](const Conversation& chat) { return chat.projectID == projectID; });
    std::stable_sort(chats.begin(), chats.end(),
                     [](const Conversation& a, const Conversation& b) { return a.updated > b.updated; });
    return chats;
}

const PhoneChatStore::Conversation* PhoneChatStore::conversation(const QUuid& id) const
{
    const auto found = std::find_if(m_conversations.begin(), m_conversations.end(),
                                    [&](const Conversation& chat) { return chat.id == id; });
    return found == m_conversations.end() ? nullptr : &*found;
}

PhoneChatStore::Conversation* PhoneChatStore::find(const QUuid& id)
{
    return const_cast<Conversation*>(std::as_const(*this).conversation(id));
}

PhoneChatStore::Conversation PhoneChatStore::create(const Project& project, const std::optional<QString>& title)
{
    Conversation chat;
    chat.id = QUuid::createUuid();
    chat.projectID = project.id;
    chat.title = title.value_or(QStringLiteral("New chat"));
    chat.updated = m_services.clock.now();
    m_conversations.push_back(chat);
    save();
    return chat;
}

void PhoneChatStore::append(const ChatMessage& message, const QUuid& chat)
{
    Conversation* found = find(chat);
    if (!found)
        return;
    found->messages.push_back(message);
    touch(chat);
    broadcastMessage(message, chat, false);
}

void PhoneChatStore::touch(const QUuid& chat)
{
    Conversation* found = find(chat);
    if (!found)
        return;
    found->updated = m_services.clock.now();
    scheduleSave();
}

void PhoneChatStore::cancel(const QUuid& chat)
{
    m_turns.remove(chat);
    m_running.remove(chat);
    if (const std::optional<QUuid> session = m_sessions.contains(chat) ? std::optional(m_sessions.take(chat))
                                                                        : std::nullopt)
        m_services.stop(*session);
    broadcastState(chat);
    save();
}

void PhoneChatStore::remove(const QUuid& chat)
{
    cancel(chat);
    std::erase_if(m_conversations, [&](const Conversation& each) { return each.id == chat; });
    m_turnStart.remove(chat);
    save();
}

void PhoneChatStore::save()
{
    if (!m_path)
        return;
    try {
        writeFileAtomically(*m_path, encode(m_conversations), 0600);
    } catch (const std::exception&) {
        // The chats stay in memory; the next save writes them all again.
    }
}

void PhoneChatStore::scheduleSave()
{
    m_saveTask = m_services.clock.after(saveDelay, [this] {
        const std::shared_ptr<void> firing = std::move(m_saveTask);
        save();
    });
}

void PhoneChatStore::broadcastState(const QUuid& chat)
{
    m_services.server().broadcast(QStringLiteral("chat.state"),
                                  Json { { "chat", chat }, { "running", m_running.contains(chat) } });
}

void PhoneChatStore::broadcastMessage(const ChatMessage& message, const QUuid& chat, bool replacing)
{
    m_services.server().broadcast(QStringLiteral("chat.message"),
                                  Json { { "chat", chat }, { "message", message.payload() }, { "replacing", replacing } });
}

} // namespace mirovanti
