/*
 * Feeds sealed messages to PhoneCaller through a fake worker and checks what becomes of each:
 * delivered to a project's conversation, noted, dropped or left where it is. A drain reads a
 * phone's queue with GET, opens the entries with that phone's call key and sends DELETE for what
 * is done with. A test therefore fills queue, waits for the future of drainQueue, then compares
 * the conversations' records with the DELETE paths. The fake does not take deleted entries out of
 * queue, so a second drain sees them again.
 */
#include "app/Remote/PhoneCaller.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/Defaults.h"

#include "tests/app/Remote/PhoneWorkerFakes.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QPromise>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class PhoneQueueDrain : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearDefaults(defaults);
        PhoneConversationAccess::install(conversations);
        caller.setWorkerURL(QStringLiteral("https://w.test"));
        caller.setMacSecret(QStringLiteral("s"));
        // The order fixes the indexes used below: projects()[0] is web and projects()[1] is api.
        for (const char* name : { "web", "api" }) {
            QDir().mkpath(folder.filePath(name));
            store.addProject(folder.filePath(name), QString::fromLatin1(name));
        }
        // Reads queue and deleteStatus when a request comes in, so a test may change them between
        // two drains.
        transport->answer = [this](const test::WorkerCall& call) -> std::optional<PhoneHttpAnswer> {
            if (call.method == "GET")
                return PhoneHttpAnswer { 200, QByteArray::fromStdString(queue.dump()) };
            return PhoneHttpAnswer { deleteStatus, "" };
        };
    }

    void TearDown() override { PhoneConversationAccess::install(nullptr); }

    // Seals with the first phone's key unless another is given. That phone must have a key in
    // either case, because the fallback is read before the choice is made.
    Json sealed(const QString& item, const QByteArray& message, const std::optional<QString>& key = std::nullopt) const
    {
        const QByteArray callKey = QByteArray::fromBase64(key.value_or(*phones[0].callKey).toLatin1());
        return { { "item", item.toStdString() }, { "blob", CallCrypto::seal(message, callKey).toStdString() } };
    }

    static QByteArray message(const QString& text, const std::optional<QString>& project)
    {
        Json json = { { "v", 1 }, { "at", "2026-12-29T20:00:00Z" }, { "text", text.toStdString() } };
        if (project)
            json["project"] = project->toStdString();
        return QByteArray::fromStdString(json.dump());
    }

    void drained(QFuture<void> drain)
    {
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_TRUE(test::waitUntil([&] { return drain.isFinished(); }));
    }

    std::vector<QString> deletes() const
    {
        std::vector<QString> paths;
        for (const test::WorkerCall& call : transport->calls)
            if (call.method == "DELETE")
                paths.push_back(call.url.mid(QStringLiteral("https://w.test/").size()));
        return paths;
    }

    QString phoneID() const { return uuidText(phones[0].id); }

    // The folder must come before the store, whose file lies in it.
    QTemporaryDir folder;
    ProjectStore store { folder.filePath("projects.json") };
    Defaults defaults { QStringLiteral("test.phoneQueue") };
    std::shared_ptr<test::TableConversations> conversations = std::make_shared<test::TableConversations>();
    std::shared_ptr<test::RecordingTransport> transport = std::make_shared<test::RecordingTransport>();
    std::vector<PairedPhone> phones { test::phone("Phone") };
    PhoneCaller caller { { .defaults = &defaults, .transport = transport, .devices = [this] { return phones; } } };
    Json queue = Json::array();
    int deleteStatus = 200;
};

using Sent = std::vector<std::pair<QString, QString>>;

TEST_F(PhoneQueueDrain, AnOpenedMessageReachesItsProjectAndLeavesTheWorker)
{
    // The second message names no project and lands in web; the third gives an id in place of a
    // name.
    queue = Json::array({ sealed("m1", message("hi", "web")), sealed("m2", message("no project", std::nullopt)),
        sealed("m3", message("by id", uuidText(store.projects()[1].id))) });
    drained(caller.drainQueue());
    EXPECT_EQ(conversations->sent, (Sent { { "web", "hi" }, { "web", "no project" }, { "api", "by id" } }));
    EXPECT_EQ(deletes(), (std::vector<QString> { "queue/" + phoneID() + "/m1", "queue/" + phoneID() + "/m2",
                             "queue/" + phoneID() + "/m3" }));
    EXPECT_EQ(transport->calls[0].url, "https://w.test/queue/" + phoneID());
}

