// The phone's own chats as kept in "phone-chats.json" and told to the
// phone's streams.

#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneChatStore.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneServer.h"

#include "tests/support/SteppedClock.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Checks what a PhoneChatStore reads from and writes to its JSON file, and what it broadcasts
// meanwhile. A test opens a store on a temporary folder, changes it, and compares file() and
// events() with what it expects. The stepped clock moves only when a test moves it, which makes
// the delay before a save and the times of change exact. Content that a store should load is
// written before open().
class PhoneChatStoreTest : public ::testing::Test {
protected:
    // Leaves out the engine start, alerts and project lookup, as no test here sends a turn. The
    // callbacks capture the fixture, so the store must not outlive it; the tests keep it in a
    // local variable.
    std::unique_ptr<PhoneChatStore> open()
    {
        return std::make_unique<PhoneChatStore>(PhoneChatStore::Services {
            .folder = folder.path(),
            .server = [this]() -> PhoneServer& { return server; },
            .stop = [this](const QUuid& session) { stopped.push_back(session); },
            .clock = time.clock() });
    }

    QString path() const { return folder.filePath(QStringLiteral("phone-chats.json")); }

    void write(const QByteArray& bytes) const
    {
        QFile file(path());
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // A file that can't be opened gives a null Json, whose size is 0. Content that is not valid
    // JSON makes the parse throw.
    Json file() const
    {
        // This local hides the fixture's `read`, the log position used by events().
        QFile read(path());
        return read.open(QIODevice::ReadOnly) ? Json::parse(read.readAll().toStdString()) : Json();
    }

    // Every event broadcast since the last call, as {"event", "data"}.
    std::vector<Json> events()
    {
        std::vector<Json> out;
        const auto frames = std::get<std::vector<QByteArray>>(server.log().replay(read));
        for (const QByteArray& frame : frames) {
            Json event;
            // Lines with neither prefix, such as the empty ones from the split, are passed over.
            // The 7 and 6 are the lengths of the two prefixes.
            for (const QByteArray& line : frame.split('\n')) {
                if (line.startsWith("event: "))
                    event["event"] = line.mid(7).toStdString();
                else if (line.startsWith("data: "))
                    event["data"] = Json::parse(line.mid(6).toStdString());
            }
            out.push_back(std::move(event));
        }
        // Moving the position forward means that a bare call to events() discards everything
        // broadcast so far.
        read = server.log().latest();
        return out;
    }

    ChatMessage message(const QString& text, ChatMessage::Role role = ChatMessage::Role::user)
    {
        return { QUuid::createUuid(), role, text, time.clock().now() };
    }

    // Each test gets its own folder, deleted with the fixture, so it starts without a chat file.
    QTemporaryDir folder;
    PhoneAuth auth;
    PhoneServer server { auth, { .port = 0 } };
    test::SteppedClock time;
    std::vector<QUuid> stopped;
    // The log position that events() has reached; 0 takes the log from its start.
    quint64 read = 0;
    Project shop = [] {
        Project made;
        made.name = QStringLiteral("Shop");
        return made;
    }();
};

TEST_F(PhoneChatStoreTest, RecordsLoadWithTheirDefaultsAndABadOneIsKeptAsItIs)
{
    const QString project = uuidText(shop.id);
    // Four usable records, then one with a role that is not accepted and one whose id is no UUID.
    // arg() replaces each %1 with the same project id.
    const QByteArray bytes = QStringLiteral(R"([
        {"id":"11111111-2222-3333-4444-555555555555","projectID":"%1","title":"Bare"},
        {"id":"21111111-2222-3333-4444-555555555555","projectID":"%1","title":"Old","updated":100,
         "claudeSessionID":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee",
         "messages":[{"id":"31111111-2222-3333-4444-555555555555","role":"assistant","text":"hi","date":50}]},
        {"id":"41111111-2222-3333-4444-555555555555","projectID":"%1","title":"Named","updated":200,
         "cliSessionID":"kept","claudeSessionID":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"},
        {"id":"51111111-2222-3333-4444-555555555555","projectID":"%1","title":"Codex","provider":"codex","updated":300,
         "claudeSessionID":"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"},
        {"id":"61111111-2222-3333-4444-555555555555","projectID":"%1","title":"Bad role",
         "messages":[{"id":"71111111-2222-3333-4444-555555555555","role":"system","text":"x","date":1}]},
        {"id":"not a uuid","projectID":"%1","title":"Bad id"}
    ])")
                                 .arg(project)
                                 .toUtf8();
    write(bytes);
    const std::unique_ptr<PhoneChatStore> store = open();
    const std::vector<PhoneChatStore::Conversation>& chats = store->conversations();
    ASSERT_EQ(chats.size(), 4u) << "the two bad records are left out of use, the others in file order";

    EXPECT_EQ(chats[0].title, "Bare");
    // A record without a provider counts as a Claude chat, which is why the older id in the second
    // record, also without one, is taken over below.
    EXPECT_EQ(chats[0].provider, "claude");
    EXPECT_TRUE(chats[0].messages.empty());
    EXPECT_FALSE(chats[0].sessionStarted);
    EXPECT_EQ(chats[0].updated, time.clock().now()) << "the time of loading";
    // The older key is read in upper case, and only where `cliSessionID` is absent: the third
    // record has both and keeps "kept" unchanged.
    EXPECT_EQ(chats[1].cliSessionID, "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    ASSERT_EQ(chats[1].messages.size(), 1u);
    EXPECT_EQ(chats[1].messages[0].role, ChatMessage::Role::assistant);
    EXPECT_EQ(chats[2].cliSessionID, "kept");
    EXPECT_FALSE(chats[3].cliSessionID) << "only a Claude chat's older id is read";

    store->save();
    const Json saved = file();
    ASSERT_EQ(saved.size(), 6u) << "the two bad records are kept, after the others";
    // The older key is gone from all four usable records, including the Codex chat, where it was
    // never taken over.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(saved[i].contains("claudeSessionID"));
    // The bad records stood last in the input, so their indexes are the same in both files. Whole
    // values are compared, so a field the store can't use must survive too.
    EXPECT_EQ(saved[4], Json::parse(bytes.toStdString())[4]);
    EXPECT_EQ(saved[5], Json::parse(bytes.toStdString())[5]);
    EXPECT_EQ(saved[1]["cliSessionID"], "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    // Loading and saving is no change to the chat: 100 is turned into a date and comes back as
    // 100.
    EXPECT_EQ(saved[1]["updated"], 100);
    EXPECT_EQ(saved[1]["messages"][0]["date"], 50) << "2001-based in the file";
    // A missing optional value is left out of the record, not written as null.
    EXPECT_FALSE(saved[0].contains("profileID"));
}

TEST_F(PhoneChatStoreTest, AFileThatIsNoListIsSetAsideAndNeverOverwritten)
{
    // An unfinished list, so the file as a whole can't be parsed. That differs from a list with
    // single bad records, which stays in use.
    write("[");
    const std::unique_ptr<PhoneChatStore> store = open();
    EXPECT_TRUE(store->conversations().empty());
    // The end of the name varies, so the copy is found by pattern.
    const QStringList aside = QDir(folder.path()).entryList({ QStringLiteral("phone-chats.json.unreadable-*") });
    ASSERT_EQ(aside.size(), 1);
    QFile kept(folder.filePath(aside[0]));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "[");
    // A new chat is saved at once. Had the old bytes still been under the usual name, this write
    // would have replaced them.
    store->create(shop, std::nullopt);
    EXPECT_EQ(file().size(), 1u) << "the next save starts a new file";
}

TEST_F(PhoneChatStoreTest, ABurstOfMessagesIsWrittenOnceAfterTheLastOfThem)
{
    const std::unique_ptr<PhoneChatStore> store = open();
    const PhoneChatStore::Conversation chat = store->create(shop, std::nullopt);
    EXPECT_EQ(chat.title, "New chat");
    ASSERT_EQ(file().size(), 1u) << "a new chat is written at once";
    EXPECT_TRUE(events().empty()) << "and announced to nobody";

    // The appends fall at 0, 300 and 600 on the clock, counted from the first. Each one restarts
    // the wait of 700, so the write is due at 1300 and not at 700.
    for (int i = 0; i < 3; ++i) {
        if (i)
            time.advance(300);
        store->append(message(QStringLiteral("message %1").arg(i)), chat.id);
    }
    const qint64 last = time.elapsed();
    time.advanceTo(last + 699);
    // The chat itself has been in the file since create(), so index 0 exists while its messages
    // are still empty.
    EXPECT_TRUE(file()[0]["messages"].empty()) << "no write before the burst settled";
    time.advanceTo(last + 700);
    ASSERT_EQ(file()[0]["messages"].size(), 3u);

    const std::vector<Json> told = events();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0]["event"], "chat.message");
    EXPECT_EQ(told[0]["data"]["chat"], uuidText(chat.id).toStdString());
    EXPECT_EQ(told[0]["data"]["replacing"], false);
    EXPECT_EQ(told[2]["data"]["message"]["text"], "message 2");
    // The same instant: 1970-based for the phone, 2001-based in the file.
    const double phone = told[2]["data"]["message"]["date"].get<double>();
    const double stored = file()[0]["messages"][2]["date"].get<double>();
    // The number of seconds from the start of 1970 to the start of 2001. The comparison leaves
    // room for rounding in the last digits.
    EXPECT_DOUBLE_EQ(phone - stored, 978307200.0);

