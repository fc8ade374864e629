/*
 * Holds saved chats in one lazily filled, process-wide store and turns them to and from JSON. The
 * first access through loaded() reads and decodes the file; lookups and changes then work on the
 * hash in memory, and a change starts a single-shot timer whose timeout encodes the whole hash and
 * saves it. Decoding fails by exception: a chat that throws is put aside as raw JSON, and encoding
 * merges such leftovers back in. forget() empties the store, so the next access starts again from
 * the file.
 */
#include "app/PanelChat/AgentChatArchive.h"

#include "core/Foundation/KeptRecordFile.h"
#include "core/Models/AppPaths.h"

#include <QTimer>
#include <algorithm>

namespace mirovanti::AgentChatArchive {

namespace {

// Dates are seconds since the first of January 2001, UTC.
constexpr double referenceEpoch = 978307200.0;
constexpr int saveDelayMs = 800;

const std::pair<AgentMessage::Role, const char*> roleNames[] = {
    {AgentMessage::Role::user, "user"},
    {AgentMessage::Role::assistant, "assistant"},
    {AgentMessage::Role::steps, "steps"},
    {AgentMessage::Role::error, "error"},
};

// A role without a row in the table is written as "assistant", so the text can still be read back;
// roleNamed has no such fallback and answers nullopt for an unknown name.
const char* roleName(AgentMessage::Role role)
{
    for (const auto& [value, name] : roleNames)
        if (value == role)
            return name;
    return "assistant";
}

std::optional<AgentMessage::Role> roleNamed(const std::string& name)
{
    for (const auto& [value, text] : roleNames)
        if (name == text)
            return value;
    return std::nullopt;
}

struct Store {
    // Empty until the first read. A hash with no chats in it means the file was read, or tried,
    // and gave nothing, and that is not tried again until forget().
    std::optional<QHash<QString, AgentChat::Saved>> archive;
    // The file, as read when the archive was.
    std::optional<KeptRecordFile> file;
    Kept kept;
    QString unreadable; // where a file that could not be read was kept, until told
    QString keptNotice; // until told
};

Store& archiveStore()
{
    static Store loaded;
    return loaded;
}

// Throws when the key is missing as well as when its value is not text, so a caller never gets a
// made-up empty string for a damaged record.
QString textMember(const Json& object, const char* key)
{
    const Json& value = object.at(key);
    if (!value.is_string())
        throw std::runtime_error(std::string(key) + " is not text");
    return QString::fromStdString(value.get<std::string>());
}

AgentMessage decodeMessage(const Json& object)
{
    if (!object.is_object())
        throw std::runtime_error("a message is not an object");
    // A role that is not text ends in the same "unknown role" refusal as a name missing from the
    // table.
    const std::optional<AgentMessage::Role> role = roleNamed(object.at("role").is_string()
                                                                 ? object.at("role").get<std::string>()
                                                                 : std::string());
    if (!role)
        throw std::runtime_error("unknown role");
    // The message and its steps get new ids on every load; the "id" members that encode writes are
    // not read here, so an id must not be relied on across a reload.
    AgentMessage message {QUuid::createUuid(), *role, textMember(object, "text"), {}, {}};
    const Json& steps = object.at("steps");
    if (!steps.is_array())
        throw std::runtime_error("steps is not a list");
    // One bad step refuses the whole message, so a message is not loaded with some of its steps
    // missing.
    for (const Json& step : steps) {
        if (!step.is_object())
            throw std::runtime_error("a step is not an object");
        message.steps.push_back({QUuid::createUuid(), textMember(step, "summary"), textMember(step, "detail")});
    }
    const Json& date = object.at("date");
    if (!date.is_number())
        throw std::runtime_error("date is not a number");
    // Shifts the stored seconds to the Unix epoch and rounds to whole milliseconds: 0.5 becomes
    // 978307200.5 s, then 978307200500 ms. Rounding matters because a sum just below a whole
    // millisecond would lose one if it were cut off.
    message.date = QDateTime::fromMSecsSinceEpoch(qint64(std::llround((date.get<double>() + referenceEpoch) * 1000)),
                                                  Qt::UTC);
    return message;
}

AgentChat::Saved decodeSaved(const QString& key, const Json& object, KeptRecords& keptMessages)
{
    if (!object.is_object() || !object.contains("sessionStarted") || !object.at("sessionStarted").is_boolean()
        || !object.contains("messages") || !object.at("messages").is_array())
        throw std::runtime_error("not a saved chat");
    AgentChat::Saved saved;
    saved.sessionStarted = object.at("sessionStarted").get<bool>();
    // From here to the former ids the members are optional: one that is absent or of the wrong
    // type is passed over and does not refuse the chat, unlike the two checked above.
    if (const auto id = object.find("sessionID"); id != object.end() && id->is_string())
        saved.sessionID = parseUuid(QString::fromStdString(id->get<std::string>()));
    if (const auto provider = object.find("provider"); provider != object.end() && provider->is_string())
        saved.provider = QString::fromStdString(provider->get<std::string>());
    if (const auto former = object.find("formerSessionIDs"); former != object.end() && former->is_array())
        for (const Json& id : *former)
            if (const auto parsed = id.is_string() ? parseUuid(QString::fromStdString(id.get<std::string>())) : std::nullopt)
                saved.formerSessionIDs.push_back(*parsed);
    // Messages are decoded one by one, and those refused are collected in keptMessages, so a bad
    // message does not cost the chat its others.
    saved.messages = keptMessages.decode<AgentMessage>(object.at("messages"),
                                                       qPrintable(QStringLiteral("a message of the panel chat ") + key),
                                                       decodeMessage);
    return saved;
}

// Gives the archive in memory, reading the file on the first call. The reference points into the
// store and is good only until forget() resets it.
QHash<QString, AgentChat::Saved>& loaded()
{
    std::optional<QHash<QString, AgentChat::Saved>>& archive = archiveStore().archive;
    if (archive)
        return *archive;
    // Filled before reading, so the early return below has an empty hash to hand out and later
    // calls do not read the file again.
    archive.emplace();
    Store& store = archiveStore();
    KeptRecordFile& file = store.file.emplace(path(), QStringLiteral("panel chat"), QStringLiteral("panel chats"));
    const std::optional<Json> object = file.read(Json::value_t::object);
    // Taken before the check on object, because the early return would otherwise lose the place
    // where the file was put.
    store.unreadable = file.setAsideAs();
    if (!object) {
        // A file that would not open is left as it is, and said as such.
        if (file.isReadOnly())
            store.keptNotice = file.notice();
        return *archive;
    }
    *archive = decode(*object, &store.kept);
    // Sums over all chats: one kept message in one chat and two in another are told as 3.
    std::size_t messages = 0;
    for (const auto& [key, kept] : store.kept.messages)
        messages += kept.records.size();
    QStringList told;
    if (!store.kept.chats.empty())
        told << KeptRecords::keptNotice(store.kept.chats.size(), QStringLiteral("panel chat"),
                                        QStringLiteral("panel chats"), QStringLiteral("agent-chats.json"));
    if (messages)
        told << KeptRecords::keptNotice(messages, QStringLiteral("message"), QStringLiteral("messages"),
                                        QStringLiteral("agent-chats.json"));
    store.keptNotice = told.isEmpty() ? QString() : told.join(QStringLiteral("; ")) + u'.';
    return *archive;
}

void writeArchive()
{
    // Calling loaded() here also makes sure that the store's file exists before save is called on
    // it below.
    const QByteArray bytes = QByteArray::fromStdString(encode(loaded(), archiveStore().kept).dump());
    // The archive in memory stays current; the next change tries again.
    if (const std::optional<QString> problem = archiveStore().file->save(bytes, 0600, true))
        qWarning("Mirovanti: the panel chats cannot be saved (%s)", qUtf8Printable(*problem));
}

} // namespace

QString path()
{
    return AppPaths::support(QStringLiteral("agent-chats.json"));
}

// Hands out a copy, so changing it does not touch the archive until it is given back through
// put().
std::optional<AgentChat::Saved> entry(const QString& key)
{
    const QHash<QString, AgentChat::Saved>& archive = loaded();
    const auto found = archive.constFind(key);
    return found == archive.cend() ? std::nullopt : std::optional(*found);
}

void put(const QString& key, AgentChat::Saved saved)
{
    // Going through loaded() reads the file before the first change is made; the later write
    // replaces the contents with what is in memory, so the chats already stored have to be there.
    loaded().insert(key, std::move(saved));
    saveTimer().start();
}

QTimer& saveTimer()
{
    // Made on the first call and not deleted, so every caller gets the same timer for as long as
    // the program runs.
    static QTimer* timer = [] {
        auto* made = new QTimer;
        made->setSingleShot(true);
        made->setTimerType(Qt::PreciseTimer);
        made->setInterval(saveDelayMs);
        QObject::connect(made, &QTimer::timeout, &writeArchive);
        return made;
    }();
    return *timer;
}

void forget()
{
    // Drops a write still waiting, and with it any change since the last save. Left running, the
    // timer would make writeArchive read the file again just to write it back.
    saveTimer().stop();
    archiveStore().archive.reset();
    archiveStore().file.reset();
    archiveStore().kept = {};
    archiveStore().keptNotice.clear();
}

QString takeUnreadable()
{
    // The read is what sets this text, so it has to happen before the text is taken; the exchange
    // then leaves it empty for the next caller.
    loaded();
    return std::exchange(archiveStore().unreadable, QString());
}

QString takeKeptNotice()
{
    loaded();
    return std::exchange(archiveStore().keptNotice, QString());
}

QSet<QString> engineSessionIDs()
{
    // A set, so an id that several chats share, or that is both current and former, appears once.
    QSet<QString> ids;
    const auto add = [&ids](const QUuid& id) { ids.insert(id.toString(QUuid::WithoutBraces).toLower()); };
    for (const AgentChat::Saved& saved : loaded()) {
        if (saved.sessionID)
            add(*saved.sessionID);
        std::for_each(saved.formerSessionIDs.begin(), saved.formerSessionIDs.end(), add);
    }
    return ids;
}

// Builds the object that decode reads. Optional members are written only when they hold something,
// which decode takes back as unset.
Json encode(const QHash<QString, AgentChat::Saved>& archive, const Kept& kept)
{
    Json object = Json::object();
    for (auto chat = archive.cbegin(); chat != archive.cend(); ++chat) {
        Json messages = Json::array();
        for (const AgentMessage& message : chat->messages) {
            Json steps = Json::array();
            for (const AgentMessage::Step& step : message.steps)
                steps.push_back({{"id", uuidText(step.id).toStdString()},
                                 {"summary", step.summary.toStdString()},
                                 {"detail", step.detail.toStdString()}});
            // The date undoes the shift made in decodeMessage: 978307200500 ms gives 978307200.5
            // s, stored as 0.5.
            messages.push_back({{"id", uuidText(message.id).toStdString()},
                                {"role", roleName(message.role)},
                                {"text", message.text.toStdString()},
                                {"steps", std::move(steps)},
                                {"date", double(message.date.toMSecsSinceEpoch()) / 1000.0 - referenceEpoch}});
        }
        // Kept messages go after the readable ones, so a message that could not be read moves to
        // the end of its chat on the first save.
        if (const auto keptMessages = kept.messages.find(chat.key().toStdString()); keptMessages != kept.messages.end())
            messages = keptMessages->second.appendedTo(std::move(messages));
        Json saved {{"messages", std::move(messages)}, {"sessionStarted", chat->sessionStarted}};
        if (chat->sessionID)
            saved["sessionID"] = uuidText(*chat->sessionID).toStdString();
        if (chat->provider)
            saved["provider"] = chat->provider->toStdString();
        if (!chat->formerSessionIDs.empty()) {
            Json former = Json::array();
            for (const QUuid& id : chat->formerSessionIDs)
                former.push_back(uuidText(id).toStdString());
            saved["formerSessionIDs"] = std::move(former);
        }
        object[chat.key().toStdString()] = std::move(saved);
    }
    // A chat now in the archive wins over a kept one with the same key, so put() on a chat that
    // could not be read replaces the old record in the file.
    for (const auto& [key, chat] : kept.chats)
        if (!object.contains(key))
            object[key] = chat;
    return object;
}

// Expects a JSON object, since each member's key is the chat's key. Without a `kept` the leftovers
// go to a local that is thrown away; a given one is cleared first, so nothing from an earlier
// decode stays in it.
QHash<QString, AgentChat::Saved> decode(const Json& object, Kept* kept)
{
    QHash<QString, AgentChat::Saved> archive;
    Kept unused;
    Kept& into = kept ? *kept : unused;
    into = {};
    for (auto chat = object.begin(); chat != object.end(); ++chat) {
        const QString key = QString::fromStdString(chat.key());
        // The try is inside the loop so that one bad chat does not stop the rest. A throw skips
        // both the insert and the kept messages, so a refused chat is stored once, whole, in
        // `chats`.
        try {
            KeptRecords messages;
            archive.insert(key, decodeSaved(key, chat.value(), messages));
            if (!messages.records.empty())
                into.messages[chat.key()] = std::move(messages);
        } catch (const std::exception& error) {
            qWarning("Mirovanti: the saved panel chat %s could not be read and is kept as it is (%s)", qPrintable(key),
                     error.what());
            into.chats[chat.key()] = chat.value();
        }
    }
    return archive;
}

} // namespace mirovanti::AgentChatArchive
