#pragma once

// The phone's own chats: conversations the paired phone starts with an
// engine in one of the projects, run headless, kept in "phone-chats.json"
// apart from the desktop's conversations. The store owns them, saves them
// and tells the phone's streams of every new or grown message and every
// change of a chat's running state. GUI thread.

#include "core/Brisenta/SpawnArgs.h"
#include "core/Foundation/EnumNames.h"
#include "core/Foundation/KeptRecordFile.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/TimerClock.h"
#include "core/Harness/HarnessProvider.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class PhoneServer;
class PushCenter;
struct Project;

struct ChatMessage {
    enum class Role { user, assistant, steps, error };

    QUuid id;
    Role role = Role::user;
    QString text;
    QDateTime date;

    bool operator==(const ChatMessage&) const = default;
    // What the phone receives: its date in seconds since 1970.
    Json payload() const;
};

template <>
struct EnumNames<ChatMessage::Role> {
    static constexpr std::pair<ChatMessage::Role, const char*> table[] = {
        { ChatMessage::Role::user, "user" },
        { ChatMessage::Role::assistant, "assistant" },
        { ChatMessage::Role::steps, "steps" },
        { ChatMessage::Role::error, "error" },
    };
};

class PhoneChatStore {
public:
    struct Conversation {
        QUuid id;
        QUuid projectID;
        QString title;
        std::vector<ChatMessage> messages;
        // The engine's own id of the conversation, to resume it.
        std::optional<QString> cliSessionID;
        bool sessionStarted = false;
        QDateTime updated;
        QString provider = QStringLiteral("claude");
        std::optional<QUuid> profileID;

        bool operator==(const Conversation&) const = default;
        // The phone's list entry: dates in seconds since 1970.
        Json summary(const QString& projectName) const;
    };

    struct Services {
        // Where "phone-chats.json" lives; none keeps the chats in memory only.
        std::optional<QString> folder;
        std::function<PhoneServer&()> server;
        std::function<PushCenter&()> push;
        // Starts an engine session, whose output lines and broker events
        // reach `onEvent`, and gives its broker session id; throws when the
        // engine cannot start.
        std::function<QUuid(const SpawnArgs& args, std::function<void(const QString& line)> onEvent)> spawn;
        // Stops the engine session of a running turn.
        std::function<void(const QUuid& brokerSession)> stop;
        std::function<std::optional<Project>(const QUuid& projectID)> lookupProject;
        TimerClock clock = TimerClock::system();
    };

    static PhoneChatStore& shared();
    explicit PhoneChatStore(Services services);
    ~PhoneChatStore();
    PhoneChatStore(const PhoneChatStore&) = delete;
    PhoneChatStore& operator=(const PhoneChatStore&) = delete;

    const std::vector<Conversation>& conversations() const { return m_conversations; }
    const QSet<QUuid>& running() const { return m_running; }
    // The project's chats, the latest changed first.
    std::vector<Conversation> conversations(const QUuid& projectID) const;
    // Where a file that could not be read was kept (the list started empty);
    // the next chat list the phone gets says so once and clears it.
    QString unreadableFile;
    // The chats kept unread and why, or the file left as it is: what the
    // next chat list says, once.
    QString takeNotice();
    const Conversation* conversation(const QUuid& id) const;

    // Saved at once; no event.
    Conversation create(const Project& project, const std::optional<QString>& title);
    void append(const ChatMessage& message, const QUuid& chat);
    // The chat changed: its time is now, and a save follows 0.7 s after the
    // last of a burst of changes.
    void touch(const QUuid& chat);
    // Ends the chat's turn where it is, without a message; saved at once.
    void cancel(const QUuid& chat);
    // Stops the chat's turn and forgets the chat; saved at once.
    void remove(const QUuid& chat);

    // The person's message and a turn of the chat's engine; false when the
    // text is blank, the chat runs, is gone or its project is.
    bool send(const QString& text, const QUuid& chat);
    // One output line of a turn's engine, or an event of the broker.
    void consume(const QString& line, const QUuid& chat, const QUuid& turn, HarnessProvider provider);

    void save();
    void scheduleSave();
    void broadcastState(const QUuid& chat);
    void broadcastMessage(const ChatMessage& message, const QUuid& chat, bool replacing);

    // The file's form of the chats.
    static QByteArray encode(const std::vector<Conversation>& conversations);

private:
    Conversation* find(const QUuid& id);
    void load();
    void run(const QString& text, const QUuid& chat, const Project& project);
    void finish(const QUuid& chat, int status, const QString& failure);
    void handleClaude(const Json& event, const QUuid& chat);
    void appendAssistant(const QString& text, const QUuid& chat);
    void appendStep(const Json& step, const QUuid& chat);
    void appendError(const QString& text, const QUuid& chat);
    // Grows the chat's last message by `more` and tells the phone.
    void grow(Conversation& chat, const QString& more);
    bool hasAssistant(const QUuid& chat) const;
    // The chat's messages from the start of its latest turn.
    qsizetype turnStart(const QUuid& chat) const { return m_turnStart.value(chat, 0); }

    Services m_services;
    // "phone-chats.json"; none keeps the chats in memory only.
    std::optional<KeptRecordFile> m_file;
    QString m_notice;
    std::vector<Conversation> m_conversations;
    QSet<QUuid> m_running;
    // The broker session of each running turn, and the token of each chat's
    // current turn (output of another turn is dropped).
    QHash<QUuid, QUuid> m_sessions;
    QHash<QUuid, QUuid> m_turns;
    // How many messages the chat had when its latest turn began.
    QHash<QUuid, qsizetype> m_turnStart;
    std::shared_ptr<void> m_saveTask;
    // Held weakly by the engines' event functions.
    std::shared_ptr<void> m_alive = std::make_shared<int>(0);
};

} // namespace mirovanti
