/*
 * Keeps the phone's chats in one vector, saves them as a JSON list and broadcasts messages and
 * running state through the phone server. append() stores a message, stamps its chat, schedules a
 * delayed save and broadcasts, while create, cancel and remove save at once. Whether a turn runs
 * is held in m_turns, m_running and m_sessions, which are not written to the file, so after a
 * restart every chat is idle. Loading checks each record and refuses a malformed one by throwing.
 * Pointers into the vector hold only until a chat is added or removed.
 */
#include "app/PhoneAPI/PhoneChatStore.h"

#include "app/Models/Project.h"
#include "app/Remote/PhoneServer.h"
#include "app/Remote/PushCenter.h"
#include "app/Store/ProjectStore.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Foundation/StoredFile.h"
#include "core/Harness/HarnessText.h"
#include "core/Models/AppPaths.h"

#include "core/Foundation/Error.h"

#include <QDir>
#include <algorithm>

namespace mirovanti {

namespace {

const QString chatsFileName = QStringLiteral("phone-chats.json");
constexpr std::chrono::milliseconds saveDelay { 700 };
constexpr qsizetype lastCharacters = 140;

// The file's form of a message. Its date is in reference seconds, while payload() sends Unix
// seconds; the two forms are not interchangeable.
Json messageRecord(const ChatMessage& message)
{
    return { { "id", message.id }, { "role", toString(message.role) }, { "text", message.text },
             { "date", referenceSeconds(message.date) } };
}

// Absent, not text and not a UUID all give nullopt; a caller that must tell "absent" from "wrong"
// asks contains() first.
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

// Why a record is not one the store keeps.
[[noreturn]] void phoneChatRefused(const QString& why)
{
    // Throwing here is what lets the callers dereference their optionals right after the check.
    throw Error(why);
}

// All four members are required. The exception passes through conversationFrom, so one bad message
// refuses its whole chat.
ChatMessage messageFrom(const Json& object)
{
    if (!object.is_object())
        phoneChatRefused(QStringLiteral("a message is not an object"));
    const std::optional<QUuid> id = uuidMember(object, "id");
    const std::optional<QString> role = textMember(object, "role");
    const std::optional<QString> text = textMember(object, "text");
    const std::optional<double> date = numberMember(object, "date");
    if (!id)
        phoneChatRefused(QStringLiteral("a message's id is not a UUID"));
    if (!role || !text || !date)
        phoneChatRefused(QStringLiteral("a message lacks its role, text or date"));
    const std::optional<ChatMessage::Role> known = enumFromString<ChatMessage::Role>(*role);
    if (!known)
        phoneChatRefused(QStringLiteral("a message has the unknown role \"%1\"").arg(*role));
    return ChatMessage { *id, *known, *text, fromReferenceSeconds(*date) };
}

// id, projectID and title must be there. The other members may be missing and then keep a default,
// but one that is present with the wrong type refuses the record instead of being ignored.
PhoneChatStore::Conversation conversationFrom(const Json& object, const QDateTime& now)
{
    if (!object.is_object())
        phoneChatRefused(QStringLiteral("not an object"));
    PhoneChatStore::Conversation chat;
    const std::optional<QUuid> id = uuidMember(object, "id");
    const std::optional<QUuid> project = uuidMember(object, "projectID");
    const std::optional<QString> title = textMember(object, "title");
    if (!id)
        phoneChatRefused(QStringLiteral("id is not a UUID"));
    if (!project)
        phoneChatRefused(QStringLiteral("projectID is not a UUID"));
    if (!title)
        phoneChatRefused(QStringLiteral("title is not text"));
    chat.id = *id;
    chat.projectID = *project;
    chat.title = *title;
    // A record without "messages" is a chat with no messages yet.
    if (const auto messages = object.find("messages"); messages != object.end()) {
        if (!messages->is_array())
            phoneChatRefused(QStringLiteral("messages is not a list"));
        for (const Json& each : *messages)
            chat.messages.push_back(messageFrom(each));
    }
    if (const auto started = object.find("sessionStarted"); started != object.end()) {
        if (!started->is_boolean())
            phoneChatRefused(QStringLiteral("sessionStarted is not true or false"));
        chat.sessionStarted = started->get<bool>();
    }
    if (object.contains("updated")) {
        const std::optional<double> updated = numberMember(object, "updated");
        if (!updated)
            phoneChatRefused(QStringLiteral("updated is not a number"));
        chat.updated = fromReferenceSeconds(*updated);
    } else {
        // A record without a time counts as updated at loading, which lists it ahead of chats with
        // earlier times.
        chat.updated = now;
    }
    // Must be read before the session id, because the branch for older records below depends on
    // the provider.
    if (object.contains("provider")) {
        const std::optional<QString> provider = textMember(object, "provider");
        if (!provider)
            phoneChatRefused(QStringLiteral("provider is not text"));
        chat.provider = *provider;
    }
    if (object.contains("profileID")) {
        chat.profileID = uuidMember(object, "profileID");
        // A null is refused too: chatRecord leaves the key out when there is no account, so it
        // never writes one.
        if (!chat.profileID)
            phoneChatRefused(QStringLiteral("profileID is not a UUID"));
    }
    if (object.contains("cliSessionID")) {
        chat.cliSessionID = textMember(object, "cliSessionID");
        if (!chat.cliSessionID)
            phoneChatRefused(QStringLiteral("cliSessionID is not text"));
    } else if (chat.provider == QLatin1String("claude") && object.contains("claudeSessionID")) {
        // Older records named only Claude's session.
        const std::optional<QUuid> older = uuidMember(object, "claudeSessionID");
        if (!older)
            phoneChatRefused(QStringLiteral("claudeSessionID is not a UUID"));
        // From here on the id is an ordinary cliSessionID, and the next save writes it under that
        // key.
        chat.cliSessionID = uuidText(*older);
    }
    return chat;
}

// The inverse of conversationFrom: a member added to one has to be added to the other, or it is
// lost on the next load.
Json chatRecord(const PhoneChatStore::Conversation& chat)
{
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
    // The optional members are written only when set, since conversationFrom refuses a null in
    // their place.
    if (chat.cliSessionID)
        record["cliSessionID"] = *chat.cliSessionID;
    if (chat.profileID)
        record["profileID"] = *chat.profileID;
    return record;
}

} // namespace

// The phone's form of a message, with the same keys as the file's but the date in Unix seconds.
Json ChatMessage::payload() const
{
    return { { "id", id }, { "role", toString(role) }, { "text", text }, { "date", unixSeconds(date) } };
}

// A row for a list of chats: "messages" is the number of messages, not the messages themselves,
// and "last" is the start of the newest one, or empty for a new chat.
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

// The server and the push center are passed as functions, so they are looked up at each use and
// not when the store is built.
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
                                                            // With no current project store no project is found,
                                                            // and send() then refuses the message.
                                                            const ProjectStore* store = ProjectStore::current();
                                                            return store ? store->project(id) : std::nullopt;
                                                        } });
    return *store;
}