    store->append(message(QStringLiteral("lost")), QUuid::createUuid());
    EXPECT_TRUE(events().empty()) << "no chat, no event";
}

TEST_F(PhoneChatStoreTest, AProjectsChatsComeLatestChangedFirst)
{
    const std::unique_ptr<PhoneChatStore> store = open();
    const PhoneChatStore::Conversation first = store->create(shop, QStringLiteral("First"));
    // An empty string counts as a title that was given, unlike std::nullopt, which yields "New
    // chat".
    const PhoneChatStore::Conversation second = store->create(shop, QString());
    Project other;
    store->create(other, QStringLiteral("Elsewhere"));
    EXPECT_EQ(second.title, "") << "an empty title stays empty";

    const auto titles = [&] {
        QStringList out;
        for (const PhoneChatStore::Conversation& chat : store->conversations(shop.id))
            out << chat.title;
        return out;
    };
    EXPECT_EQ(titles(), (QStringList { "First", "" })) << "same time: creation order";
    // No time has passed since the chats were made, so the times are equal and the sort must keep
    // such chats in their existing order.
    time.advance(10);
    store->touch(first.id);
    time.advance(10);
    store->touch(second.id);
    EXPECT_EQ(titles(), (QStringList { "", "First" }));
    // The list without a project still holds the other project's chat, which titles() left out.
    EXPECT_EQ(store->conversations().back().title, "Elsewhere");
    EXPECT_EQ(store->conversation(first.id)->title, "First");
    EXPECT_EQ(store->conversation(QUuid::createUuid()), nullptr);
}