TEST_F(PhoneQueueDrain, ABusyConversationKeepsTheMessageAtTheWorker)
{
    conversations->busy.insert(store.projects()[0].id);
    queue = Json::array({ sealed("m1", message("hi", "web")) });
    drained(caller.drainQueue());
    // Neither sent nor deleted: the worker's copy is the one the next drain tries again.
    EXPECT_TRUE(conversations->sent.empty());
    EXPECT_TRUE(deletes().empty());

    conversations->busy.clear();
    drained(caller.drainQueue());
    EXPECT_EQ(conversations->sent, (Sent { { "web", "hi" } }));
    EXPECT_EQ(deletes().size(), 1u);
}

TEST_F(PhoneQueueDrain, WhatCannotBeOpenedIsDroppedUnreadButAnEntryWithoutIdStays)
{
    Json forged = sealed("bad-tag", message("hi", "web"));
    QByteArray box = QByteArray::fromBase64(QByteArray::fromStdString(forged["blob"].get<std::string>()));
    // Flipping one bit of the last byte is enough for the seal to fail its check.
    box[box.size() - 1] = char(box[box.size() - 1] ^ 1);
    forged["blob"] = box.toBase64().toStdString();
    Json noID = sealed("x", message("kept", "web"));
    noID.erase("item");
    // An item id becomes part of the DELETE path. Entries whose id is missing, empty or holds a
    // slash are neither delivered nor deleted; the others have a usable id and are dropped for
    // their content.
    queue = Json::array({ forged, noID, sealed("../x", message("kept", "web")), sealed("", message("kept", "web")),
        sealed("a/b", message("kept", "web")), Json { { "item", "no-blob" } }, sealed("number", R"({"v":1,"at":"t","project":3,"text":"x"})"),
        sealed("no-text", R"({"v":1,"at":"t"})"), sealed("other-key", message("x", "web"),
                                                       QString::fromLatin1(CallCrypto::randomKey().toBase64())) });
    drained(caller.drainQueue());
    EXPECT_TRUE(conversations->sent.empty());
    EXPECT_EQ(deletes(), (std::vector<QString> { "queue/" + phoneID() + "/bad-tag", "queue/" + phoneID() + "/no-blob",
                             "queue/" + phoneID() + "/number", "queue/" + phoneID() + "/no-text",
                             "queue/" + phoneID() + "/other-key" }));
}

TEST_F(PhoneQueueDrain, AMessageForAProjectThatIsGoneLeavesANoteInsteadOfATurn)
{
    // Names match by case, so "Web" is not "web". The text is kept as a note in web, and the entry
    // still leaves the worker.
    queue = Json::array({ sealed("m1", message("deploy", "Web")) });
    drained(caller.drainQueue());
    EXPECT_TRUE(conversations->sent.empty());
    EXPECT_EQ(conversations->notes,
              (Sent { { "web", "A phone message for \"Web\" was not delivered: no such project. Text: deploy" } }));
    EXPECT_EQ(deletes().size(), 1u);
}

TEST_F(PhoneQueueDrain, PhonesWithoutAUsableKeyAreNotDrainedAndAFailedReadIsReported)
{
    phones[0].callKey = QStringLiteral("not base64!");
    drained(caller.drainQueue());
    phones[0].callKey.reset();
    drained(caller.drainQueue());
    // Neither a key that is not base64 nor a missing one leads to a request, not even the read.
    EXPECT_TRUE(transport->calls.empty());

    // Sixteen bytes in valid base64 are enough for the queue to be read; "AAAA", three bytes,
    // cannot be opened and is dropped.
    phones[0].callKey = QString::fromLatin1(QByteArray(16, 'k').toBase64());
    queue = Json::array({ Json { { "item", "short-key" }, { "blob", "AAAA" } } });
    drained(caller.drainQueue());
    EXPECT_EQ(deletes(), std::vector<QString> { "queue/" + phoneID() + "/short-key" });

    transport->answer = [](const test::WorkerCall&) { return PhoneHttpAnswer { 503, "" }; };
    drained(caller.drainQueue());
    EXPECT_EQ(caller.lastError(), "Couldn't read Phone's queue: the worker answered 503");
}