PhoneChatStore::PhoneChatStore(Services services)
    : m_services(std::move(services))
{
    // Without a folder the chats live in memory only: m_file stays empty, and save() and
    // takeNotice() check for that.
    if (!m_services.folder)
        return;
    makePrivateFolder(*m_services.folder);
    // The file object has to exist before load() reads through it, and the notice is fetched
    // afterwards so that it can cover what loading met.
    m_file.emplace(QDir(*m_services.folder).filePath(chatsFileName), QStringLiteral("chat"), QStringLiteral("chats"));
    load();
    m_notice = m_file->notice();
}

PhoneChatStore::~PhoneChatStore() = default;

// Needs m_file to be set; the constructor calls it only then.
void PhoneChatStore::load()
{
    const std::optional<Json> list = m_file->read(Json::value_t::array);
    // Stored before the early return, so it is known even when no list could be read.
    unreadableFile = m_file->setAsideAs();
    if (!list)
        return;
    // One time for the whole load, so records without "updated" all get the same one.
    const QDateTime now = m_services.clock.now();
    m_conversations = m_file->decode<Conversation>(
        *list, [&](const Json& record) { return conversationFrom(record, now); }, chatRecord);
}

// Encodes just the chats it is given; save() instead takes its list from m_file.
QByteArray PhoneChatStore::encode(const std::vector<Conversation>& conversations)
{
    Json list = Json::array();
    for (const Conversation& chat : conversations)
        list.push_back(chatRecord(chat));
    return dumpJson(list);
}

// Hands the notice over once: the exchange empties it, so a second call returns an empty text.
QString PhoneChatStore::takeNotice()
{
    return m_file ? std::exchange(m_notice, QString()) : QString();
}