TEST_F(PhoneChatStoreTest, CancellingAnIdleChatSaysItIsNotRunningAndSaves)
{
    const std::unique_ptr<PhoneChatStore> store = open();
    const PhoneChatStore::Conversation chat = store->create(shop, std::nullopt);
    store->append(message(QStringLiteral("hello")), chat.id);
    // Discards the event of the append, so the next call returns only what the cancel broadcast.
    events();
    store->cancel(chat.id);
    const std::vector<Json> told = events();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], Json::parse(QStringLiteral(R"({"event":"chat.state","data":{"chat":"%1","running":false}})")
                                       .arg(uuidText(chat.id))
                                       .toStdString()));
    // The clock has not moved since the append, so its delayed write is still due. The message is
    // in the file only because the cancel saved it.
    EXPECT_EQ(file()[0]["messages"].size(), 1u) << "written at once, with no message added";
    EXPECT_TRUE(stopped.empty()) << "no turn, no engine to stop";
}

// Needs no store: the summary and the payload are worked out from the conversation's own fields
// and the project name passed in.
TEST(PhoneChatSummary, DatesAreFor1970AndTheLastMessageIsCut)
{
    PhoneChatStore::Conversation chat;
    chat.id = QUuid::createUuid();
    chat.projectID = QUuid::createUuid();
    chat.title = QStringLiteral("Fix login");
    chat.updated = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // A chat without messages gives an empty string here, not a missing key or null.
    EXPECT_EQ(chat.summary(QStringLiteral("Shop"))["last"], "");
    // Of these 300 letters the summary keeps 140; the message itself is not shortened.
    chat.messages.push_back({ QUuid::createUuid(), ChatMessage::Role::assistant, QString(300, 'r'), chat.updated });
    const Json summary = chat.summary(QStringLiteral("Shop"));
    EXPECT_EQ(summary, Json::parse(QStringLiteral(R"({"id":"%1","project":"Shop","projectID":"%2","title":"Fix login",
        "messages":1,"updated":1700000000.0,"last":"%3"})")
                                        .arg(uuidText(chat.id), uuidText(chat.projectID), QString(140, 'r'))
                                        .toStdString()));
    EXPECT_EQ(chat.messages[0].payload()["date"], 1700000000.0);
    EXPECT_EQ(chat.messages[0].payload()["role"], "assistant");
}

} // namespace