TEST_F(PhoneQueueDrain, DrainsNeverOverlapSoAMessageIsDeliveredOnce)
{
    // The worker answers the first queue read only when the test says so.
    auto held = std::make_shared<QPromise<PhoneHttpAnswer>>();
    held->start();
    class HeldTransport : public PhoneCallerTransport {
    public:
        QFuture<PhoneHttpAnswer> perform(const PhoneHttpRequest& request) override
        {
            calls.push_back(request.method + " " + request.url.path().toLatin1());
            // The count goes up for GET alone, because the second condition is skipped for other
            // methods; the first read gets the open future.
            if (request.method == "GET" && reads++ == 0)
                return first->future();
            return QtFuture::makeReadyFuture(PhoneHttpAnswer { 200, request.method == "GET" ? later : "" });
        }
        std::shared_ptr<QPromise<PhoneHttpAnswer>> first;
        QByteArray later = "[]";
        int reads = 0;
        std::vector<QByteArray> calls;
    };
    auto slow = std::make_shared<HeldTransport>();
    slow->first = held;
    caller.transport = slow;
    queue = Json::array({ sealed("m1", message("once", "web")) });
    QFuture<void> first = caller.drainQueue();
    QFuture<void> second = caller.drainQueue();
    QFuture<void> third = caller.drainQueue();
    QCoreApplication::processEvents();
    EXPECT_EQ(slow->calls.size(), 1u) << "the second drain waits for the first";
    slow->later = QByteArray::fromStdString(queue.dump()); // still there for a drain that overlapped
    // Until now the first drain was stuck in its read. Once it finishes, the two others share one
    // drain that follows.
    held->addResult(PhoneHttpAnswer { 200, QByteArray::fromStdString(queue.dump()) });
    held->finish();
    drained(first);
    drained(second);
    drained(third);
    // The follow-up drain reads the queue again; the fake keeps the entry, so
    // it is delivered by that later drain, never by two at once.
    EXPECT_EQ(slow->reads, 2) << "drains asked for while one ran run once after it";
    EXPECT_EQ(conversations->sent.size(), 2u);
    // The DELETE comes before the second GET, so with a worker that removes entries the follow-up
    // would not see this one.
    EXPECT_EQ(slow->calls[1], "DELETE /queue/" + phoneID().toLatin1() + "/m1");
    EXPECT_EQ(slow->calls[2], "GET /queue/" + phoneID().toLatin1());
}

TEST_F(PhoneQueueDrain, RemovingAPhoneDrainsItFirstAndReportsAFailedRemoval)
{
    queue = Json::array({ sealed("m1", message("last words", "web")) });
    // Fails both deletions, the entry's and the phone's; the error left at the end is that of the
    // later one.
    deleteStatus = 500;
    drained(caller.unregisterDevice(phones[0]));
    EXPECT_EQ(conversations->sent, (Sent { { "web", "last words" } }));
    EXPECT_EQ(deletes(), (std::vector<QString> { "queue/" + phoneID() + "/m1", "devices/" + phoneID() }));
    EXPECT_EQ(caller.lastError(), "Couldn't remove Phone from the call worker: the worker answered 500");

    caller.setWorkerURL(QString());
    transport->calls.clear();
    drained(caller.unregisterDevice(phones[0]));
    drained(caller.drainQueue());
    EXPECT_TRUE(transport->calls.empty()) << "nothing without a worker";
}

TEST_F(PhoneQueueDrain, NothingIsDeliveredBeforeTheConversationsAreInstalled)
{
    // Without conversations there is nobody to take the text, so the entry must stay at the
    // worker.
    PhoneConversationAccess::install(nullptr);
    queue = Json::array({ sealed("m1", message("early", "web")) });
    drained(caller.drainQueue());
    EXPECT_TRUE(deletes().empty());
}

} // namespace