// Copies of the project's chats, latest update first. The stable sort leaves chats with equal
// times in their stored order.
std::vector<PhoneChatStore::Conversation> PhoneChatStore::conversations(const QUuid& projectID) const
{
    std::vector<Conversation> chats;
    std::copy_if(m_conversations.begin(), m_conversations.end(), std::back_inserter(chats),
                 [&](const Conversation& chat) { return chat.projectID == projectID; });
    std::stable_sort(chats.begin(), chats.end(),
                     [](const Conversation& a, const Conversation& b) { return a.updated > b.updated; });
    return chats;
}

// The pointer goes into m_conversations: create() may reallocate the vector and remove() shifts
// it, so look the chat up again after either. An unknown id gives null.
const PhoneChatStore::Conversation* PhoneChatStore::conversation(const QUuid& id) const
{
    const auto found = std::find_if(m_conversations.begin(), m_conversations.end(),
                                    [&](const Conversation& chat) { return chat.id == id; });
    return found == m_conversations.end() ? nullptr : &*found;
}

// Reuses the const search. Casting the const away is allowed because this method is non-const, so
// the vector itself is not const.
PhoneChatStore::Conversation* PhoneChatStore::find(const QUuid& id)
{
    return const_cast<Conversation*>(std::as_const(*this).conversation(id));
}

// The new chat is saved at once with no session, so its first run() picks the engine. The caller
// gets a copy, and later changes to the stored chat do not show in it.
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

// A chat that is gone is ignored without a broadcast. The phone is told after the message is
// stored, with replacing false because its id is new.
void PhoneChatStore::append(const ChatMessage& message, const QUuid& chat)
{
    Conversation* found = find(chat);
    if (!found)
        return;
    found->messages.push_back(message);
    touch(chat);
    broadcastMessage(message, chat, false);
}

// Called for every piece of a growing reply, which is why it schedules a save rather than writing
// the file each time.
void PhoneChatStore::touch(const QUuid& chat)
{
    Conversation* found = find(chat);
    if (!found)
        return;
    found->updated = m_services.clock.now();
    scheduleSave();
}

// Ends a turn without adding a message or a notification. On an idle chat it stops nothing, but
// still broadcasts the state and saves.
void PhoneChatStore::cancel(const QUuid& chat)
{
    m_turns.remove(chat);
    m_running.remove(chat);
    // The session leaves the map before it is stopped, so a call that comes back in from the stop
    // finds nothing to stop again. It is absent while spawn is still at work; run() then stops it
    // itself.
    if (const std::optional<QUuid> session = m_sessions.contains(chat) ? std::optional(m_sessions.take(chat))
                                                                        : std::nullopt)
        m_services.stop(*session);
    broadcastState(chat);
    save();
}

// Cancelling comes first, so the engine is stopped and its late lines are dropped before the chat
// disappears. The save inside cancel() still contains the chat; the one at the end writes the list
// without it.
void PhoneChatStore::remove(const QUuid& chat)
{
    cancel(chat);
    std::erase_if(m_conversations, [&](const Conversation& each) { return each.id == chat; });
    m_turnStart.remove(chat);
    save();
}

// Writes all chats in one go, in a file that only its owner may read and write (0600).
void PhoneChatStore::save()
{
    if (!m_file)
        return;
    // On failure the chats stay in memory; the next save writes them all again.
    if (const std::optional<QString> problem = m_file->save(dumpJson(m_file->list<Conversation>(m_conversations, chatRecord)), 0600))
        qWarning("Mirovanti: the phone's chats are not saved: %s", qUtf8Printable(*problem));
}

void PhoneChatStore::scheduleSave()
{
    m_saveTask = m_services.clock.after(saveDelay, [this] {
        // Moving the handle out leaves m_saveTask empty, yet keeps the handle alive until save()
        // has returned, as this lambda may belong to it.
        const std::shared_ptr<void> firing = std::move(m_saveTask);
        save();
    });
}

// Reads m_running at the moment of the call, so callers change it first, as run(), cancel() and
// finish() do.
void PhoneChatStore::broadcastState(const QUuid& chat)
{
    m_services.server().broadcast(QStringLiteral("chat.state"),
                                  Json { { "chat", chat }, { "running", m_running.contains(chat) } });
}

// With replacing true the message has an id the phone has already been sent, and its text is the
// full new text.
void PhoneChatStore::broadcastMessage(const ChatMessage& message, const QUuid& chat, bool replacing)
{
    m_services.server().broadcast(QStringLiteral("chat.message"),
                                  Json { { "chat", chat }, { "message", message.payload() }, { "replacing", replacing } });
}

} // namespace mirovanti
